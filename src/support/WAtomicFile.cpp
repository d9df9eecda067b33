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
    if (fd >= 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
    }
}

void CWAtomicFile::Fail(const char* step)
{
    const int code = errno;
    error = std::string(step) + " " + temporary + ": " + std::strerror(code);
    if (fd >= 0) ::close(fd);
    fd = -1;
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

bool CWAtomicFile::Commit()
{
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
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        error = std::string("cannot rename ") + temporary + " to " + target + ": " + std::strerror(code);
        return false;
    }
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
    std::cerr << "orvex: " << fileName << ": the file cannot be written (" << reason << ")" << std::endl;
    throw CWFatalStop{1};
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
        std::cerr << "orvex: " << name << ": the file cannot be written there (" << reason << ")" << std::endl;
        return false;
    }
    return true;
}
