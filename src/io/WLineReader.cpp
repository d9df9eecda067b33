/*
 * Hands out a file's lines one at a time, inflating gzip data on the way. The constructor opens
 * the file and reads its first bytes, which decide between the plain and the compressed path. From
 * then on Next looks for a newline in the text buffer and calls Fill for another chunk whenever
 * there is none; Fill takes that chunk from Inflate, from the bytes left by the constructor, or
 * from ReadRaw. All of them share the Handle, whose offsets and byte counts also give BytesLeft
 * its answer. Limits on line length and on expansion are checked as data arrives, so a bad file is
 * refused before it is read whole.
 */
#include "io/WLineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "support/WStop.h"

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;  // bytes read or inflated at a time

// Stops at the largest value instead of wrapping, since a wrapped product would give a huge file a
// tiny limit.
std::uint64_t SaturatedProduct(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

}  // namespace

// Owns the descriptor, the zlib state and the text buffer, so an exception from the reader's
// constructor or from a later read still releases them.
struct CWLineReader::Handle {
    int fd = -1;
    bool regular = false;
    std::uint64_t fileSize = 0;  // of a regular file
    std::uint64_t rawRead = 0;   // bytes read from the file

    // The bytes read from the file and not yet used: the compressed input,
    // or, in a plain file, the first bytes (read to look for the magic).
    unsigned char in[kChunk];
    // next_in and avail_in track the unused part of `in` for a plain file too, although zlib is
    // never started for it.
    z_stream z{};
    bool compressed = false;
    bool inflating = false;      // inflateInit2 done
    bool memberEnded = false;    // the last member read reached its end
    std::uint64_t expanded = 0;  // bytes inflated

    // The text: [start, size) is unread, [start, scan) holds no "\n".
    char* text = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    std::size_t start = 0;
    std::size_t scan = 0;
    // Set once the source has given 0 bytes; Fill then returns false without reading again.
    bool ended = false;

    ~Handle()
    {
        if (inflating) inflateEnd(&z);
        std::free(text);
        if (fd >= 0) ::close(fd);
    }

    // Grows from need when that exceeds twice the capacity, as on the first call: needs of 65536,
    // 131072 and 196608 bytes give capacities of 65536, 131072 and 262144.
    void Reserve(std::size_t need)
    {
        if (need <= capacity) return;
        // Doubling keeps the moves of a growing line linear (and realloc of
        // a large block remaps its pages rather than copying them).
        const std::size_t next = std::max(need, capacity * 2);
        char* grown = static_cast<char*>(std::realloc(text, next));
        // A failed realloc leaves the old block valid and still held by text, so the destructor
        // frees it.
        if (!grown) throw std::bad_alloc();
        text = grown;
        capacity = next;
    }

    // For a source that is not a regular file the base is what has been read so far, so the limit
    // rises as input arrives. The floor keeps a very small file from being refused for an ordinary
    // ratio.
    std::uint64_t ExpansionLimit(const Limits& limits) const
    {
        const std::uint64_t base = regular ? fileSize : rawRead;
        return std::max(limits.expansionFloor, SaturatedProduct(base, limits.expansion));
    }
};

CWLineReader::CWLineReader(std::string name) : CWLineReader(std::move(name), Limits{}) {}

CWLineReader::CWLineReader(std::string name, const Limits& given)
    : fileName(std::move(name)),
      limits(given),
      handle(std::make_unique<Handle>())
{
    Handle& h = *handle;
    h.fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (h.fd < 0) throw CWImportError(fileName + ": the file cannot be opened (" + std::strerror(errno) + ")");
    struct stat status;
    // If fstat fails, the source is treated like a pipe: its size stays unknown.
    if (::fstat(h.fd, &status) == 0 && S_ISREG(status.st_mode)) {
        h.regular = true;
        h.fileSize = static_cast<std::uint64_t>(status.st_size);
    }
    // The first bytes tell whether the file is compressed.
    std::size_t got = 0;
    // A read may return a single byte, from a pipe for instance, so it is repeated until both
    // magic bytes are there or the file ends.
    while (got < 2) {
        const std::size_t n = ReadRaw(h.in + got, kChunk - got);
        if (n == 0) break;
        got += n;
    }
    h.z.next_in = h.in;
    h.z.avail_in = static_cast<uInt>(got);
    h.compressed = got >= 2 && h.in[0] == 0x1f && h.in[1] == 0x8b;
    if (h.compressed) {
        // 15 + 16: a gzip stream, the largest window.
        const int code = inflateInit2(&h.z, 15 + 16);
        if (code == Z_MEM_ERROR) throw std::bad_alloc();
        if (code != Z_OK) throw Failure("zlib cannot start");
        h.inflating = true;
    }
}

