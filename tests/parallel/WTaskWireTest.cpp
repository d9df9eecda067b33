/*
 * Checks that what one side encodes for a task, the other side decodes unchanged: results of
 * analyses and studies, the failures they carry, and the parameters of a run. Each test builds a
 * value, writes it to bytes, reads it back and compares, with doubles compared by their bits where
 * the exact value matters. Tests that use a reader directly also ask that it stands at the end, so
 * that writer and reader agree on the length. The last test gives the decoder damaged bytes and
 * expects an exception.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "parallel/WTaskWire.h"
#include "support/WException.h"
#include "support/WNotStartedException.h"
#include "support/WOutput.h"
#include "testsupport/InputFiles.h"

namespace {

// Comparing with == would take -0.0 for 0.0 and would find a NaN unequal to itself; the bits tell
// the first pair apart and match the second.
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

template <class T>
std::string Printed(const T& value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

// The failure is only carried here, not raised, so a caller rethrows what comes back to see its
// type. A reader that stopped early or left bytes over would put whatever follows a failure in a
// message out of step, hence the check of the end.
std::exception_ptr RoundTrip(const std::exception_ptr& failure)
{
    CWWireWriter out;
    WriteFailure(out, failure);
    CWWireReader in(out.Bytes());
    std::exception_ptr back = ReadFailure(in);
    EXPECT_TRUE(in.AtEnd());
    return back;
}

// Three sets of two genes, indexed from 1 while the arrays start at 0. The five outcomes fall on
// different sides of the statistics: 0.5 is above all three, 0.31 lies between 0.1 + 0.2 and 1/3,
// and -200 is below even -100. Each outcome is one call of IncreaseCounts, which is why the study
// test expects 5 permutations.
CWPTestedSets SampleSets()
{
    CWPTestedSets sets(3, 2);
    const int genes[3][2] = {{4, 9}, {17, 2}, {-2, -1}};
    const double statistics[3] = {0.1 + 0.2, 1.0 / 3.0, -100.0};
    for (int k = 1; k <= 3; ++k) {
        for (int j = 1; j <= 2; ++j) sets(k, j) = genes[k - 1][j - 1];
        sets.GetStatisticAt(k) = statistics[k - 1];
    }
    for (double outcome : {0.25, 0.5, 0.31, -200.0, 0.4}) sets.IncreaseCounts(outcome);
    return sets;
}

}  // namespace

TEST(TaskWire, AnAnalysisResultArrivesWithItsExactBitsAndBytes)
{
    // Values that a passage through decimal text could change: a sum that is not exactly 0.3, a
    // negative zero, the smallest subnormal, an infinity, and a NaN with its own payload bits.
    for (double outcome : {0.1 + 0.2, -0.0, 5e-324, std::numeric_limits<double>::infinity(),
                           std::bit_cast<double>(std::uint64_t{0x7ff8dead0000beefULL})}) {
        CWPerTaskAnalysis::Result result;
        // The zero byte is added as a string of length 1, since a literal converted from a char
        // pointer would end there. Text handled as a C string would lose the last words, and line
        // ending conversion would change the \r\n.
        result.lines = std::string("   line\r\n") + std::string(1, '\0') + "with a zero\n";
        result.outcome = outcome;
        // True for the infinity alone, as a comparison with NaN is false; so both values of the
        // flag, and both a zero and a large count, make the trip.
        result.poolShort = outcome > 0.5;
        result.reportsLeftOut = outcome > 0.5 ? 3999990 : 0;
        const CWPerTaskAnalysis::Result back = DecodeAnalysisResult(EncodeResult(result));
        EXPECT_EQ(back.lines, result.lines);
        EXPECT_EQ(Bits(back.outcome), Bits(outcome));
        EXPECT_EQ(back.poolShort, result.poolShort);
        EXPECT_EQ(back.reportsLeftOut, result.reportsLeftOut);
        EXPECT_FALSE(back.failure);
    }
}

TEST(TaskWire, AFailureIsRaisedAgainAsItsKindWithItsText)
{
    try {
        // The type matters as well as the text: if it came back as a plain CWException, the
        // handler below would not match and the exception would leave the test.
        std::rethrow_exception(RoundTrip(std::make_exception_ptr(CWNotStartedException("CWODJump::Start::few"))));
        FAIL() << "nothing raised";
    } catch (const CWNotStartedException& e) {
        EXPECT_EQ(Printed(e), Printed(CWNotStartedException("CWODJump::Start::few")));
    }
    try {
        // The handler for the derived type stands first, because the one for CWException would
        // catch both and hide a change of kind.
        std::rethrow_exception(RoundTrip(std::make_exception_ptr(CWException("CWArray::Negative size!"))));
        FAIL() << "nothing raised";
    } catch (const CWNotStartedException&) {
        FAIL() << "raised as the derived kind";
    } catch (const CWException& e) {
        EXPECT_EQ(e.GetMessage(), "CWArray::Negative size!");
    }
    try {
        std::rethrow_exception(RoundTrip(std::make_exception_ptr(CWFatalStop("orvex: t.marr: refused", 7))));
        FAIL() << "nothing raised";
    } catch (const CWFatalStop& stop) {
        EXPECT_EQ(stop.status, 7);
        EXPECT_EQ(stop.message, "orvex: t.marr: refused");
        EXPECT_STREQ(stop.what(), "orvex: t.marr: refused");
    }
    try {
        // Only the text of what() is compared, so the test does not fix the type in which a
        // bad_alloc comes back.
        std::rethrow_exception(RoundTrip(std::make_exception_ptr(std::bad_alloc())));
        FAIL() << "nothing raised";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), std::bad_alloc().what());
    }
    try {
        // An int has no what() to carry over, so it arrives as a runtime_error whose text says
        // that the failure was unknown.
        std::rethrow_exception(RoundTrip(std::make_exception_ptr(42)));
        FAIL() << "nothing raised";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("unknown"), std::string::npos);
    }
    // No failure is a case of its own: a null pointer comes back null, which lets a result without
    // a failure be told from a failed one.
    EXPECT_FALSE(RoundTrip(nullptr));
}

TEST(TaskWire, AStudyResultKeepsItsFilesInOrderAndItsTestedSets)
{
    CWPerTaskStudy::Result result;
    result.lines = "Simulation lines\n";
    result.data = "3  1  1\n 1.0 2.0\n";
    // The names are not in alphabetical order and one text is empty, so a decoder that sorted the
    // files or dropped empty ones would fail the comparison.
    result.reports = {{"s_Original.txt", "first"}, {"s_permutation.txt", ""}, {"a_Original.txt", "third"}};
    result.tested = std::make_unique<CWPTestedSets>(SampleSets());
    result.reportsLeftOut = {1999995, 2};
    const CWPerTaskStudy::Result back = DecodeStudyResult(EncodeResult(result));
    EXPECT_EQ(back.reportsLeftOut.reports, 1999995);
    EXPECT_EQ(back.reportsLeftOut.searches, 2);
    EXPECT_EQ(back.lines, result.lines);
    EXPECT_EQ(back.data, result.data);
    EXPECT_EQ(back.reports, result.reports);
    EXPECT_FALSE(back.failure);
    ASSERT_TRUE(back.tested);
    const CWPTestedSets& t = *back.tested;
    ASSERT_EQ(t.GetVectors(), 3);
    ASSERT_EQ(t.GetVectorLength(), 2);
    EXPECT_EQ(t.GetPermutations(), 5);
    for (int k = 1; k <= 3; ++k) {
        for (int j = 1; j <= 2; ++j) EXPECT_EQ(t(k, j), (*result.tested)(k, j));
        EXPECT_EQ(Bits(t.GetStatisticAt(k)), Bits(result.tested->GetStatisticAt(k)));
        EXPECT_EQ(t.GetCountsAt(k), result.tested->GetCountsAt(k));
    }
    EXPECT_EQ(Printed(t), Printed(*result.tested));

    // A failed simulation has no tested sets, but its data set and lines.
    CWPerTaskStudy::Result failed;
    failed.lines = "Fatal\n";
    failed.data = "data";
    failed.failure = std::make_exception_ptr(CWFatalStop("orvex: t.marr: refused", 1));
    // The tested sets were never assigned, so the null pointer itself has to survive beside the
    // failure.
    const CWPerTaskStudy::Result failedBack = DecodeStudyResult(EncodeResult(failed));
    EXPECT_FALSE(failedBack.tested);
    EXPECT_EQ(failedBack.data, "data");
    EXPECT_TRUE(failedBack.failure);
}

TEST(TaskWire, TheParametersArriveAsTheyWereRead)
{
    testsupport::SearchFile file;
    file.sets = 4;
    // Four increments to match the four sets; the count and the list must agree, which is also why
    // the change below leaves the count alone.
    file.increments = {0.1 + 0.2, 0.7, 1e-300, 0.9};
    file.exponent = 1.0 / 3.0;
    std::istringstream text(file.Text());
    CWBrantUserI read;
    text >> read;
    // Every value away from its default (the count of sets stays with the increments).
    read.ForEachValue([&read](int& v) { v = &v == &read.sets ? v : v + 3; }, [](double& v) { v = v * 1.5 + 0.1; });
    // Set after ForEachValue, which would otherwise shift it to -2. A negative seed shows that the
    // sign is kept.
    read.seed3 = -5;
    read.stage1_tolerance = 0.1 + 0.7;
    CWWireWriter out;
    WriteParameters(out, read);
    CWWireReader in(out.Bytes());
    const CWBrantUserI back = ReadParameters(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(Printed(back), Printed(read));
    // Equal printed text does not prove equal doubles, as printing may round; the bits do.
    EXPECT_EQ(Bits(back.exponent), Bits(read.exponent));
    EXPECT_EQ(Bits(back.stage1_tolerance), Bits(read.stage1_tolerance));
    ASSERT_EQ(back.stage2_increments.GetSize(), 4);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(Bits(back.stage2_increments[i]), Bits(read.stage2_increments[i]));
    EXPECT_EQ(back.seed3, -5);
    // Takes its parameters by value because ForEachValue hands out references that can be changed.
    // Putting integers and doubles into one list of bits compares every visited value in order, so
    // two exchanged fields with different values would show.
    auto values = [](CWBrantUserI p) {
        std::vector<std::uint64_t> bits;
        p.ForEachValue([&bits](int& v) { bits.push_back(static_cast<std::uint64_t>(v)); },
                       [&bits](double& v) { bits.push_back(Bits(v)); });
        return bits;
    };
    EXPECT_EQ(values(back), values(read));

    std::istringstream simText(testsupport::SimulationParameters(7, 30, 2, 3));
    CWSimulationUserI study;
    simText >> study;
    // The count of simulations is recognised by its address and stays at the 7 given above, as the
    // last check expects.
    study.ForEachValue([&study](int& v) { v = &v == &study.simulations ? v : v + 3; },
                       [](double& v) { v = v * 1.5 + 0.1; });
    study.corr_trt = 0.1 + 0.2;
    CWWireWriter simOut;
    WriteSimulationParameters(simOut, study);
    CWWireReader simIn(simOut.Bytes());
    const CWSimulationUserI studyBack = ReadSimulationParameters(simIn);
    EXPECT_TRUE(simIn.AtEnd());
    EXPECT_EQ(Printed(studyBack), Printed(study));
    EXPECT_EQ(Bits(studyBack.corr_trt), Bits(study.corr_trt));
    EXPECT_EQ(studyBack.simulations, 7);
}

TEST(TaskWire, ADamagedMessageIsRefused)
{
    CWPerTaskAnalysis::Result result;
    result.lines = "some lines";
    const std::string bytes = EncodeResult(result);
    // Nothing at all, a cut near the start, and all but the last byte: even one missing byte must
    // be noticed.
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, bytes.size() - 1})
        EXPECT_THROW(DecodeAnalysisResult(bytes.substr(0, cut)), std::runtime_error) << cut;
    // Bytes left over are refused too, not ignored.
    EXPECT_THROW(DecodeAnalysisResult(bytes + "x"), std::runtime_error);
    // A text longer than the message.
    CWWireWriter out;
    // Announces 2^40 bytes with none following. Failing to allocate them would not pass the test,
    // since bad_alloc is no runtime_error.
    out.Int(1LL << 40);
    EXPECT_THROW(DecodeAnalysisResult(out.Bytes()), std::runtime_error);
}
