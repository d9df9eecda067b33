// Fuzz target of the line reader, with small limits (lines of at most 1000
// bytes; compressed data expanding at most 50 times its size beyond 64 KiB).
// The input is the file. Its lines must be those of a plain splitter: the
// text, inflated when it starts with the gzip magic (by zlib's own gzread),
// split at "\n", each line without a "\r" before it and the first without a
// UTF-8 byte-order mark. A plain file is refused only at its first line
// longer than the limit, and names it; a compressed one may be refused
// (CWImportError) for its data, never with another exception, and when it is
// read its lines are the splitter's.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "FuzzRoundTrip.h"
#include "io/WLineReader.h"

namespace {

constexpr std::size_t kMaxLine = 1000;

[[noreturn]] void Fail(const std::string& what, const std::string& input) { fuzz::Failure("line reader", what, input); }

// The lines of text; longAt is the first (1-based) longer than kMaxLine, 0
// when there is none.
std::vector<std::string> Split(const std::string& text, long long& longAt)
{
    std::vector<std::string> lines;
    longAt = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end - start > kMaxLine && longAt == 0) longAt = static_cast<long long>(lines.size()) + 1;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lines.empty() && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string Inflated(const std::string& file)
{
    std::string text;
    gzFile in = gzopen(file.c_str(), "rb");
    if (!in) Fail("zlib cannot open the input", "");
    char chunk[4096];
    for (int n; (n = gzread(in, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    gzclose(in);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string& file = fuzz::AsFile(input.data(), input.size());
    const bool compressed = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    CWLineReader::Limits limits;
    limits.maxLine = kMaxLine;
    limits.expansion = 50;
    limits.expansionFloor = 1 << 16;
    std::vector<std::string> lines;
    std::string refusal;
    try {
        CWLineReader in(file, limits);
        for (std::string line; in.Next(line);) {
            lines.push_back(line);
            if (in.Line() != static_cast<long long>(lines.size())) Fail("Line() is not the count of lines", input);
        }
    } catch (const CWImportError& e) {
        refusal = e.what();
    }
    long long longAt = 0;
    const std::vector<std::string> expected = Split(compressed ? Inflated(file) : input, longAt);
    if (!refusal.empty()) {
        if (compressed) return 0;
        const std::string message = file + ": line " + std::to_string(longAt) + ": the line is longer than";
        if (longAt == 0 || refusal.rfind(message, 0) != 0) Fail("a plain file refused: " + refusal, input);
        if (lines.size() + 1 != static_cast<std::size_t>(longAt)) Fail("lines read past the long one", input);
        return 0;
    }
    if (longAt != 0) Fail("a line longer than the limit was read", input);
    if (lines != expected) Fail("the lines are not the splitter's", input);
    return 0;
}
