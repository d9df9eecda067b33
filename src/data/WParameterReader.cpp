/*
 * Reads labelled parameters token by token, in the order the caller asks for them, and collects
 * what went wrong as text in the notes. Label, Whole and Real each draw one token through Next,
 * which counts lines for the messages. The first end of input or refused value sets stopped, after
 * which these calls return false without reading, so a caller may chain them. Only Finish turns
 * that state into failbit, so it belongs after the last field.
 */
#include "data/WParameterReader.h"

#include <limits>
#include <locale>
#include <sstream>

#include "data/WMicroArray.h"
#include "data/WParameterRow.h"

namespace {

using Traits = std::char_traits<char>;

enum class Form { Taken, Malformed, OutOfRange };

// `>>` on the token alone, in the stream's locale: the value `>>` on the
// stream gives, and whether it read the whole token. As there, an underflow
// gives 0 or a subnormal value, and an overflow fails.
template <class T>
Form Parse(const std::string& token, const std::locale& locale, T& value)
{
    std::istringstream in(token);
    in.imbue(locale);
    T v{};
    in >> v;
    // Extraction reaches the end only if it consumed every character: "12" sets eof, while "12abc"
    // or "1.5" read as int stops early and is Malformed.
    const bool whole = in.eof();
    if (!in.fail()) {
        if (!whole) return Form::Malformed;
        value = v;
        return Form::Taken;
    }
    // An overflow stores the limit and fails; any other failure stores 0.
    if (whole && (v == std::numeric_limits<T>::max() || v == std::numeric_limits<T>::lowest())) return Form::OutOfRange;
    return Form::Malformed;
}

std::string WithoutHash(const std::string& label)
{
    return !label.empty() && label[0] == '#' ? label.substr(1) : label;
}

std::string Named(const std::string& label) { return "\"" + label + "\""; }

}  // namespace

// Strips at most one leading '#' and one trailing ':', so "#rate:" gives "rate" and "##rate" gives
// "#rate".
std::string ParameterSettingName(std::string text)
{
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    if (!text.empty() && text.back() == ':') text.pop_back();
    return text;
}

void CWParameterNotes::Clear()
{
    refusal.clear();
    warnings.clear();
    firstUnread.clear();
}

CWParameterReader::CWParameterReader(std::istream& is, CWParameterNotes& notes)
    : is(is),
      notes(notes),
      line(1),
      tokenLine(0),
      stopped(false)
{
    notes.Clear();
}

// Works on the stream buffer instead of `>>` so that each line end passed can be counted. The
// white space after a token stays unread; the next call counts it.
bool CWParameterReader::Next(std::string& token, const std::string& what, const std::string& label)
{
    if (stopped) return false;
    token.clear();
    std::streambuf* buffer = is.good() ? is.rdbuf() : nullptr;
    const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(is.getloc());
    auto isEnd = [](Traits::int_type c) { return Traits::eq_int_type(c, Traits::eof()); };
    auto isSpace = [&ctype](Traits::int_type c) { return ctype.is(std::ctype_base::space, Traits::to_char_type(c)); };

    Traits::int_type c = buffer ? buffer->sgetc() : Traits::eof();
    while (!isEnd(c) && isSpace(c)) {
        if (Traits::to_char_type(c) == '\n') ++line;
        c = buffer->snextc();
    }
    if (isEnd(c)) {
        if (buffer) is.setstate(std::ios::eofbit);
        // Set only here, which lets Finish tell an input that ended from a refused value, since
        // both set stopped.
        endedBefore = what;
        NotRead(label);
        stopped = true;
        return false;
    }
    tokenLine = line;
    while (!isEnd(c) && !isSpace(c)) {
        token.push_back(Traits::to_char_type(c));
        c = buffer->snextc();
    }
    // A last token without a line end still counts as read; the next call then finds the stream
    // not good and reports the end.
    if (isEnd(c)) is.setstate(std::ios::eofbit);
    return true;
}

// Returns false so that callers can return its result directly; an `at` of 0 or less means the
// line of the latest token.
bool CWParameterReader::Stop(const std::string& label, const std::string& text, int at)
{
    notes.refusal = "line " + std::to_string(at > 0 ? at : tokenLine) + ": " + text;
    NotRead(label);
    stopped = true;
    return false;
}

bool CWParameterReader::Label(const std::string& label)
{
    std::string token;
    if (!Next(token, Named(label), label)) return false;
    // A leading '#' on either side is ignored; any other difference only warns, and reading goes
    // on.
    if (WithoutHash(token) != WithoutHash(label))
        notes.warnings.push_back("line " + std::to_string(tokenLine) + ": the label " + QuotedToken(token) +
                                 " is not the expected " + Named(label) + "; the value is taken by position");
    return true;
}

bool CWParameterReader::Whole(int& value, const std::string& label, int ceiling)
{
    const std::string what = Named(label);
    std::string token;
    if (!Next(token, what, label)) return false;
    int v = 0;
    switch (Parse(token, is.getloc(), v)) {
    case Form::Malformed:
        return Stop(label, what + " takes a whole number, found " + QuotedToken(token));
    case Form::OutOfRange:
        return Stop(label, what + " is out of range, found " + QuotedToken(token) + " (a whole number from " +
                               std::to_string(std::numeric_limits<int>::min()) + " to " +
                               std::to_string(std::numeric_limits<int>::max()) + ")");
    case Form::Taken:
        break;
    }
    // A ceiling of 0 or less means no limit. With 100, a value of 100 passes and 101 is refused;
    // negative values are not checked here.
    if (ceiling > 0 && v > ceiling)
        return Stop(label, what + " is " + std::to_string(v) + ", above the ceiling of " + std::to_string(ceiling));
    value = v;
    return true;
}

bool CWParameterReader::Real(double& value, const std::string& label, int index)
{
    const std::string what = index > 0 ? Named(label) + " value " + std::to_string(index) : Named(label);
    std::string token;
    if (!Next(token, what, label)) return false;
    double v = 0;
    switch (Parse(token, is.getloc(), v)) {
    case Form::Malformed:
        return Stop(label, what + " takes a number, found " + QuotedToken(token));
    case Form::OutOfRange:
        return Stop(label, what + " is out of range, found " + QuotedToken(token) +
                               " (a number of magnitude up to 1.79769e+308)");
    case Form::Taken:
        break;
    }
    value = v;
    return true;
}

void CWParameterReader::Refuse(const std::string& label, const std::string& reason, int line)
{
    Stop(label, Named(label) + " " + reason, line);
}

// Keeps the earliest label, since every field after it is unread too.
void CWParameterReader::NotRead(const std::string& label)
{
    if (notes.firstUnread.empty()) notes.firstUnread = label;
}

void CWParameterReader::Warn(const std::string& label, const std::string& text)
{
    notes.warnings.push_back("line " + std::to_string(tokenLine) + ": " + Named(label) + " " + text);
}

void CWParameterReader::Finish()
{
    if (!endedBefore.empty())
        notes.warnings.push_back("the file ends before " + endedBefore +
                                 " is read; it and the fields after it keep their previous values");
    if (stopped) is.setstate(std::ios::failbit);
}
