#include "io/WLineReader.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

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
    std::vector<char> chunk(1 << 16);
    const int got = gzread(handle->file, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (got < 0) {
        int code = 0;
        const char* message = gzerror(handle->file, &code);
        throw CWImportError(fileName + ": the file cannot be read after line " + std::to_string(line) + " (" +
                            (message ? message : "read error") + ")");
    }
    if (got == 0) {
        // A compressed file that stops in the middle reads as its end.
        int code = 0;
        const char* message = gzerror(handle->file, &code);
        if (code != Z_OK && code != Z_STREAM_END)
            throw CWImportError(fileName + ": the file cannot be read after line " + std::to_string(line) + " (" +
                                (message ? message : "read error") + ")");
        ended = true;
        return false;
    }
    buffer.erase(0, position);
    position = 0;
    buffer.append(chunk.data(), static_cast<std::size_t>(got));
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
