/*
 * Builds the file names that belong to a title and the locks taken on them. Each lock is given its
 * lock file, a description of the run and the list of files it covers.
 */
#include "api/WTitleFiles.h"

// LockTitle passes this list to its lock, so a new kind of output file has to be added here to be
// covered.
std::vector<std::string> CWTitleFiles::Names(const std::string& title)
{
    std::vector<std::string> names;
    for (const char* suffix :
         {".marr", ".samples.tsv", ".genes.tsv", ".import.json", "_UI.txt", "_simu_UI.txt", "_Original.txt",
          "_permutation.txt", "_Report.txt", "_report.txt", "_checkpoint", "_checkpoint.outcomes", "_sets.tsv",
          "_set_genes.tsv", "_null.tsv", "_run.json", ".html", "_simulation.tsv", "_simulation.html"})
        names.push_back(title + suffix);
    return names;
}

std::string CWTitleFiles::ShardName(const std::string& title, long long first, long long last)
{
    // Title "a" with tasks 1 to 50 gives "a_tasks_1-50.tsv"; LockShard forms its lock name from
    // the same range.
    return title + "_tasks_" + std::to_string(first) + "-" + std::to_string(last) + ".tsv";
}

std::unique_ptr<CWTitleLock> CWTitleFiles::LockTitle(const std::string& title)
{
    return std::make_unique<CWTitleLock>(title + ".lock", "run of " + title, Names(title));
}

std::unique_ptr<CWTitleLock> CWTitleFiles::LockShard(const std::string& title, long long first, long long last)
{
    const std::string range = std::to_string(first) + "-" + std::to_string(last);
    return std::make_unique<CWTitleLock>(title + "_tasks_" + range + ".lock",
                                         "run of the shard --tasks " + range + " of " + title,
                                         std::vector<std::string>{ShardName(title, first, last)});
}