CWLineReader::~CWLineReader() = default;

CWImportError CWLineReader::Failure(const std::string& what) const
{
    return CWImportError(fileName + ": the file cannot be read after line " + std::to_string(line) + " (" + what + ")");
}

// Returns 0 only at the end of the file. A read interrupted by a signal is repeated, and Fill
// notices a requested stop before its next chunk.
std::size_t CWLineReader::ReadRaw(unsigned char* to, std::size_t most)
{
    for (;;) {
        const ssize_t n = ::read(handle->fd, to, most);
        if (n >= 0) {
            handle->rawRead += static_cast<std::uint64_t>(n);
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) throw Failure(std::strerror(errno));
    }
}

// Returns as soon as some output exists, which may be less than `most`. The loop goes on through
// input that yields nothing, such as an empty member, so 0 means that the file ended right after a
// complete member.
std::size_t CWLineReader::Inflate(char* to, std::size_t most)
{
    Handle& h = *handle;
    z_stream& z = h.z;
    z.next_out = reinterpret_cast<Bytef*>(to);
    z.avail_out = static_cast<uInt>(most);
    while (z.avail_out == most) {
        if (h.memberEnded) {
            // Another member, or the end of the file: two bytes tell.
            if (z.avail_in < 2) {
                // The one unused byte moves to the front so that the next read lands beside it and
                // the two magic bytes can be compared together.
                if (z.avail_in == 1) h.in[0] = *z.next_in;
                std::size_t have = z.avail_in;
                while (have < 2) {
                    const std::size_t n = ReadRaw(h.in + have, kChunk - have);
                    if (n == 0) break;
                    have += n;
                }
                z.next_in = h.in;
                z.avail_in = static_cast<uInt>(have);
            }
            if (z.avail_in == 0) return 0;
            // The position reported is 1-based: with 100 bytes read and 10 unused, 90 were
            // consumed and byte 91 is the offending one.
            if (z.avail_in < 2 || z.next_in[0] != 0x1f || z.next_in[1] != 0x8b)
                throw CWImportError(fileName + ": byte " + std::to_string(h.rawRead - z.avail_in + 1) +
                                    " follows the end of the compressed data and begins no gzip member (a damaged "
                                    "file, or another file glued to it)");
            // Restarts the decoder for the next member but leaves next_in and avail_in alone, so
            // input already read is kept.
            inflateReset(&z);
            h.memberEnded = false;
        }
        if (z.avail_in == 0) {
            const std::size_t n = ReadRaw(h.in, kChunk);
            if (n == 0) throw Failure("the compressed data ends early: the file is truncated");
            z.next_in = h.in;
            z.avail_in = static_cast<uInt>(n);
        }
        const int code = inflate(&z, Z_NO_FLUSH);
        if (code == Z_STREAM_END) {
            h.memberEnded = true;
        } else if (code == Z_MEM_ERROR) {
            // Z_BUF_ERROR with no input left only means that more is needed, and the next turn
            // reads it.
            throw std::bad_alloc();
        } else if (code != Z_OK && !(code == Z_BUF_ERROR && z.avail_in == 0)) {
            throw Failure(z.msg ? z.msg : "damaged compressed data");
        }
    }
    const std::size_t produced = most - z.avail_out;
    h.expanded += produced;
    const std::uint64_t limit = h.ExpansionLimit(limits);
    if (h.expanded > limit)
        throw CWImportError(Where(line + 1, 0) + "the compressed data expands to more than " + std::to_string(limit) +
                            " bytes, " + std::to_string(limits.expansion) +
                            " times the file's size: no table compresses so well (a damaged or crafted file); "
                            "decompress it to read it as it is");
    return produced;
}

