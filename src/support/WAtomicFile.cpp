#include "support/WAtomicFile.h"

#include "support/WInputFile.h"
#include "support/WOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace {

std::string ProcessId() { return std::to_string(static_cast<long long>(::getpid())); }

// Temporary names are TARGET.tmp.PID, then TARGET.tmp.PID.1 to
// TARGET.tmp.PID.99 when a name is taken.
constexpr int kLastRetry = 99;

// Creates a temporary file for target under a name nothing has, never
// through a link that is in its place; -1 (errno set) when none can be made.
int CreateTemporary(const std::string& target, std::string& name)
{
    const std::string base = target + ".tmp." + ProcessId();
    for (int k = 0; k <= kLastRetry; ++k) {
        name = k == 0 ? base : base + "." + std::to_string(k);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    name = base;
    errno = EEXIST;
    return -1;
}

// The folder of fileName and its last component.
std::string FolderOf(const std::string& fileName)
{
    const std::size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : fileName.substr(0, slash);
}

std::string BaseNameOf(const std::string& fileName)
{
    const std::size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// The longest name the program gives fileName's temporary files: the widest
// process id (7 digits on Linux, where ids stay below 2^22) and the last
// retry, so that a resume in another process finds the names as long.
std::string LongestTemporaryName(const std::string& fileName)
{
    std::string pid = ProcessId();
    if (pid.size() < 7) pid.assign(7, '9');
    return fileName + ".tmp." + pid + "." + std::to_string(kLastRetry);
}

// How far name (the whole and its last component) goes beyond what the
// file system takes; 0 when it fits. limit gets the limit that binds.
std::size_t Excess(const std::string& name, long& limit)
{
    long nameMax = ::pathconf(FolderOf(name).c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = 255;
    const std::size_t base = BaseNameOf(name).size();
    if (base > static_cast<std::size_t>(nameMax)) {
        limit = nameMax;
        return base - static_cast<std::size_t>(nameMax);
    }
    limit = PATH_MAX - 1;
    return name.size() > static_cast<std::size_t>(limit) ? name.size() - static_cast<std::size_t>(limit) : 0;
}

// How far fileName, in the longest form the program writes it under (for a
// file replaced whole, its temporary name), goes beyond the file system's limit.
std::size_t ExcessOf(const std::string& fileName, bool inPlace, long& limit)
{
    return Excess(inPlace ? fileName : LongestTemporaryName(fileName), limit);
}

// What to say of a name that goes excess characters beyond limit.
std::string TooLong(std::size_t excess, long limit, bool inPlace)
{
    return std::string(inPlace ? "the name takes "
                               : "with its temporary suffix (.tmp., a process id of up to 7 digits "
                                 "and a counter) the name takes ") +
           std::to_string(static_cast<long>(excess) + limit) + " characters, and the file system takes at most " +
           std::to_string(limit) + ": shorten the title by " + std::to_string(excess) +
           (excess == 1 ? " character" : " characters");
}

// The process id in a temporary name of base (BASE.tmp.PID or
// BASE.tmp.PID.K); 0 when name is not one.
long long TemporaryProcess(const std::string& name, const std::string& base)
{
    const std::string prefix = base + ".tmp.";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
    long long pid = 0;
    std::size_t k = prefix.size();
    for (; k < name.size() && name[k] >= '0' && name[k] <= '9'; ++k) {
        if (k - prefix.size() >= 10) return 0;
        pid = pid * 10 + (name[k] - '0');
    }
    if (k == prefix.size()) return 0;
    if (k < name.size()) {
        if (name[k] != '.' || k + 1 == name.size() || name.size() - k > 3) return 0;
        for (std::size_t j = k + 1; j < name.size(); ++j)
            if (name[j] < '0' || name[j] > '9') return 0;
    }
    return pid;
}

}  // namespace

CWAtomicFile::CWAtomicFile(std::string name) : target(std::move(name)), fd(-1)
{
    // A name that is taken (a stale file of an earlier process with the same
    // id, a link planted there) is left as it is, and the next one tried.
    fd = CreateTemporary(target, temporary);
    if (fd < 0) error = std::string("cannot create ") + temporary + ": " + std::strerror(errno);
}

CWAtomicFile::~CWAtomicFile()
{
    if (fd >= 0) ::close(fd);
    // fd keeps its value after the close above, so this test still sees an uncommitted file. After
    // a commit or a reported failure neither condition holds and nothing is removed.
    if (fd >= 0 || closed) ::unlink(temporary.c_str());
}

void CWAtomicFile::Fail(const char* step)
{
    // Saved first, because building the string and closing the file may change errno.
    const int code = errno;
    error = std::string(step) + " " + temporary + ": " + std::strerror(code);
    if (fd >= 0) ::close(fd);
    fd = -1;
    closed = false;
    ::unlink(temporary.c_str());
}

bool CWAtomicFile::Write(std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // One write may take only part of the bytes: if 4 of 10 are accepted, p moves on by 4 and the
    // loop goes round with 6 left. An interrupted call is simply repeated.
    while (fd >= 0 && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot write");
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Empty input writes nothing and just reports whether the file is still open; after Close the
    // answer is false.
    return fd >= 0;
}

bool CWAtomicFile::Close()
{
    if (closed) return true;
    if (fd < 0) return false;
    // EINVAL and EROFS mean that the file does not support flushing, which does not count as a
    // failed write.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        Fail("cannot flush");
        return false;
    }
    const int closing = fd;
    // Cleared before the close, so that the destructor cannot close the same descriptor number
    // again, even when this close reports an error.
    fd = -1;
    if (::close(closing) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        error = std::string("cannot close ") + temporary + ": " + std::strerror(code);
        return false;
    }
    closed = true;
    return true;
}

bool CWAtomicFile::Commit()
{
    if (!Close()) return false;
    // Whether the rename works or fails, no temporary file remains for the destructor to remove.
    closed = false;
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        error = std::string("cannot rename ") + temporary + " to " + target + ": " + std::strerror(code);
        return false;
    }
    return true;
}

bool CommitTogether(std::initializer_list<CWAtomicFile*> files, const CWAtomicFile** failed)
{
    // No target has been touched yet when a Close fails here. Files closed before it keep their
    // temporary files until their objects are destroyed.
    for (CWAtomicFile* file : files)
        if (!file->Close()) {
            if (failed) *failed = file;
            return false;
        }
    struct Renamed {
        CWAtomicFile* file;
        std::string old;  // the old target's second name, "" when there was none
    };
    std::vector<Renamed> renamed;
    // Takes back the finished renames, latest first: a target with an old copy gets it back, one
    // that did not exist before is removed. Targets that cannot be restored are added to the error
    // of the file that failed. It returns false so that callers can return its result directly.
    auto undo = [&](CWAtomicFile* at) {
        for (auto it = renamed.rbegin(); it != renamed.rend(); ++it) {
            const std::string& target = it->file->target;
            const bool back =
                it->old.empty() ? ::unlink(target.c_str()) == 0 : std::rename(it->old.c_str(), target.c_str()) == 0;
            if (!back)
                at->error += "; " + target + " holds the new content and cannot be restored: " + std::strerror(errno);
        }
        if (failed) *failed = at;
        return false;
    };
    for (CWAtomicFile* file : files) {
        const std::string& target = file->target;
        std::string old;
        struct stat status;
        // lstat looks at a symbolic link itself, as rename would replace the link and not the file
        // it points to. When the call fails, old stays empty, which undo takes to mean that there
        // was no target.
        if (::lstat(target.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode)) {
                ::unlink(file->temporary.c_str());
                file->closed = false;
                file->error = "cannot rename " + file->temporary + " to " + target +
                              ": a folder of that name is in "
                              "the way";
                return undo(file);
            }
            // A leftover under this second name is removed first, because link refuses a name that
            // exists.
            old = target + ".old." + std::to_string(static_cast<long long>(::getpid()));
            ::unlink(old.c_str());
            // The hard link gives the old content a second name while the target stays in place,
            // so the target's name never disappears before the new file takes it over.
            if (::link(target.c_str(), old.c_str()) != 0) {
                // A file system without hard links: the old file moves away
                // for the instant before the new one takes its name.
                if (std::rename(target.c_str(), old.c_str()) != 0) {
                    const int code = errno;
                    ::unlink(file->temporary.c_str());
                    file->closed = false;
                    file->error =
                        "cannot keep the old " + target + " until the files are replaced: " + std::strerror(code);
                    return undo(file);
                }
            }
        }
        if (!file->Commit()) {
            if (!old.empty() && ::rename(old.c_str(), target.c_str()) != 0)
                file->error += "; its old content is in " + old;
            return undo(file);
        }
        // Recorded only after the rename succeeded, so undo touches only targets that were really
        // replaced.
        renamed.push_back({file, old});
    }
    // Old copies go only once every rename is done, since until then undo may need them.
    for (const Renamed& r : renamed)
        if (!r.old.empty()) ::unlink(r.old.c_str());
    return true;
}

