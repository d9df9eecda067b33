/*
 * Turns task results, failures, parameters and tested sets into one flat string of bytes and back.
 * Fields carry no names, so a reader finds them by order alone: a writing function and its reading
 * counterpart have to change together, field by field. CWWireWriter appends to its own string,
 * while CWWireReader moves a position through a string it merely refers to, which must outlive it.
 * The Encode and Decode functions build and take apart whole messages with these pieces. A damaged
 * message throws, whereas a failure carried inside a message is returned as a value.
 */
#include "parallel/WTaskWire.h"

#include <bit>
#include <stdexcept>

#include "support/WException.h"
#include "support/WNotStartedException.h"
#include "support/WOutput.h"

namespace {

// These numbers travel in the message, so sender and receiver must agree on them. Renumbering one
// changes the format.
enum FailureKind : long long { kNone = 0, kNotStarted = 1, kException = 2, kFatalStop = 3, kStandard = 4 };

// Sizes and counts beyond these are a damaged message, not an allocation.
constexpr long long kMaxCount = 100000000;

// Reads a number that will size something or bound a loop. The upper limit of 100000000 also fits
// an int, so callers can narrow the result without losing anything.
long long Count(CWWireReader& in)
{
    const long long n = in.Int();
    if (n < 0 || n > kMaxCount) throw std::runtime_error("a task message holds a count out of range");
    return n;
}

}  // namespace

void CWWireWriter::Int(long long value)
{
    // Shifting the unsigned form is well defined for negative numbers too: -1 becomes eight bytes
    // of 0xff, and Int() of the reader turns them back into -1.
    const auto word = static_cast<std::uint64_t>(value);
    for (int b = 0; b < 8; ++b) bytes.push_back(static_cast<char>((word >> (8 * b)) & 0xff));
}

void CWWireWriter::Double(double value) { Int(static_cast<long long>(std::bit_cast<std::uint64_t>(value))); }

void CWWireWriter::Text(const std::string& text)
{
    Int(static_cast<long long>(text.size()));
    bytes += text;
}

std::uint64_t CWWireReader::Word()
{
    // `at` never passes the end of the string, so this subtraction cannot wrap around.
    if (bytes.size() - at < 8) throw std::runtime_error("a task message ends early");
    std::uint64_t word = 0;
    // The step through unsigned char matters where char is signed: a byte of 0xff would otherwise
    // widen to a word of all ones and overwrite the higher bytes.
    for (int b = 0; b < 8; ++b)
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + b])) << (8 * b);
    at += 8;
    return word;
}

long long CWWireReader::Int() { return static_cast<long long>(Word()); }

double CWWireReader::Double() { return std::bit_cast<double>(Word()); }

std::string CWWireReader::Text()
{
    const std::uint64_t n = Word();
    // Compared with what remains rather than as at + n, because a damaged length near the top of
    // 64 bits would make that sum wrap and pass the check.
    if (n > bytes.size() - at) throw std::runtime_error("a task message ends early");
    std::string text = bytes.substr(at, n);
    at += n;
    return text;
}

void WriteFailure(CWWireWriter& out, const std::exception_ptr& failure)
{
    if (!failure) {
        out.Int(kNone);
        return;
    }
    // Rethrowing is how the type behind an exception_ptr is found. Handlers are tried from top to
    // bottom, so the specific types stand before std::exception to keep their own kind.
    try {
        std::rethrow_exception(failure);
    } catch (const CWNotStartedException& e) {
        out.Int(kNotStarted);
        out.Text(e.GetMessage());
    } catch (const CWException& e) {
        out.Int(kException);
        out.Text(e.GetMessage());
    } catch (const CWFatalStop& stop) {
        out.Int(kFatalStop);
        out.Int(stop.status);
        out.Text(stop.message);
    } catch (const std::exception& e) {
        out.Int(kStandard);
        out.Text(e.what());
    } catch (...) {
        out.Int(kStandard);
        out.Text("a task failed with an exception of an unknown type");
    }
}

std::exception_ptr ReadFailure(CWWireReader& in)
{
    // An unknown kind throws from here instead of being returned, which keeps a damaged message
    // apart from a failure the task itself reported.
    switch (in.Int()) {
    case kNone:
        return nullptr;
    case kNotStarted:
        return std::make_exception_ptr(CWNotStartedException(in.Text().c_str()));
    case kException:
        return std::make_exception_ptr(CWException(in.Text().c_str()));
    case kFatalStop: {
        // Read into a local first: the status precedes the text in the message, and C++ does not
        // fix the order in which function arguments are evaluated.
        const int status = static_cast<int>(in.Int());
        return std::make_exception_ptr(CWFatalStop(in.Text(), status));
    }
    case kStandard:
        return std::make_exception_ptr(std::runtime_error(in.Text()));
    default:
        throw std::runtime_error("a task message holds an unknown kind of failure");
    }
}

void WriteTestedSets(CWWireWriter& out, const CWPTestedSets& sets)
{
    const int S = sets.GetVectors();
    const int L = sets.GetVectorLength();
    out.Int(S);
    out.Int(L);
    // Sets and positions count from 1. With S = 2 and L = 3 the message holds 2 sizes, 2 * (3 + 1
    // + 1) words for the sets and the permutation count: 13 words, 104 bytes.
    for (int k = 1; k <= S; ++k) {
        for (int j = 1; j <= L; ++j) out.Int(sets(k, j));
        out.Double(sets.GetStatisticAt(k));
        out.Int(sets.GetCountsAt(k));
    }
    out.Int(sets.GetPermutations());
}