// Appends one chunk to the text, or returns false at the end. It may move the text and reallocate
// it, so pointers into the buffer do not survive a call; the offsets are adjusted here.
bool CWLineReader::Fill()
{
    Handle& h = *handle;
    if (h.ended) return false;
    // A stop asked for (SIGINT, SIGTERM) ends the reading at the next chunk.
    if (StopRequested()) throw CWStopped{};
    // The unread rest moves to the front: only a line's first bytes move,
    // once, however many chunks the line takes.
    if (h.start > 0) {
        std::memmove(h.text, h.text + h.start, h.size - h.start);
        h.size -= h.start;
        h.scan -= h.start;
        h.start = 0;
    }
    h.Reserve(h.size + kChunk);
    std::size_t got = 0;
    if (h.compressed) {
        got = Inflate(h.text + h.size, kChunk);
    } else if (h.z.avail_in > 0) {
        got = h.z.avail_in;
        std::memcpy(h.text + h.size, h.z.next_in, got);
        h.z.avail_in = 0;
    } else {
        got = ReadRaw(reinterpret_cast<unsigned char*>(h.text + h.size), kChunk);
    }
    if (got == 0) {
        h.ended = true;
        return false;
    }
    h.size += got;
    return true;
}

// Returns false, leaving `out` as it was, when no text remains. A last line without a newline
// still counts, while a final newline adds no empty line: "a\nb" and "a\nb\n" both give two lines.
bool CWLineReader::Next(std::string& out)
{
    Handle& h = *handle;
    auto tooLong = [this] {
        return CWImportError(Where(line + 1, 0) + "the line is longer than " + std::to_string(limits.maxLine) +
                             " bytes, the most a line may hold");
    };
    for (;;) {
        const void* newline = h.scan < h.size ? std::memchr(h.text + h.scan, '\n', h.size - h.scan) : nullptr;
        if (newline) {
            const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(newline) - h.text);
            if (end - h.start > limits.maxLine) throw tooLong();
            out.assign(h.text + h.start, end - h.start);
            h.start = h.scan = end + 1;
            break;
        }
        // The bytes searched so far are not searched again after the next Fill, so a long line is
        // scanned once.
        h.scan = h.size;
        // Checked before the line is complete, so an endless line is refused about one chunk past
        // the limit rather than buffered whole.
        if (h.size - h.start > limits.maxLine) throw tooLong();
        if (!Fill()) {
            if (h.start >= h.size) return false;
            out.assign(h.text + h.start, h.size - h.start);
            h.start = h.scan = h.size;
            break;
        }
    }
    if (!out.empty() && out.back() == '\r') out.pop_back();
    // `line` is still 0 only for the first line, the one place where a UTF-8 byte order mark is
    // dropped.
    if (line == 0 && out.compare(0, 3, "\xEF\xBB\xBF") == 0) out.erase(0, 3);
    ++line;
    return true;
}

// An upper bound on the text still to come: from the file's size when plain, from the expansion
// limit when compressed, and the largest value when the size is unknown.
std::uint64_t CWLineReader::BytesLeft() const
{
    const Handle& h = *handle;
    const std::uint64_t buffered = h.size - h.start;
    if (h.compressed) {
        if (!h.regular) return std::numeric_limits<std::uint64_t>::max();
        const std::uint64_t limit = h.ExpansionLimit(limits);
        // The sum cannot overflow even with a saturated limit, because the buffered bytes are
        // already counted in expanded.
        return buffered + (limit > h.expanded ? limit - h.expanded : 0);
    }
    if (!h.regular) return std::numeric_limits<std::uint64_t>::max();
    // The size was taken at opening; if the file has grown since, rawRead can pass it, and the
    // test keeps the difference from wrapping.
    const std::uint64_t unread = h.fileSize > h.rawRead ? h.fileSize - h.rawRead : 0;
    return buffered + h.z.avail_in + unread;
}

std::string CWLineReader::Where(int column) const { return Where(line, column); }

std::string CWLineReader::Where(long long atLine, int column) const
{
    return fileName + ": line " + std::to_string(atLine) + (column > 0 ? ", column " + std::to_string(column) : "") +
           ": ";
}
