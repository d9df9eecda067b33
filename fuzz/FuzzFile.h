#ifndef ORVEX_FUZZ_FUZZFILE_H
#define ORVEX_FUZZ_FUZZFILE_H

// Shared by the fuzz targets of readers that open a file by name: the input
// as a file in memory (a memfd), named by its /proc/self/fd path.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// The name of a file that holds exactly the given bytes (until the next call).
inline const std::string& AsFile(const char* data, std::size_t size)
{
    static const int fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    static const std::string name = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0) {
        std::fprintf(stderr, "fuzz: no memory file\n");
        std::abort();
    }
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) {
            std::fprintf(stderr, "fuzz: the memory file cannot be written\n");
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    return name;
}

}  // namespace fuzz

#endif
