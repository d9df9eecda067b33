#ifndef ORVEX_IO_WLINEREADER_H
#define ORVEX_IO_WLINEREADER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// A refusal of an input file; the message names the file and, where it can,
// the line and the column ("m.tsv: line 3, column 4: ...").
class CWImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lines of a text file, compressed with gzip or not: the first two bytes
// tell (a file without the gzip magic is read as it is). A line loses its
// "\n" and a "\r" before it; the first line loses a UTF-8 byte-order mark.
//
// Each byte is looked at a bounded number of times, whatever the length of
// its line, and what the reader holds is bounded:
//  - a line longer than Limits::maxLine is refused, naming it;
//  - compressed data that expands beyond Limits::expansion times its size
//    (and beyond Limits::expansionFloor) is refused: no expression table
//    compresses so well, a crafted file ("gzip bomb") does;
//  - members of a gzip file one after the other read as one text, but bytes
//    after the last member that begin no member are refused: they are data
//    that cannot be read (a damaged member, a file glued to another).
class CWLineReader {
public:
    struct Limits {
        std::size_t maxLine = std::size_t{256} << 20;             // 256 MiB
        std::uint64_t expansion = 200;                            // times the compressed size
        std::uint64_t expansionFloor = std::uint64_t{128} << 20;  // 128 MiB
    };

    // Throws CWImportError when the file cannot be opened.
    explicit CWLineReader(std::string fileName);
    CWLineReader(std::string fileName, const Limits& limits);
    ~CWLineReader();
    CWLineReader(const CWLineReader&) = delete;
    CWLineReader& operator=(const CWLineReader&) = delete;

    // False at the end of the file; throws CWImportError when the file cannot
    // be read (a damaged or truncated compressed file, say) or a limit is
    // passed, and CWStopped (support/WStop.h) when a stop is asked for.
    bool Next(std::string& line);

    // The line (1-based) that Next returned last.
    long long Line() const { return line; }
    const std::string& FileName() const { return fileName; }
    // At least as many bytes as Next can still return (with their "\n"): the
    // rest of a plain file, the rest of what compressed data may expand to.
    // UINT64_MAX when that cannot be told (a pipe).
    std::uint64_t BytesLeft() const;

    // "FILE: line N: " (and "column C, " when column > 0) for messages.
    std::string Where(int column = 0) const;
    std::string Where(long long atLine, int column) const;

private:
    bool Fill();
    std::size_t ReadRaw(unsigned char* to, std::size_t most);
    std::size_t Inflate(char* to, std::size_t most);
    CWImportError Failure(const std::string& what) const;

    struct Handle;
    std::string fileName;
    Limits limits;
    std::unique_ptr<Handle> handle;
    long long line = 0;
};

#endif
