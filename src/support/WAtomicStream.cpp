/*
 * Streamed text collects in a buffer of one megabyte, which goes to the atomic file when more text
 * finds it full and once more at Commit, before the rename. A failed write is remembered, not
 * shown to the stream, so the writer learns of it from Commit.
 */
#include "support/WAtomicStream.h"

#include <string_view>
#include <utility>

#include "support/WOutput.h"

namespace {
constexpr std::size_t kPiece = std::size_t{1} << 20;
}  // namespace

CWAtomicStream::Pieces::Pieces(CWAtomicFile& file_) : file(file_), piece(kPiece)
{
    setp(piece.data(), piece.data() + piece.size());
}

bool CWAtomicStream::Pieces::WriteOut()
{
    const std::size_t kept = static_cast<std::size_t>(pptr() - pbase());
    if (good && kept > 0) good = file.Write(std::string_view(pbase(), kept));
    // Emptied after a failure too, so that overflow and xsputn find room again; the lost text no
    // longer matters, as good stays false.
    setp(piece.data(), piece.data() + piece.size());
    return good;
}

CWAtomicStream::Pieces::int_type CWAtomicStream::Pieces::overflow(int_type c)
{
    WriteOut();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize CWAtomicStream::Pieces::xsputn(const char* s, std::streamsize n)
{
    // With 100 bytes of room and n = 2^20 + 300, the passes copy 100, 2^20 and 200 bytes.
    std::streamsize done = 0;
    while (done < n) {
        if (pptr() == epptr()) WriteOut();
        const std::streamsize room = epptr() - pptr();
        const std::streamsize now = n - done < room ? n - done : room;
        traits_type::copy(pptr(), s + done, static_cast<std::size_t>(now));
        pbump(static_cast<int>(now));
        done += now;
    }
    return n;
}

CWAtomicStream::CWAtomicStream(std::string target) : std::ostream(nullptr), file(std::move(target)), pieces(file)
{
    // The base is built before pieces, hence the null buffer at first; rdbuf also clears the
    // badbit this set.
    rdbuf(&pieces);
}

CWAtomicStream::~CWAtomicStream() = default;

bool CWAtomicStream::Commit()
{
    const bool written = pieces.WriteOut();
    return written && file.IsGood() && file.Commit();
}

void WriteWholeFileFrom(const std::string& fileName, const std::function<void(std::ostream&)>& write)
{
    CWAtomicStream out(fileName);
    write(out);
    if (out.Commit()) return;
    FatalStop("orvex: " + fileName + ": the file cannot be written (" + out.Error() + ")");
}
