#ifndef ORVEX_IO_WLINEREADER_H
#define ORVEX_IO_WLINEREADER_H

#include <memory>
#include <stdexcept>
#include <string>

// A refusal of an input file; the message names the file and, where it can,
// the line and the column ("m.tsv: line 3, column 4: ...").
class CWImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lines of a text file, read whole whatever their length, compressed with
// gzip or not: the first bytes tell (zlib reads a file without the gzip magic
// as it is). A line loses its "\n" and a "\r" before it.
class CWLineReader {
public:
    // Throws CWImportError when the file cannot be opened.
    explicit CWLineReader(std::string fileName);
    ~CWLineReader();
    CWLineReader(const CWLineReader&) = delete;
    CWLineReader& operator=(const CWLineReader&) = delete;

    // False at the end of the file; throws CWImportError when the file cannot
    // be read (a damaged or truncated compressed file, say).
    bool Next(std::string& line);

    // The line (1-based) that Next returned last.
    long long Line() const { return line; }
    const std::string& FileName() const { return fileName; }

    // "FILE: line N: " (and "column C, " when column > 0) for messages.
    std::string Where(int column = 0) const;
    std::string Where(long long atLine, int column) const;

private:
    bool Fill();

    struct Handle;
    std::string fileName;
    std::unique_ptr<Handle> handle;
    std::string buffer;
    std::size_t position = 0;
    bool ended = false;
    long long line = 0;
};

#endif
