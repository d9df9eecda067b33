/*
 * Turns the state of a permutation search, a random stream or a simulation summary into text
 * tokens, and reads it back into live objects while checking it. A Write puts out its values in a
 * fixed order, mostly behind a keyword, and the matching Read takes them in that same order, so
 * the two must change together. Most Reads share an Input, which carries the position in the text
 * and the first error from one nested Read to the next. Many expected values are those the target
 * object already holds, so it must be built before it is read into. Later checks lean on values
 * read earlier, as when the stage-2 engine is compared with the pool. Scores take a simpler path
 * over a plain stream, with no error text.
 */
#include "parallel/WStateCodec.h"

#include "engine/WODJumpLoop.h"
#include "engine/WSAJumpLoop.h"
#include "search/WBrantSearch.h"
#include "stats/WCrossValidation3.h"
#include "support/WException.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

namespace {

// The token is taken as a string first, because extracting a double from the stream would parse
// decimal notation instead of the hexadecimal bits. It fails both at the end of the stream and on
// a token that is not 16 hexadecimal digits.
bool ReadDouble(std::istream& is, double& value)
{
    std::string token;
    return static_cast<bool>(is >> token) && CWStateCodec::Double(token, value);
}

template <class T>
bool ReadWhole(std::istream& is, T& value)
{
    return static_cast<bool>(is >> value);
}

// A token as a message shows it: at most 24 characters.
std::string Shown(std::string_view token)
{
    return token.size() <= 24 ? std::string(token) : std::string(token.substr(0, 24)) + "...";
}

std::string Range(long long low, long long high) { return std::to_string(low) + ".." + std::to_string(high); }

}  // namespace

bool CWStateCodec::Input::Fail(const std::string& what)
{
    // The constant false result lets a check report and fail in one statement, as in "return
    // in.Fail(...)".
    if (error.empty()) error = what;
    return false;
}

// Hands out a view into the text, not a copy, so a token lasts only as long as the text behind the
// Input. Only a blank and a newline separate tokens: a tab or a carriage return becomes part of
// its token, so a line ending in "0\r" fails as "not an integer".
bool CWStateCodec::Input::Token(std::string_view& token, const std::string& field)
{
    while (position < text.size() && (text[position] == ' ' || text[position] == '\n')) ++position;
    const std::size_t begin = position;
    while (position < text.size() && text[position] != ' ' && text[position] != '\n') ++position;
    token = text.substr(begin, position - begin);
    // Separators were skipped first, so an empty token can only mean that the text has ended.
    // Callers rely on a token having at least one character after success.
    if (token.empty()) return Fail(field + " is missing: the state ends before it");
    return true;
}

// Moves the position over the trailing separators. The next Token would skip the same ones, so
// calling this between reads changes no result.
bool CWStateCodec::Input::AtEnd()
{
    while (position < text.size() && (text[position] == ' ' || text[position] == '\n')) ++position;
    return position == text.size();
}

bool CWStateCodec::Input::Word(const char* word)
{
    std::string_view token;
    // The keyword in quotes serves as the field name, so a text that stops early is reported as
    // "cv" is missing, with the quotes.
    if (!Token(token, std::string("\"") + word + "\"")) return false;
    if (token != word) return Fail("\"" + std::string(word) + "\" expected, not \"" + Shown(token) + "\"");
    return true;
}

// Changes value only on success. Leading zeros are accepted, as in "007", but a plus sign, a
// decimal point or a lone "-" is not.
bool CWStateCodec::Input::Whole(const std::string& field, long long& value, long long low, long long high)
{
    std::string_view token;
    if (!Token(token, field)) return false;
    const bool negative = token[0] == '-';
    const std::string_view digits = negative ? token.substr(1) : token;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return Fail(field + " is \"" + Shown(token) + "\", not an integer");
    // 18 digits fit in a long long; a longer number is outside every range asked for.
    bool inRange = digits.size() <= 18;
    // The largest number of 18 digits, 999999999999999999, is below the limit of about 9.22e18, so
    // neither the sum nor its negation can overflow. Longer numbers skip the conversion and are
    // reported as out of range.
    long long v = 0;
    if (inRange) {
        for (const char c : digits) v = v * 10 + (c - '0');
        if (negative) v = -v;
        inRange = v >= low && v <= high;
    }
    // A range of one value means that the run fixes the number, so the message names it: "is 7,
    // where the run has 5" rather than "not in 5..5".
    if (!inRange)
        return Fail(field + " is " + Shown(token) +
                    (low == high ? ", where the run has " + std::to_string(low) : ", not in " + Range(low, high)));
    value = v;
    return true;
}

bool CWStateCodec::Input::Whole(const std::string& field, int& value, long long low, long long high)
{
    long long v = 0;
    // Narrowing the range to that of int before reading makes the cast below lossless, whatever
    // bounds the caller gives. The long long variable selects the other overload, so this is no
    // recursion.
    if (!Whole(field, v, std::max<long long>(low, INT_MIN), std::min<long long>(high, INT_MAX))) return false;
    value = static_cast<int>(v);
    return true;
}

