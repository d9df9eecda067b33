#ifndef ORVEX_TESTS_TESTSUPPORT_EXPECTATIONS_H
#define ORVEX_TESTS_TESTSUPPORT_EXPECTATIONS_H

// Expectations on the exception a call throws, and standard output and error
// kept for the test to read.

#include <gtest/gtest.h>

#include <exception>
#include <iostream>
#include <optional>
#include <source_location>
#include <sstream>
#include <streambuf>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "support/WException.h"
#include "support/WNotStartedException.h"

namespace testsupport {

// A message that begins with `start` and holds each of `words` somewhere.
struct MessageStartingWith {
    std::string start;
    std::vector<std::string> words;
};

namespace detail {

// The exception types derived from CWException. CWException has no virtual
// function, so typeid cannot tell a derived exception caught as its base: the
// handler below rethrows and catches each of these instead.
using DerivedExceptions = std::tuple<CWNotStartedException>;

// Inside a handler: the name of D when it derives from E (and is not E) and
// the exception being handled is a D; otherwise nullptr.
template <class E, class D>
const char* HandledAsDerived()
{
    if constexpr (std::is_base_of_v<E, D> && !std::is_same_v<E, D>) {
        try {
            throw;
        } catch (const D&) {
            return typeid(D).name();
        } catch (...) {
        }
    }
    return nullptr;
}

template <class E, class... D>
const char* HandledDerived(std::tuple<D...>*)
{
    const char* name = nullptr;
    ((name = name ? name : HandledAsDerived<E, D>()), ...);
    return name;
}

// Runs `call`; when it throws an exception of type E itself (one of a type
// derived from E counts as another exception) gives its message, otherwise
// records a failure at `where` and gives nothing.
template <class E, class Call>
std::optional<std::string> MessageOfExactly(Call&& call, const std::source_location& where)
{
    try {
        std::forward<Call>(call)();
    } catch (const E& e) {
        const char* derived = HandledDerived<E>(static_cast<DerivedExceptions*>(nullptr));
        if (!derived) return e.GetMessage();
        ADD_FAILURE_AT(where.file_name(), where.line())
            << "expected an exception of type " << typeid(E).name() << ", a derived one was thrown: " << derived
            << " \"" << e.GetMessage() << "\"";
        return std::nullopt;
    } catch (const std::exception& e) {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << "expected an exception of type " << typeid(E).name() << ", thrown: " << typeid(e).name() << " \""
            << e.what() << "\"";
        return std::nullopt;
    } catch (...) {
        ADD_FAILURE_AT(where.file_name(), where.line())
            << "expected an exception of type " << typeid(E).name() << ", another was thrown";
        return std::nullopt;
    }
    ADD_FAILURE_AT(where.file_name(), where.line())
        << "expected an exception of type " << typeid(E).name() << ", nothing was thrown";
    return std::nullopt;
}

}  // namespace detail

// Expects `call` to throw an E (not a type derived from it, see
// detail::DerivedExceptions) whose message is `message`, the whole of it;
// failures name the line of the caller.
template <class E, class Call>
void ExpectThrows(Call&& call, const std::string& message,
                  const std::source_location where = std::source_location::current())
{
    const std::optional<std::string> thrown = detail::MessageOfExactly<E>(std::forward<Call>(call), where);
    if (!thrown) return;
    if (*thrown != message)
        ADD_FAILURE_AT(where.file_name(), where.line()) << "the message of the " << typeid(E).name() << " is\n  \""
                                                        << *thrown << "\"\nexpected\n  \"" << message << "\"";
}

// Expects `call` to throw an E (not a type derived from it) whose message
// starts as `message.start` says and holds each of its words.
template <class E, class Call>
void ExpectThrows(Call&& call, const MessageStartingWith& message,
                  const std::source_location where = std::source_location::current())
{
    const std::optional<std::string> thrown = detail::MessageOfExactly<E>(std::forward<Call>(call), where);
    if (!thrown) return;
    if (thrown->rfind(message.start, 0) != 0)
        ADD_FAILURE_AT(where.file_name(), where.line())
            << "the message \"" << *thrown << "\" does not start with \"" << message.start << "\"";
    for (const std::string& w : message.words)
        if (thrown->find(w) == std::string::npos)
            ADD_FAILURE_AT(where.file_name(), where.line())
                << "the message \"" << *thrown << "\" does not hold \"" << w << "\"";
}

// The message of the E (or of a type derived from it) that `call` throws, or
// the empty string when it returns; any other exception passes through.
template <class E, class Call>
std::string MessageOf(Call&& call)
{
    try {
        std::forward<Call>(call)();
    } catch (const E& e) {
        return e.GetMessage();
    }
    return "";
}

// Sends a stream into a string for the lifetime of the object; captures
// nest, the inner one seeing only what is written while it lives.
class StreamCapture {
public:
    explicit StreamCapture(std::ostream& os) : stream(os), saved(os.rdbuf(text.rdbuf())) {}
    ~StreamCapture() { stream.rdbuf(saved); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;
    std::string Text() const { return text.str(); }

private:
    std::ostringstream text;
    std::ostream& stream;
    std::streambuf* saved;
};

// Standard output (what the program writes to std::cout) kept for the test.
class CoutCapture : public StreamCapture {
public:
    CoutCapture() : StreamCapture(std::cout) {}
};

// Standard error (what the program writes to std::cerr) kept for the test.
class CerrCapture : public StreamCapture {
public:
    CerrCapture() : StreamCapture(std::cerr) {}
};

}  // namespace testsupport

#endif
