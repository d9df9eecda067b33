#ifndef ORVEX_API_WTITLEFILES_H
#define ORVEX_API_WTITLEFILES_H

#include <memory>
#include <string>
#include <vector>

#include "support/WTitleLock.h"

// The files that the runs of a title write beside its data, and the locks
// that keep them to one run at a time: TITLE.lock for a run, a study, a
// resume, a merge or an import of the title, TITLE_tasks_FIRST-LAST.lock for
// a shard, which writes nothing but its task file (so that the shards of a
// job array run side by side, and two of one range do not).
class CWTitleFiles {
public:
    // Every file that the runs of title write, the shards' task files aside.
    static std::vector<std::string> Names(const std::string& title);
    static std::string ShardName(const std::string& title, long long first, long long last);

    static std::unique_ptr<CWTitleLock> LockTitle(const std::string& title);
    static std::unique_ptr<CWTitleLock> LockShard(const std::string& title, long long first, long long last);
};

#endif