// Accepts every bit pattern, infinities and NaN included. A caller that needs a finite number or a
// range has to test for it afterwards.
bool CWStateCodec::Input::Real(const std::string& field, double& value)
{
    std::string_view token;
    if (!Token(token, field)) return false;
    if (!CWStateCodec::Double(std::string(token), value))
        return Fail(field + " is \"" + Shown(token) + "\", not the 16 hexadecimal digits of a double");
    return true;
}

// Works on the bits rather than the number, so nothing is rounded and negative zero keeps its
// sign. For example, 1.0 becomes "3ff0000000000000".
std::string CWStateCodec::Double(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    static const char hex[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the right: the lowest four bits give the last digit, then the shift brings down
    // the next four. The most significant digit, with the sign bit, ends up first.
    for (int k = 15; k >= 0; --k, bits >>= 4) text[k] = hex[bits & 0xf];
    return text;
}

// The inverse of the function above. Capital digits are refused, so each bit pattern has exactly
// one accepted text, and value is left alone on failure.
bool CWStateCodec::Double(const std::string& text, double& value)
{
    // Sixteen digits of four bits fill the 64 bits exactly, so the shifts below neither lose a
    // digit nor leave a gap.
    if (text.size() != 16) return false;
    std::uint64_t bits = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return false;
        bits = bits << 4 | static_cast<std::uint64_t>(digit);
    }
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

namespace {

using Input = CWStateCodec::Input;

// Compares the bytes because == would not do: it treats 0.0 and -0.0 as equal, and a NaN as
// different from itself.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A double the run's own parameters (or the generator) fix: the value read
// must be theirs.
bool Fixed(Input& in, const std::string& field, double& value, const char* source = "the parameters give")
{
    // On entry value holds the expectation, so the caller must have set it before the call. It is
    // never overwritten, since a value that passes has the same bits.
    const double expected = value;
    double read = 0.0;
    if (!in.Real(field, read)) return false;
    if (!SameBits(read, expected))
        return in.Fail(field + " is " + CWStateCodec::Double(read) + ", where " + source + " " +
                       CWStateCodec::Double(expected));
    return true;
}

bool Fixed(Input& in, const std::string& field, int& value)
{
    const int expected = value;
    long long read = 0;
    // The bounds are about as wide as 18 digits allow, so a wrong number normally reaches the
    // comparison below and its message names the expected value instead of a range.
    if (!in.Whole(field, read, LLONG_MIN / 10, LLONG_MAX / 10)) return false;
    if (read != expected)
        return in.Fail(field + " is " + std::to_string(read) + ", where the parameters and the data give " +
                       std::to_string(expected));
    return true;
}

// A number the generator's 24-bit grid holds in [0, limit): n / 16777216.
bool OnGrid(double x, double limit)
{
    // Multiplying by 2 to the 24th only shifts the exponent, so the test for a whole number is
    // exact: 0.5 becomes 8388608 and passes, while 2 to the minus 25 becomes 0.5 and fails. A NaN
    // fails at x >= 0.0.
    const double scaled = x * 16777216.0;
    return x >= 0.0 && x < limit && scaled == std::floor(scaled);
}

// An array: its first index, its size, its elements.
template <class Array>
void WriteInts(std::ostream& os, const Array& a)
{
    // Each number brings its own leading blank, so the array can follow a keyword directly. The
    // elements 4, 7, 9 indexed from 1 become " 1 3 4 7 9".
    os << ' ' << a.GetFirstIndex() << ' ' << a.GetSize();
    for (int i = a.GetFirstIndex(); i <= a.GetLastIndex(); ++i) os << ' ' << a[i];
}

// Into an array of the same first index: a size in minSize..maxSize (checked
// against what is left of the text before the array is resized to it), each
// element in low..high.
template <class Array>
bool ReadInts(Input& in, const std::string& field, Array& a, long long minSize, long long maxSize, long long low,
              long long high)
{
    long long first = 0, size = 0;
    if (!in.Whole(field + "'s first index", first, a.GetFirstIndex(), a.GetFirstIndex()) ||
        !in.Whole(field + "'s size", size, minSize, maxSize))
        return false;
    // An element takes at least one byte, so a claimed size of 1000000 with 300 bytes left is
    // refused before any memory is asked for. A size that passes may still be too large; the
    // element loop then fails on a missing token.
    if (static_cast<unsigned long long>(size) > in.Remaining())
        return in.Fail(field + " has " + std::to_string(size) + " elements, more than the state holds");
    // Every element is overwritten below, so it does not matter what a resize leaves in the array.
    if (size != a.GetSize()) a.ReSetSize(static_cast<int>(size));
    for (int i = a.GetFirstIndex(); i <= a.GetLastIndex(); ++i)
        if (!in.Whole(field + " element " + std::to_string(i - a.GetFirstIndex() + 1), a[i], low, high)) return false;
    return true;
}

// Its elements are its own indices in some order.
template <class Array>
bool Permutation(Input& in, const std::string& field, const Array& a)
{
    // The elements must already lie within the array's index range, because they are used as
    // positions in seen; ReadInts with those bounds has to come first. With as many places as
    // elements, no repeat also means that none is missing: 1, 3, 3 fails at the second 3, and 2
    // need not be looked for.
    const int first = a.GetFirstIndex();
    std::vector<char> seen(static_cast<std::size_t>(a.GetSize()), 0);
    for (int i = first; i <= a.GetLastIndex(); ++i) {
        char& s = seen[static_cast<std::size_t>(a[i] - first)];
        if (s) return in.Fail(field + " holds " + std::to_string(a[i]) + " twice: it is no permutation");
        s = 1;
    }
    return true;
}

// The genes, each once.
template <class Array>
bool Distinct(Input& in, const std::string& field, const Array& a, int genes)
{
    // Genes count from 1, so the extra place lets a gene number be the index itself. Values above
    // genes must have been refused before this call.
    std::vector<char> seen(static_cast<std::size_t>(genes) + 1, 0);
    for (int i = a.GetFirstIndex(); i <= a.GetLastIndex(); ++i) {
        char& s = seen[static_cast<std::size_t>(a[i])];
        if (s) return in.Fail(field + " holds gene " + std::to_string(a[i]) + " twice");
        s = 1;
    }
    return true;
}

// Writes the tuple as an array with its statistic behind it. ReadTuple takes it back in that
// order, but with its own size rule in place of that of ReadInts.
void WriteTuple(std::ostream& os, const CWTuple& t)
{
    WriteInts(os, t);
    os << ' ' << CWStateCodec::Double(t.statistic);
}

// A set of setSize positions (or the single placeholder of a slot never
// filled), each a gene of the data or a placeholder -size..-1.
bool ReadTuple(Input& in, const std::string& field, CWTuple& t, int setSize, int genes)
{
    long long first = 0, size = 0;
    // These bounds only enclose the two permitted sizes. For a set size of 3 they let 1..3
    // through, and the next check removes 2; for a set size of 0 they let 0 and 1 through.
    if (!in.Whole(field + "'s first index", first, 1, 1) ||
        !in.Whole(field + "'s size", size, std::min(1, setSize), std::max(1, setSize)))
        return false;
    if (size != 1 && size != setSize)
        return in.Fail(field + "'s size is " + std::to_string(size) + ", not the set size " + std::to_string(setSize));
    if (size != t.GetSize()) t.ReSetSize(static_cast<int>(size));
    for (int p = 1; p <= t.GetSize(); ++p) {
        const std::string position = field + " position " + std::to_string(p);
        // The lower bound follows the size just read, not the set size, so a slot with a single
        // position can hold -1 but not -2.
        if (!in.Whole(position, t[p], -size, genes)) return false;
        if (t[p] == 0) return in.Fail(position + " is 0, neither a gene nor a placeholder");
    }
    return in.Real(field + "'s statistic", t.statistic);
}

}  // namespace

// The decrement and the modulus are written although they are constants, because Read compares
// them with those of a fresh generator. The pending flag and value go along so that the stream
// resumes between the same two draws.
void CWStateCodec::Write(std::ostream& os, const CWRandomStream& stream)
{
    const CWRNG& g = stream.generator;
    os << "generator";
    for (const double x : g.u) os << ' ' << Double(x);
    os << ' ' << Double(g.c) << ' ' << Double(g.cd) << ' ' << Double(g.cm) << ' ' << g.i97 << ' ' << g.j97 << ' '
       << stream.pendingFlag << ' ' << Double(stream.pendingValue) << '\n';
}

bool CWStateCodec::Read(Input& in, CWRandomStream& stream)
{
    if (!in.Word("generator")) return false;
    // A fresh generator has the constants and the distance of the lags.
    const CWRNG fresh(12, 34, 56, 78);
    // Everything goes into a copy that replaces the stream only after the last check. A failed
    // read therefore leaves the caller's stream as it was.
    CWRandomStream read = stream;
    CWRNG& g = read.generator;
    for (std::size_t n = 0; n < g.u.size(); ++n) {
        const std::string field = "generator table entry " + std::to_string(n + 1);
        if (!in.Real(field, g.u[n])) return false;
        if (!OnGrid(g.u[n], 1.0))
            return in.Fail(field + " is " + Double(g.u[n]) + ", not a multiple of 1/16777216 in [0, 1)");
    }
    if (!in.Real("generator carry", g.c)) return false;
    if (!OnGrid(g.c, fresh.cm))
        return in.Fail("generator carry is " + Double(g.c) + ", not a multiple of 1/16777216 below the modulus");
    // Fixed compares with the value already in place, so the constants of the fresh generator are
    // put there first. Without this the expectation would be whatever the passed stream held.
    g.cd = fresh.cd;
    g.cm = fresh.cm;
    if (!Fixed(in, "generator decrement", g.cd, "the generator has") ||
        !Fixed(in, "generator modulus", g.cm, "the generator has") ||
        !in.Whole("generator first lag position", g.i97, 1, 97) ||
        !in.Whole("generator second lag position", g.j97, 1, 97))
        return false;
    // Adding 97 keeps the dividend positive for any two positions in 1..97, so the distance
    // survives the wrap round the table: positions 97 and 33 give 64, and so do 1 and 34.
    const int lag = (fresh.i97 - fresh.j97 + 97) % 97;
    if ((g.i97 - g.j97 + 97) % 97 != lag)
        return in.Fail("generator lag positions " + std::to_string(g.i97) + " and " + std::to_string(g.j97) +
                       " are not " + std::to_string(lag) + " apart");
    // The pending value has to be finite even when the flag is 0.
    if (!in.Whole("generator pending flag", read.pendingFlag, 0, 1) ||
        !in.Real("generator pending value", read.pendingValue))
        return false;
    if (!std::isfinite(read.pendingValue))
        return in.Fail("generator pending value is " + Double(read.pendingValue) + ", not a finite number");
    stream = read;
    return true;
}

// The two planted sizes come first, since they settle how many counters follow: 2 sets of 3 genes
// are followed by 2 set counters and 6 gene counters.
void CWStateCodec::Write(std::ostream& os, const CWSSimulation& e)
{
    os << "evaluation " << e.setCount << ' ' << e.setSize << ' ' << e.simulationCount << ' ' << e.allSetsRecovered
       << ' ' << e.allGenesRecovered << ' ' << Double(e.fdr1) << ' ' << Double(e.fdr2);
    for (int l = 1; l <= e.setCount; ++l) os << ' ' << e.setRecovered[l];
    for (int g = 1; g <= e.setCount * e.setSize; ++g) os << ' ' << e.geneRecovered[g];
    os << '\n';
}

bool CWStateCodec::Read(Input& in, CWSSimulation& e, long long simulations)
{
    const long long n = simulations;
    if (!in.Word("evaluation") || !Fixed(in, "summary: planted sets", e.setCount) ||
        !Fixed(in, "summary: planted set size", e.setSize) ||
        !in.Whole("summary: simulations", e.simulationCount, n, n) ||
        !in.Whole("summary: all sets recovered", e.allSetsRecovered, 0, n) ||
        !in.Whole("summary: all genes recovered", e.allGenesRecovered, 0, n) ||
        !in.Real("summary: first false discovery rate", e.fdr1) ||
        !in.Real("summary: second false discovery rate", e.fdr2))
        return false;
    // Both factors have just been matched against the object's own, so the loops below run to its
    // counts and not to counts taken from the text.
    const int planted = e.setCount * e.setSize;
    // Each rate is a mean of proportions: the first of proportions in [0, 1]
    // (with room for the rounding of the running mean), the second of
    // proportions of at least 0.
    if (!(e.fdr1 >= 0.0 && e.fdr1 <= 1.0 + 1e-9))
        return in.Fail("summary: first false discovery rate is " + Double(e.fdr1) + ", not in [0, 1]");
    // Both rate tests are negated ranges because a NaN fails every comparison and so is refused
    // here. With nothing planted, the second rate is not tested at all.
    if (planted > 0 && !(e.fdr2 >= 0.0 && std::isfinite(e.fdr2)))
        return in.Fail("summary: second false discovery rate is " + Double(e.fdr2) + ", not a number of at least 0");
    for (int l = 1; l <= e.setCount; ++l) {
        const std::string field = "summary: set " + std::to_string(l) + " recovered";
        if (!in.Whole(field, e.setRecovered[l], 0, n)) return false;
        // All sets recovered in a simulation means each one was.
        if (e.allSetsRecovered > e.setRecovered[l])
            return in.Fail(field + " is " + std::to_string(e.setRecovered[l]) + ", below all sets recovered (" +
                           std::to_string(e.allSetsRecovered) + ")");
    }
    // The body runs only when something is planted, so the division by the set size never meets a
    // zero. Genes are numbered set after set: with sets of 3, gene 4 gives (4 - 1) / 3 + 1 = 2 and
    // is held against set 2.
    for (int g = 1; g <= planted; ++g) {
        const std::string field = "summary: gene " + std::to_string(g) + " recovered";
        if (!in.Whole(field, e.geneRecovered[g], 0, n)) return false;
        // A recovered set lists its genes; all genes recovered means each one was.
        const int set = (g - 1) / e.setSize + 1;
        if (e.geneRecovered[g] < e.setRecovered[set] || e.geneRecovered[g] < e.allGenesRecovered)
            return in.Fail(field + " is " + std::to_string(e.geneRecovered[g]) + ", below set " + std::to_string(set) +
                           " recovered (" + std::to_string(e.setRecovered[set]) + ") or all genes recovered (" +
                           std::to_string(e.allGenesRecovered) + ")");
    }
    return true;
}

// Writes no keyword, no counts and no line end. The reader has to be told both counts, and the
// caller has to separate this score from what follows.
void CWStateCodec::Write(std::ostream& os, const CWSSimulation::Score& s)
{
    os << s.allSets << ' ' << s.allGenes << ' ' << Double(s.proportion1) << ' ' << Double(s.proportion2);
    for (const int v : s.sets) os << ' ' << v;
    for (const int v : s.genes) os << ' ' << v;
}

// Failure shows only as a false result, without a message, and may leave the score part read. The
// two counts must be those of the score that was written, or the tokens after it are taken as its
// own.
bool CWStateCodec::Read(std::istream& is, CWSSimulation::Score& s, int sets, int genes)
{
    if (!ReadWhole(is, s.allSets) || !ReadWhole(is, s.allGenes) || !ReadDouble(is, s.proportion1) ||
        !ReadDouble(is, s.proportion2))
        return false;
    // The vectors get their sizes from the caller and never from the text; a negative count is
    // taken as 0.
    s.sets.assign(sets > 0 ? sets : 0, 0);
    s.genes.assign(genes > 0 ? genes : 0, 0);
    for (int& v : s.sets)
        if (!ReadWhole(is, v)) return false;
    for (int& v : s.genes)
        if (!ReadWhole(is, v)) return false;
    return true;
}

void CWStateCodec::Write(std::ostream& os, const CWCrossValidation3& cv)
{
    os << "cv " << cv.K << ' ' << cv.samples << ' ' << cv.slidesA << ' ' << cv.slidesB << ' ' << cv.level << ' '
       << cv.frequency << ' ' << Double(cv.normAB) << ' ' << Double(cv.normAA) << ' ' << Double(cv.normBB);
    WriteInts(os, cv.slides);
    WriteInts(os, cv.countersA);
    WriteInts(os, cv.countersB);
    // The draws of A and B alternate, one pair for each f. Read names them from 1, so the pair at
    // index 0 is "draw 1" in a message.
    for (int f = 0; f < cv.K; ++f) {
        WriteInts(os, cv.selectionsA[f]);
        WriteInts(os, cv.selectionsB[f]);
    }
    os << '\n';
}

// The settings are those the parameters gave when the object was made (no
// step of a search changes them); the draws and the slide order are
// permutations of the slides of their group, the counters within it.
bool CWStateCodec::Read(Input& in, CWCrossValidation3& cv, const char* name)
{
    const std::string n = name;
    if (!in.Word("cv") || !Fixed(in, n + ": draws", cv.K) || !Fixed(in, n + ": draws used", cv.samples) ||
        !Fixed(in, n + ": slides drawn from A", cv.slidesA) || !Fixed(in, n + ": slides drawn from B", cv.slidesB) ||
        !Fixed(in, n + ": level", cv.level) || !Fixed(in, n + ": frequency", cv.frequency) ||
        !Fixed(in, n + ": normaliser AB", cv.normAB) || !Fixed(in, n + ": normaliser AA", cv.normAA) ||
        !Fixed(in, n + ": normaliser BB", cv.normBB))
        return false;
    // Keeps the size and index range the object already has. ReadInts must come first, since
    // Permutation uses the elements as indices and relies on their range.
    const auto order = [&](const std::string& field, CWRandomSelection& s) {
        const long long size = s.GetSize();
        return ReadInts(in, field, s, size, size, s.GetFirstIndex(), s.GetLastIndex()) && Permutation(in, field, s);
    };
    // Both counter arrays are held to the size of counters A, while each has its own upper bound.
    const long long K = cv.countersA.GetSize();
    if (!order(n + ": slide order", cv.slides) || !ReadInts(in, n + ": counters A", cv.countersA, K, K, 0, cv.A) ||
        !ReadInts(in, n + ": counters B", cv.countersB, K, K, 0, cv.B))
        return false;
    for (int f = 0; f < cv.K; ++f) {
        const std::string draw = n + ": draw " + std::to_string(f + 1);
        if (!order(draw + " of A", cv.selectionsA[f]) || !order(draw + " of B", cv.selectionsB[f])) return false;
    }
    // Called only after the slide order, the counters and all draws have been replaced. A read
    // that fails earlier returns without it.
    cv.Invalidate();
    return true;
}

// The gene count goes out first because Read bounds the removed and free counts, the entering
// position and the pool size by it.
void CWStateCodec::Write(std::ostream& os, const CWISJump& j)
{
    os << "jump " << j.geneCount << ' ' << j.setSize << ' ' << j.removedCount << ' ' << j.freeCount << ' '
       << j.leavingPosition << ' ' << j.enteringPosition << ' ' << Double(j.currentDistance) << ' '
       << Double(j.proposedDistance) << ' ' << j.jumpCount << ' ' << j.emergencyStop;
    WriteInts(os, j.genePool);
    WriteInts(os, j.proposedSet);
    WriteTuple(os, j.lotTuple);
    os << '\n';
}

// A stage-1 engine draws from every gene of the data, a stage-2 engine from
// the pool (whose genes the search checks it holds): in both the pool is
// genes of the data, each once, and the regions of set, free and removed
// genes lie within it.
bool CWStateCodec::Read(Input& in, CWISJump& j, const char* name, int genes, bool allGenes)
{
    const std::string n = name;
    long long count = 0;
    // With allGenes the lower bound equals the upper, so the count must be exactly genes;
    // otherwise any count from 0 up will do, and the caller compares it with the pool later.
    if (!in.Word("jump") || !in.Whole(n + ": genes", count, allGenes ? genes : 0, genes)) return false;
    j.geneCount = static_cast<int>(count);
    const int size = j.setSize;
    // Removed and free genes together cannot exceed the pool: with 100 genes of which 30 are
    // removed, at most 70 are free. The std::max calls keep the position ranges from being empty
    // for an empty set or pool.
    if (!Fixed(in, n + ": set size", j.setSize) || !in.Whole(n + ": removed genes", j.removedCount, 0, count) ||
        !in.Whole(n + ": free genes", j.freeCount, 0, count - j.removedCount) ||
        !in.Whole(n + ": leaving position", j.leavingPosition, 1, std::max(size, 1)) ||
        !in.Whole(n + ": entering position", j.enteringPosition, 1, std::max<long long>(count, 1)) ||
        !in.Real(n + ": current statistic", j.currentDistance) ||
        !in.Real(n + ": proposed statistic", j.proposedDistance) || !in.Whole(n + ": jumps", j.jumpCount, 0, INT_MAX) ||
        !in.Whole(n + ": emergency stop", j.emergencyStop, 0, 1))
        return false;
    if (!ReadInts(in, n + ": gene pool", j.genePool, count, count, 1, genes) ||
        !Distinct(in, n + ": gene pool", j.genePool, genes))
        return false;
    // The proposed set keeps the size the engine gave it. Its elements may be 0, which the current
    // set, read by ReadTuple, does not allow.
    const long long k = j.proposedSet.GetSize();
    return ReadInts(in, n + ": proposed set", j.proposedSet, k, k, 0, genes) &&
           ReadTuple(in, n + ": current set", j.lotTuple, size, genes);
}

void CWStateCodec::Write(std::ostream& os, const CWSimulatedAnnealing& a)
{
    os << "schedule";
    // The order of this list is the order of the reads in the matching Read. As all are 16 digits
    // alike, two swapped entries would mostly be read without complaint into the wrong fields.
    for (const double x : {a.acceptanceRate, a.temperature, a.increment, a.current, a.proposed, a.initialAcceptanceRate,
                           a.initialStd, a.meanFalseChange, a.previousMean, a.mean, a.variance, a.tolerance})
        os << ' ' << Double(x);
    os << ' ' << a.falseChangeCount << ' ' << a.trials << ' ' << a.convergenceEvents << '\n';
}

// The target acceptance rate and the tolerance are the parameters', the
// increment the one a permuted search sets; the rest is the run's own.
bool CWStateCodec::Read(Input& in, CWSimulatedAnnealing& a, const char* name, double increment)
{
    const std::string n = name;
    // Set before the reads because Fixed takes its expectation from the field. The schedule may
    // have been built with a different increment than the one a permuted search leaves.
    a.increment = increment;
    // The chain reads strictly from left to right and stops at the first failure, so nothing after
    // a bad field is consumed.
    return in.Word("schedule") && in.Real(n + ": acceptance rate", a.acceptanceRate) &&
           in.Real(n + ": temperature", a.temperature) && Fixed(in, n + ": increment", a.increment) &&
           in.Real(n + ": current statistic", a.current) && in.Real(n + ": proposed statistic", a.proposed) &&
           Fixed(in, n + ": initial acceptance rate", a.initialAcceptanceRate) &&
           in.Real(n + ": initial deviation", a.initialStd) && in.Real(n + ": mean worsening", a.meanFalseChange) &&
           in.Real(n + ": previous mean", a.previousMean) && in.Real(n + ": mean", a.mean) &&
           in.Real(n + ": variance", a.variance) && Fixed(in, n + ": tolerance", a.tolerance) &&
           in.Whole(n + ": worsening proposals", a.falseChangeCount, 0, INT_MAX) &&
           in.Whole(n + ": trials", a.trials, 0, INT_MAX) &&
           in.Whole(n + ": convergence events", a.convergenceEvents, 0, INT_MAX);
}

void CWStateCodec::Write(std::ostream& os, const CWTupleLot& lot)
{
    os << "lot " << lot.lotSize << ' ' << lot.tupleCount << ' ' << lot.currentPointer;
    // Writes every slot, not only the tupleCount sets held, so the text has the same number of
    // tuples however full the lot is. Slots count from 1 and the storage from 0.
    for (int s = 1; s <= lot.lotSize; ++s) WriteTuple(os, lot.tuples[s - 1]);
    os << '\n';
}

bool CWStateCodec::Read(Input& in, CWTupleLot& lot, const char* name, int setSize, int genes)
{
    const std::string n = name;
    // The slot count must match before the loop, which indexes tuples by it. The head slot may be
    // 1 even in a lot without slots, so that its range is not empty.
    if (!in.Word("lot") || !Fixed(in, n + ": slots", lot.lotSize) ||
        !in.Whole(n + ": sets held", lot.tupleCount, 0, lot.lotSize) ||
        !in.Whole(n + ": head slot", lot.currentPointer, 1, std::max(lot.lotSize, 1)))
        return false;
    for (int s = 1; s <= lot.lotSize; ++s)
        if (!ReadTuple(in, n + ": slot " + std::to_string(s), lot.tuples[s - 1], setSize, genes)) return false;
    return true;
}

// Writes the parts in the order in which Read checks them. The line of engine flags tells which
// engines follow; the loops have no flags, and Read goes by the loops its own search holds.
void CWStateCodec::Write(std::ostream& os, const CWBrantSearch& s)
{
    os << "search " << s.permutation << '\n';
    Write(os, *s.crossValidation1);
    Write(os, *s.crossValidation);
    // The engines and loops of the chosen methods, in a fixed order.
    os << "engines " << (s.jumpOD1 != nullptr) << ' ' << (s.jumpSA1 != nullptr) << ' ' << (s.jumpOD2 != nullptr) << ' '
       << (s.jumpSA2 != nullptr) << '\n';
    if (s.jumpOD1) Write(os, static_cast<const CWISJump&>(*s.jumpOD1));
    if (s.jumpSA1) {
        // An annealing engine is both a jump and a schedule, so a plain call would be ambiguous.
        // The casts choose the overload, and the two parts are written one after the other.
        Write(os, static_cast<const CWISJump&>(*s.jumpSA1));
        Write(os, static_cast<const CWSimulatedAnnealing&>(*s.jumpSA1));
    }
    if (s.jumpOD2) Write(os, static_cast<const CWISJump&>(*s.jumpOD2));
    if (s.jumpSA2) {
        Write(os, static_cast<const CWISJump&>(*s.jumpSA2));
        Write(os, static_cast<const CWSimulatedAnnealing&>(*s.jumpSA2));
    }
    // The comma makes both writes one statement under the if. Split into two statements without
    // braces, the "loop" line would be written even when there is no such loop.
    if (s.loopOD1)
        Write(os, static_cast<const CWTupleLot&>(*s.loopOD1)),
            os << "loop " << s.loopOD1->emergencyStopFlag << ' ' << s.loopOD1->searchesPerStart << '\n';
    if (s.loopSA1)
        Write(os, static_cast<const CWTupleLot&>(*s.loopSA1)),
            os << "loop " << s.loopSA1->emergencyStopFlag << ' ' << s.loopSA1->transitions << '\n';
    if (s.loopOD2)
        Write(os, static_cast<const CWTupleLot&>(*s.loopOD2)),
            os << "loop " << s.loopOD2->emergencyStopFlag << ' ' << s.loopOD2->searchesPerStart << '\n';
    if (s.loopSA2)
        Write(os, static_cast<const CWTupleLot&>(*s.loopSA2)),
            os << "loop " << s.loopSA2->emergencyStopFlag << ' ' << s.loopSA2->transitions << '\n';
    os << "pool";
    WriteInts(os, s.combinedGenes);
    os << '\n'
       << "tested " << s.testedSets.GetVectors() << ' ' << s.testedSets.GetVectorLength() << ' '
       << s.testedSets.permutations;
    // Each tested set takes its members, then its statistic and count, which makes the set length
    // plus 2 numbers. Read uses that figure to judge whether the text can hold them all.
    for (int k = 1; k <= s.testedSets.GetVectors(); ++k) {
        for (int j = 1; j <= s.testedSets.GetVectorLength(); ++j) os << ' ' << s.testedSets(k, j);
        os << ' ' << Double(s.testedSets.statistics[k]) << ' ' << s.testedSets.counts[k];
    }
    os << '\n';
}

bool CWStateCodec::Read(Input& in, CWBrantSearch& s, long long committed)
{
    const CWBrantUserI& p = s.parameters;
    const int genes = s.genes;
    const int setSize = p.set_size;
    if (!in.Word("search") || !in.Whole("search: permutation", s.permutation, committed, committed)) return false;
    if (!Read(in, *s.crossValidation1, "stage-1 cross-validation") ||
        !Read(in, *s.crossValidation, "stage-2 cross-validation"))
        return false;
    // The bounds are the presence of each engine as 0 or 1, so the flags must agree with the
    // search being read into. From here on its pointers decide what is read.
    int od1 = 0, sa1 = 0, od2 = 0, sa2 = 0;
    if (!in.Word("engines") || !in.Whole("engines: stage-1 descent", od1, s.jumpOD1 != nullptr, s.jumpOD1 != nullptr) ||
        !in.Whole("engines: stage-1 annealing", sa1, s.jumpSA1 != nullptr, s.jumpSA1 != nullptr) ||
        !in.Whole("engines: stage-2 descent", od2, s.jumpOD2 != nullptr, s.jumpOD2 != nullptr) ||
        !in.Whole("engines: stage-2 annealing", sa2, s.jumpSA2 != nullptr, s.jumpSA2 != nullptr))
        return false;
    // The increment of an annealing schedule after a permuted search.
    const double permutedIncrement =
        CWSimulatedAnnealing(p.stage1_increment * p.permutation_increment, 0.0, 0.0).GetIncrement();
    if (s.jumpOD1 && !Read(in, static_cast<CWISJump&>(*s.jumpOD1), "stage-1 descent engine", genes, true)) return false;
    // Both annealing schedules are held to the same increment, which comes from the stage-1
    // increment times the permutation increment, also for stage 2.
    if (s.jumpSA1 &&
        (!Read(in, static_cast<CWISJump&>(*s.jumpSA1), "stage-1 annealing engine", genes, true) ||
         !Read(in, static_cast<CWSimulatedAnnealing&>(*s.jumpSA1), "stage-1 annealing schedule", permutedIncrement)))
        return false;
    if (s.jumpOD2 && !Read(in, static_cast<CWISJump&>(*s.jumpOD2), "stage-2 descent engine", genes, false))
        return false;
    if (s.jumpSA2 &&
        (!Read(in, static_cast<CWISJump&>(*s.jumpSA2), "stage-2 annealing engine", genes, false) ||
         !Read(in, static_cast<CWSimulatedAnnealing&>(*s.jumpSA2), "stage-2 annealing schedule", permutedIncrement)))
        return false;
    // A loop's stop flag and its proposals per run: those the parameters
    // give, for the stage-2 annealing loop those of a permuted search on the
    // pool (checked once the pool is read).
    const auto loop = [&](CWTupleLot& lot, const char* name, int& stop, int& count, bool fixed) {
        // The stop flag and count passed in are fields of the same loop as the lot. When fixed is
        // true the count already in place is the expectation; otherwise any int is stored and has
        // to be checked later.
        const std::string n = name;
        return Read(in, lot, name, setSize, genes) && in.Word("loop") && in.Whole(n + ": emergency stop", stop, 0, 1) &&
               (fixed ? Fixed(in, n + ": proposals per run", count)
                      : in.Whole(n + ": proposals per stage", count, INT_MIN, INT_MAX));
    };
    if (s.loopOD1 &&
        !loop(*s.loopOD1, "stage-1 descent loop", s.loopOD1->emergencyStopFlag, s.loopOD1->searchesPerStart, true))
        return false;
    if (s.loopSA1 &&
        !loop(*s.loopSA1, "stage-1 annealing loop", s.loopSA1->emergencyStopFlag, s.loopSA1->transitions, true))
        return false;
    if (s.loopOD2 &&
        !loop(*s.loopOD2, "stage-2 descent loop", s.loopOD2->emergencyStopFlag, s.loopOD2->searchesPerStart, true))
        return false;
    // The only loop read with fixed false, since its count depends on the pool, which comes later
    // in the text.
    if (s.loopSA2 &&
        !loop(*s.loopSA2, "stage-2 annealing loop", s.loopSA2->emergencyStopFlag, s.loopSA2->transitions, false))
        return false;

    // The pool: genes of the data, ascending, at most a set per subsample.
    const long long most =
        std::min<long long>(genes, static_cast<long long>(std::max(p.subsamples, 0)) * std::max(setSize, 0));
    // With 10 subsamples and sets of 5 the pool holds at most 50 genes, or all the genes if there
    // are fewer. The product is formed in long long so that large parameters do not overflow an
    // int.
    if (!in.Word("pool") || !ReadInts(in, "stage-2 pool", s.combinedGenes, 0, most, 1, genes)) return false;
    // Strictly ascending order rules out duplicates and is what the binary search below depends
    // on.
    for (int g = 2; g <= s.combinedGenes.GetSize(); ++g)
        if (s.combinedGenes[g] <= s.combinedGenes[g - 1])
            return in.Fail("stage-2 pool is not ascending at element " + std::to_string(g));
    // The stage-2 engine's genes are the pool's, in its own order.
    CWISJump& stage2 = s.jumpOD2 ? static_cast<CWISJump&>(*s.jumpOD2) : static_cast<CWISJump&>(*s.jumpSA2);
    // Equal sizes and membership of each gene are enough to show that both hold the same genes,
    // because the engine's pool was already found to have no repeats. The search must have at
    // least one of the two stage-2 engines.
    const int pooled = s.combinedGenes.GetSize();
    bool samePool = stage2.geneCount == pooled;
    for (int g = 1; samePool && g <= pooled; ++g)
        samePool = std::binary_search(s.combinedGenes.Data(), s.combinedGenes.Data() + pooled, stage2.genePool[g]);
    if (!samePool) return in.Fail("stage-2 engine: its genes are not those of the stage-2 pool");
    if (s.loopSA2) {
        int expected = 0;
        // An exception of this kind becomes an ordinary reading error, so the caller sees a false
        // result and a message, as for other bad text.
        try {
            expected = s.GetTransitions_SA2(1);
        } catch (const CWException&) {
            return in.Fail("stage-2 pool: a permuted search cannot run on it");
        }
        if (s.loopSA2->transitions != expected)
            return in.Fail("stage-2 annealing loop: proposals per stage is " + std::to_string(s.loopSA2->transitions) +
                           ", where the pool gives " + std::to_string(expected));
    }

    // The tested sets of the search on the data as labelled, with the counts
    // of `committed` permutations.
    const long long sets = std::max(p.sets, 0);
    long long count = 0, length = 0;
    int permutations = 0;
    if (!in.Word("tested") || !in.Whole("tested sets: sets", count, sets, sets) ||
        !in.Whole("tested sets: set size", length, setSize, setSize) ||
        !in.Whole("tested sets: permutations", permutations, committed, committed))
        return false;
    // Checked before the resize: 20 sets of 3 need 20 * (3 + 2) = 100 numbers and so at least 100
    // bytes of text.
    if (static_cast<unsigned long long>(sets * (length + 2)) > in.Remaining())
        return in.Fail("tested sets: more numbers than the state holds");
    s.testedSets.ReSetSetsSetSize(static_cast<int>(sets), setSize);
    s.testedSets.permutations = permutations;
    for (int k = 1; k <= sets; ++k) {
        const std::string set = "tested set " + std::to_string(k);
        // Placeholders may go down to minus the set size, as in a full tuple. The range includes
        // 0, which the next check then refuses.
        for (int j = 1; j <= setSize; ++j) {
            const std::string position = set + " position " + std::to_string(j);
            if (!in.Whole(position, s.testedSets(k, j), -setSize, genes)) return false;
            if (s.testedSets(k, j) == 0) return in.Fail(position + " is 0, neither a gene nor a placeholder");
        }
        // A count cannot exceed the permutations done: after 200 of them it lies in 0..200.
        if (!in.Real(set + ": statistic", s.testedSets.statistics[k]) ||
            !in.Whole(set + ": count", s.testedSets.counts[k], 0, committed))
            return false;
    }
    // Text after the last set is not looked at here; a caller that expects none has to ask AtEnd.
    return true;
}
