#ifndef ORVEX_TESTS_TESTSUPPORT_TEXT_H
#define ORVEX_TESTS_TESTSUPPORT_TEXT_H

// Texts: what an object writes, files read and written whole, lines of a
// CR LF text, one replacement.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// What `operator<<` writes of `object`.
template <class T>
std::string Written(const T& object)
{
    std::ostringstream os;
    os << object;
    return os.str();
}

// The whole file, byte for byte; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The lines of a text whose lines end in CR LF; a last line without its end
// counts, the empty rest after a final CR LF does not.
inline std::vector<std::string> CrLfLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// `text` with the first `from` replaced by `to`; a failure when there is none.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace testsupport

#endif
