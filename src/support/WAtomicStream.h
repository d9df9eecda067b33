#ifndef ORVEX_SUPPORT_WATOMICSTREAM_H
#define ORVEX_SUPPORT_WATOMICSTREAM_H

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "support/WAtomicFile.h"

// A file replaced as a whole (CWAtomicFile) and written as a stream: the
// text goes out in pieces of a megabyte as it is written, so that a report
// of hundreds of megabytes (a million tested sets) is never held whole. A
// flush (std::endl) keeps the text for the next piece. Until Commit the
// target keeps its old bytes.
class CWAtomicStream : public std::ostream {
public:
    explicit CWAtomicStream(std::string target);
    ~CWAtomicStream() override;
    CWAtomicStream(const CWAtomicStream&) = delete;
    CWAtomicStream& operator=(const CWAtomicStream&) = delete;

    // Writes out the rest and renames over the target; false when any piece
    // or step failed, Error() then says what.
    bool Commit();
    const std::string& Error() const { return file.Error(); }

private:
    class Pieces : public std::streambuf {
    public:
        explicit Pieces(CWAtomicFile& file);
        // The text kept so far goes to the file; false once a write failed.
        bool WriteOut();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

    private:
        CWAtomicFile& file;
        std::vector<char> piece;
        bool good = true;
    };

    CWAtomicFile file;
    Pieces pieces;
};

// Writes fileName whole from what `write` writes to the stream it is given;
// a failure is reported on standard error with the file's name and ends the
// run with status 1 (CWFatalStop), as WriteWholeFile does.
void WriteWholeFileFrom(const std::string& fileName, const std::function<void(std::ostream&)>& write);

#endif
