#ifndef ORVEX_SUPPORT_WTITLELOCK_H
#define ORVEX_SUPPORT_WTITLELOCK_H

#include <string>
#include <vector>

// The lock of a group of files beside it (a title's, or a shard's task
// file): while one run holds it, a second run on the same files is refused
// instead of mixing its files with the first one's. It is an flock(2) lock
// on the lock file, which the kernel releases when the process ends, however
// it ends: a kill leaves no stale lock. Linux passes flock locks on NFS to
// the server's lock service, so that runs on different machines see each
// other's locks (unless the folder is mounted with local locks only).
//
// The lock file is opened without following a symbolic link, and one that is
// a link, a hard link of another file or not a plain file is refused. The
// holder writes its process id and host into it, for the message of the run
// it refuses. It is removed when the lock is released: a run that opened it
// before the removal and takes the lock afterwards finds that the name no
// longer leads to the file it locked, and starts again with the new one.
//
// Once the lock is held, stale temporary files of the files it keeps (of a
// process that no longer exists, see RemoveStaleTemporaryFiles) are removed.
class CWTitleLock {
public:
    // fileName: the lock file; what: who holds it, as a refusal names it
    // ("run of mydata"); files: the files the lock keeps, in its folder.
    CWTitleLock(std::string fileName, std::string what, const std::vector<std::string>& files = {});
    ~CWTitleLock();
    CWTitleLock(const CWTitleLock&) = delete;
    CWTitleLock& operator=(const CWTitleLock&) = delete;

    // Another run holds the lock, or something that is not the lock's plain
    // file is in its place: Refusal() says what and what to do.
    bool IsRefused() const { return !refusal.empty(); }
    bool IsHeld() const { return held; }
    const std::string& Refusal() const { return refusal; }
    // Set when the run goes on without the lock, because the file system
    // keeps no locks: a second run would not be refused.
    const std::string& Warning() const { return warning; }
    const std::string& FileName() const { return fileName; }

private:
    void Take();
    void Refuse(const std::string& why);

    std::string fileName;
    std::string what;
    std::string refusal;
    std::string warning;
    int fd = -1;
    bool held = false;
};

#endif
