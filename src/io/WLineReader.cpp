#include "io/WLineReader.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

struct CWLineReader::Handle {
    gzFile file = nullptr;
    ~Handle()
    {
        if (file) gzclose(file);
    }
};

CWLineReader::CWLineReader(std::string name) : fileName(std::move(name)), handle(std::make_unique<Handle>())
{
    errno = 0;
    handle->file = gzopen(fileName.c_str(), "rb");
    if (!handle->file)
        throw CWImportError(fileName + ": the file cannot be opened (" +
                            (errno != 0 ? std::strerror(errno) : "out of memory") + ")");
    gzbuffer(handle->file, 1 << 16);
}

CWLineReader::~CWLineReader() = default;

bool CWLineReader::Fill()
{
    if (ended) return false;
    auto failure = [this](const char* message) {
        return CWImportError(fileName + ": the file cannot be read after line " + std::to_string(line) + " (" +
                             (message ? message : "read error") + ")");
    };
    // The unread rest moves to the front, and the next chunk is read in after it.
    constexpr unsigned kChunk = 1u << 16;
    buffer.erase(0, position);
    position = 0;
    const std::size_t kept = buffer.size();
    buffer.resize(kept + kChunk);
    const int got = gzread(handle->file, buffer.data() + kept, kChunk);
    buffer.resize(kept + (got > 0 ? static_cast<std::size_t>(got) : 0));
    int code = 0;
    if (got < 0) throw failure(gzerror(handle->file, &code));
    if (got == 0) {
        // A compressed file that stops in the middle reads as its end.
        const char* message = gzerror(handle->file, &code);
        if (code != Z_OK && code != Z_STREAM_END) throw failure(message);
        ended = true;
        return false;
    }
    return true;
}

bool CWLineReader::Next(std::string& out)
{
    for (;;) {
        const std::size_t newline = buffer.find('\n', position);
        if (newline != std::string::npos) {
            out.assign(buffer, position, newline - position);
            position = newline + 1;
            break;
        }
        if (!Fill()) {
            if (position >= buffer.size()) return false;
            out.assign(buffer, position, std::string::npos);
            position = buffer.size();
            break;
        }
    }
    if (!out.empty() && out.back() == '\r') out.pop_back();
    ++line;
    return true;
}

std::string CWLineReader::Where(int column) const { return Where(line, column); }

std::string CWLineReader::Where(long long atLine, int column) const
{
    return fileName + ": line " + std::to_string(atLine) + (column > 0 ? ", column " + std::to_string(column) : "") +
           ": ";
}
