#include "support/WAtomicFile.h"

#include "support/WOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <utility>
#include <vector>

namespace {

std::string TemporaryNameFor(const std::string& target)
{
    return target + ".tmp." + std::to_string(static_cast<long long>(::getpid()));
}

}  // namespace

CWAtomicFile::CWAtomicFile(std::string name) : target(std::move(name)), temporary(TemporaryNameFor(target)), fd(-1)
{
    // A stale temporary file of an earlier process with the same id is
    // replaced, never appended to.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) error = std::string("cannot create ") + temporary + ": " + std::strerror(errno);
}

CWAtomicFile::~CWAtomicFile()
{
    if (fd >= 0) ::close(fd);
    if (fd >= 0 || closed) ::unlink(temporary.c_str());
}

void CWAtomicFile::Fail(const char* step)
{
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
    return fd >= 0;
}

bool CWAtomicFile::Close()
{
    if (closed) return true;
    if (fd < 0) return false;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        Fail("cannot flush");
        return false;
    }
    const int closing = fd;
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
        if (::lstat(target.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode)) {
                ::unlink(file->temporary.c_str());
                file->closed = false;
                file->error = "cannot rename " + file->temporary + " to " + target +
                              ": a folder of that name is in "
                              "the way";
                return undo(file);
            }
            old = target + ".old." + std::to_string(static_cast<long long>(::getpid()));
            ::unlink(old.c_str());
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
        renamed.push_back({file, old});
    }
    for (const Renamed& r : renamed)
        if (!r.old.empty()) ::unlink(r.old.c_str());
    return true;
}

bool TryWriteWholeFile(const std::string& fileName, const std::string& content, std::string* reason)
{
    CWAtomicFile file(fileName);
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

bool ReadWholeFile(const std::string& fileName, std::string& content)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool CanCreateFileBeside(const std::string& fileName, std::string* reason)
{
    struct stat status;
    if (::stat(fileName.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        if (reason) *reason = "a folder of that name is in the way";
        return false;
    }
#ifdef O_TMPFILE
    // A file without a name in the folder: nothing is left behind, even when
    // the process is killed before it closes it.
    const std::size_t slash = fileName.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : fileName.substr(0, slash);
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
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
    const std::string probe = TemporaryNameFor(fileName);
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (reason) *reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool CanWriteAll(std::initializer_list<std::string> names)
{
    for (const std::string& name : names) {
        std::string reason;
        if (CanCreateFileBeside(name, &reason)) continue;
        Errors() << "orvex: " << name << ": the file cannot be written there (" << reason << ")" << std::endl;
        return false;
    }
    return true;
}