std::unique_ptr<CWPTestedSets> ReadTestedSets(CWWireReader& in)
{
    const long long S = Count(in);
    const long long L = Count(in);
    auto sets = std::make_unique<CWPTestedSets>(static_cast<int>(S), static_cast<int>(L));
    for (int k = 1; k <= S; ++k) {
        for (int j = 1; j <= L; ++j) (*sets)(k, j) = static_cast<int>(in.Int());
        sets->GetStatisticAt(k) = in.Double();
        sets->GetCountsAt(k) = static_cast<int>(in.Int());
    }
    sets->SetPermutations(static_cast<int>(Count(in)));
    return sets;
}

void WriteParameters(CWWireWriter& out, const CWBrantUserI& p)
{
    // ForEachValue hands out non-const references, so it runs on a copy of the const record.
    CWBrantUserI values(p);
    values.ForEachValue([&out](int& v) { out.Int(v); }, [&out](double& v) { out.Double(v); });
    // The increments vary in number, so they go separately from ForEachValue, after their count.
    const CWVector<double>& increments = p.stage2_increments;
    out.Int(increments.GetSize());
    for (int i = increments.GetFirstIndex(); i <= increments.GetLastIndex(); ++i) out.Double(increments[i]);
}

CWBrantUserI ReadParameters(CWWireReader& in)
{
    CWBrantUserI p;
    // The same ForEachValue drives writing and reading, so the order of the fields is defined in
    // one place.
    p.ForEachValue([&in](int& v) { v = static_cast<int>(in.Int()); }, [&in](double& v) { v = in.Double(); });
    const long long n = Count(in);
    // The vector needs its size before the elements are assigned, from index 1 on.
    p.stage2_increments.ReSetSize(static_cast<int>(n));
    for (int i = 1; i <= n; ++i) p.stage2_increments[i] = in.Double();
    return p;
}

void WriteSimulationParameters(CWWireWriter& out, const CWSimulationUserI& s)
{
    CWSimulationUserI values(s);
    values.ForEachValue([&out](int& v) { out.Int(v); }, [&out](double& v) { out.Double(v); });
}

CWSimulationUserI ReadSimulationParameters(CWWireReader& in)
{
    CWSimulationUserI s;
    s.ForEachValue([&in](int& v) { v = static_cast<int>(in.Int()); }, [&in](double& v) { v = in.Double(); });
    return s;
}

std::string EncodeResult(const CWPerTaskAnalysis::Result& result)
{
    CWWireWriter out;
    out.Text(result.lines);
    out.Double(result.outcome);
    WriteFailure(out, result.failure);
    out.Int(result.poolShort ? 1 : 0);
    out.Int(result.reportsLeftOut);
    return out.Bytes();
}

CWPerTaskAnalysis::Result DecodeAnalysisResult(const std::string& bytes)
{
    CWWireReader in(bytes);
    CWPerTaskAnalysis::Result result;
    result.lines = in.Text();
    result.outcome = in.Double();
    result.failure = ReadFailure(in);
    result.poolShort = in.Int() != 0;
    result.reportsLeftOut = in.Int();
    // Bytes left over mean that the message had another shape than the one just read, even though
    // each field could be read.
    if (!in.AtEnd()) throw std::runtime_error("a task message holds more than a result");
    return result;
}

std::string EncodeResult(const CWPerTaskStudy::Result& result)
{
    CWWireWriter out;
    out.Text(result.lines);
    WriteFailure(out, result.failure);
    out.Text(result.data);
    out.Int(static_cast<long long>(result.reports.size()));
    for (const auto& [name, content] : result.reports) {
        out.Text(name);
        out.Text(content);
    }
    // The sets may be absent, so a flag goes first; without it the reader could not tell whether
    // the next word is S or reportsLeftOut.reports.
    out.Int(result.tested ? 1 : 0);
    if (result.tested) WriteTestedSets(out, *result.tested);
    out.Int(result.reportsLeftOut.reports);
    out.Int(result.reportsLeftOut.searches);
    return out.Bytes();
}

CWPerTaskStudy::Result DecodeStudyResult(const std::string& bytes)
{
    CWWireReader in(bytes);
    CWPerTaskStudy::Result result;
    result.lines = in.Text();
    result.failure = ReadFailure(in);
    result.data = in.Text();
    const long long reports = Count(in);
    for (long long r = 0; r < reports; ++r) {
        // Name and content are read in two statements because the order of two reads within one
        // argument list would be unspecified, and they could change places.
        std::string name = in.Text();
        std::string content = in.Text();
        result.reports.emplace_back(std::move(name), std::move(content));
    }
    if (in.Int() != 0) result.tested = ReadTestedSets(in);
    result.reportsLeftOut.reports = in.Int();
    result.reportsLeftOut.searches = in.Int();
    if (!in.AtEnd()) throw std::runtime_error("a task message holds more than a result");
    return result;
}