bool TryWriteWholeFile(const std::string& fileName, const std::string& content, std::string* reason)
{
    CWAtomicFile file(fileName);
    // If the temporary file could not be created, Write returns false at once and Error still
    // holds the constructor's message.
    if (file.Write(content) && file.Commit()) return true;
    if (reason) *reason = file.Error();
    return false;
}

void WriteWholeFile(const std::string& fileName, const std::string& content)
{
    std::string reason;
    if (TryWriteWholeFile(fileName, content, &reason)) return;
    FatalStop("orvex: " + fileName + ": the file cannot be written (" + reason + ")");
}

bool ReadWholeFile(const std::string& fileName, std::string& content) { return CWInputFile::Read(fileName, content); }

namespace {

// What keeps fileName from being written as the program writes it (the
// length of its longest name; a folder in its place; for a file written in
// place, a link or something not a plain file there); empty when nothing
// does. tooLong is set for a name too long.
std::string InTheWay(const std::string& fileName, bool inPlace, bool* tooLong = nullptr)
{
    long limit = 0;
    if (const std::size_t excess = ExcessOf(fileName, inPlace, limit)) {
        if (tooLong) *tooLong = true;
        return TooLong(excess, limit, inPlace);
    }
    struct stat status;
    if (::lstat(fileName.c_str(), &status) != 0) return std::string();
    if (S_ISDIR(status.st_mode)) return "a folder of that name is in the way";
    if (!inPlace) return std::string();  // replaced by a rename: a link there is replaced, never followed
    if (S_ISLNK(status.st_mode)) return "a symbolic link is in its place, and it is not followed: remove it";
    if (!S_ISREG(status.st_mode)) return "something that is not a plain file is in its place: move it away";
    if (status.st_nlink > 1) return "a second name (a hard link) of another file is in its place: remove the name";
    return std::string();
}

}  // namespace

