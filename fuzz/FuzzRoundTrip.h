#ifndef ORVEX_FUZZ_FUZZROUNDTRIP_H
#define ORVEX_FUZZ_FUZZROUNDTRIP_H

// Shared by the fuzz targets: the report of a failed round trip.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// Printable ASCII as it is, every other byte as \xNN, at most 200 bytes.
inline std::string Shown(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string shown;
    for (std::size_t k = 0; k < text.size() && k < 200; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (c < 0x20 || c >= 0x7f) {
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 0xf];
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (text.size() > 200) shown += "...";
    return shown;
}

// The line (from 1) of text that holds byte offset.
inline std::string LineAt(const std::string& text, std::size_t offset, int& number)
{
    std::size_t begin = 0;
    number = 1;
    for (std::size_t k = 0; k < offset && k < text.size(); ++k)
        if (text[k] == '\n') begin = k + 1, ++number;
    const std::size_t end = text.find('\n', begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Names the reader and what went wrong, shows the first line where the two
// texts part (or the first text alone when there is no second), and aborts
// so that libFuzzer keeps the input.
[[noreturn]] inline void Failure(const char* reader, const std::string& what, const std::string& first,
                                 const std::string& second = std::string())
{
    std::fprintf(stderr, "%s: %s\n", reader, what.c_str());
    std::size_t offset = 0;
    while (offset < first.size() && offset < second.size() && first[offset] == second[offset]) ++offset;
    int line = 0;
    const std::string firstLine = LineAt(first, offset, line);
    std::fprintf(stderr, "  first text, line %d:  %s\n", line, Shown(firstLine).c_str());
    if (!second.empty()) {
        const std::string secondLine = LineAt(second, offset, line);
        std::fprintf(stderr, "  second text, line %d: %s\n", line, Shown(secondLine).c_str());
    }
    std::abort();
}

}  // namespace fuzz

#endif
