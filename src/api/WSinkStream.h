#ifndef ORVEX_API_WSINKSTREAM_H
#define ORVEX_API_WSINKSTREAM_H

#include <functional>
#include <ostream>
#include <streambuf>
#include <string_view>

// An output stream whose text goes to a sink as it is written (unbuffered,
// so that its order with other writers is kept). A null sink discards it.
class CWSinkStream : public std::ostream {
public:
    using Sink = std::function<void(std::string_view)>;
    explicit CWSinkStream(Sink sink);

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(Sink sink) : sink(std::move(sink)) {}

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

    private:
        Sink sink;
    };
    Buffer buffer;
};

#endif