bool CanCreateFileBeside(const std::string& fileName, std::string* reason, bool inPlace)
{
    bool tooLong = false;
    const std::string blocked = InTheWay(fileName, inPlace, &tooLong);
    if (!blocked.empty()) {
        if (reason) *reason = (tooLong ? "the name is too long for this file system: " : "") + blocked;
        return false;
    }
#ifdef O_TMPFILE
    // A file without a name in the folder: nothing is left behind, even when
    // the process is killed before it closes it.
    const int unnamed = ::open(FolderOf(fileName).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (unnamed >= 0) {
        ::close(unnamed);
        return true;
    }
    // Only a file system without unnamed files falls back to a named probe.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        if (reason) *reason = std::strerror(errno);
        return false;
    }
#endif
    std::string probe;
    const int fd = CreateTemporary(fileName, probe);
    if (fd < 0) {
        if (reason) *reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool CanWriteAll(std::initializer_list<std::string> names, std::initializer_list<std::string> inPlace)
{
    // A title too long is named by the name that needs it shortest.
    const std::string* longest = nullptr;
    std::size_t most = 0;
    long mostLimit = 0;
    bool longestInPlace = false;
    for (const bool written : {false, true})
        for (const std::string& name : written ? inPlace : names) {
            long limit = 0;
            const std::size_t excess = ExcessOf(name, written, limit);
            if (excess <= most) continue;
            longest = &name;
            most = excess;
            mostLimit = limit;
            longestInPlace = written;
        }
    if (longest) {
        Errors() << "orvex: " << *longest
                 << ": the title is too long for this file system: " << TooLong(most, mostLimit, longestInPlace)
                 << std::endl;
        return false;
    }
    for (const bool written : {false, true})
        for (const std::string& name : written ? inPlace : names) {
            std::string reason;
            if (CanCreateFileBeside(name, &reason, written)) continue;
            Errors() << "orvex: " << name << ": the file cannot be written there (" << reason << ")" << std::endl;
            return false;
        }
    return true;
}

int RemoveStaleTemporaryFiles(const std::vector<std::string>& targets)
{
    int removed = 0;
    const long long self = ::getpid();
    std::vector<std::string> done;  // the folders listed
    for (const std::string& target : targets) {
        const std::string folder = FolderOf(target);
        if (std::find(done.begin(), done.end(), folder) != done.end()) continue;
        done.push_back(folder);
        std::vector<std::string> bases;
        for (const std::string& t : targets)
            if (FolderOf(t) == folder) bases.push_back(BaseNameOf(t));
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        for (const dirent* entry; (entry = ::readdir(dir)) != nullptr;) {
            const std::string name = entry->d_name;
            for (const std::string& base : bases) {
                const long long pid = TemporaryProcess(name, base);
                if (pid <= 0 || pid == self || pid > std::numeric_limits<pid_t>::max()) continue;
                // A process that exists (EPERM: another user's) keeps its files.
                if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
                // unlinkat removes a link itself, never what it leads to, and no folder.
                if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0) ++removed;
                break;
            }
        }
        ::closedir(dir);
    }
    return removed;
}
