#include "support/WTitleLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <utility>

#include "support/WAtomicFile.h"

namespace {

// A lock file of another run removed between our open and our lock is
// followed up this many times before the run gives up.
constexpr int kAttempts = 100;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string HostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}

// "process 1234 on node07", from what the holder wrote; empty when it wrote
// nothing yet.
std::string Holder(int fd)
{
    char text[512] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return std::string();
    std::istringstream in(std::string(text, static_cast<std::size_t>(n)));
    long long pid = 0;
    std::string host;
    if (!(in >> pid) || pid <= 0) return std::string();
    in >> host;
    return "process " + std::to_string(pid) + (host.empty() ? "" : " on " + host);
}

}  // namespace

CWTitleLock::CWTitleLock(std::string name, std::string holder, const std::vector<std::string>& files)
    : fileName(std::move(name)),
      what(std::move(holder))
{
    Take();
    if (held) RemoveStaleTemporaryFiles(files);
}

CWTitleLock::~CWTitleLock()
{
    if (fd < 0) return;
    // Removed while still held, and only while the name leads to this file.
    struct stat mine;
    struct stat named;
    if (held && ::fstat(fd, &mine) == 0 && ::lstat(fileName.c_str(), &named) == 0 && SameFile(mine, named))
        ::unlink(fileName.c_str());
    ::close(fd);
}

void CWTitleLock::Refuse(const std::string& why)
{
    refusal = fileName + ": " + why;
    if (fd >= 0) ::close(fd);
    fd = -1;
    held = false;
}

void CWTitleLock::Take()
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        bool writable = true;
        fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EACCES) {
            // Another user's lock file left by a killed run: locked read-only.
            writable = false;
            fd = ::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }
        if (fd < 0) {
            const int code = errno;
            struct stat status;
            if (code == ELOOP)
                return Refuse(
                    "a symbolic link is in the place of this lock file, and it is not followed: remove it and run "
                    "again");
            if (::lstat(fileName.c_str(), &status) == 0)
                return Refuse(S_ISDIR(status.st_mode)
                                  ? "a folder of that name is in the way of this lock file: move it away"
                                  : std::string("the lock file cannot be opened (") + std::strerror(code) + ")");
            // Nothing there and nothing can be made (no folder, a read-only
            // one, a name too long): the run's own checks say so before it
            // writes anything.
            return;
        }
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
            return Refuse("something that is not a plain file is in the place of this lock file: move it away");
        if (opened.st_nlink > 1)
            return Refuse(
                "a second name (a hard link) of another file is in the place of this lock file; the file is left as "
                "it is: remove the name and run again");
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            if (code == EWOULDBLOCK) {
                const std::string holder = Holder(fd);
                return Refuse("another " + what + " is running in this folder" +
                              (holder.empty() ? "" : " (" + holder + ")") +
                              " and holds this lock; wait for it to end, or stop it, and run this again, or run this "
                              "in another folder or under another title");
            }
            warning = fileName + ": this folder's file system keeps no locks (" + std::strerror(code) +
                      "), so a second " + what + " here at the same time would not be refused";
            ::close(fd);
            fd = -1;
            return;
        }
        // The holder before us may have removed the file between our open
        // and our lock: then the lock is on a file without that name.
        struct stat named;
        if (::lstat(fileName.c_str(), &named) != 0 || !SameFile(opened, named)) {
            ::close(fd);
            fd = -1;
            continue;
        }
        held = true;
        if (writable) {
            const std::string text = std::to_string(static_cast<long long>(::getpid())) + " " + HostName() + "\n";
            // Should this fail, only a refused run's message misses the process.
            if (::ftruncate(fd, 0) == 0) {
                const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
                (void)written;
            }
        }
        return;
    }
    Refuse("other runs keep taking and removing this lock file: run this again when they are done");
}
