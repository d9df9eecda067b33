/*
 * Hands written text straight to the sink, through a stream buffer that stores nothing.
 */
#include "api/WSinkStream.h"

#include <utility>

// The base is constructed before buffer, so it starts with null; rdbuf then attaches buffer and
// clears the badbit.
CWSinkStream::CWSinkStream(Sink sink) : std::ostream(nullptr), buffer(std::move(sink)) { rdbuf(&buffer); }

CWSinkStream::Buffer::int_type CWSinkStream::Buffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (sink) sink(std::string_view(&ch, 1));
    return c;
}

std::streamsize CWSinkStream::Buffer::xsputn(const char* s, std::streamsize n)
{
    if (sink && n > 0) sink(std::string_view(s, static_cast<std::size_t>(n)));
    return n;
}
