#include "parallel/WStateCodec.h"

#include "engine/WODJumpLoop.h"
#include "engine/WSAJumpLoop.h"
#include "search/WBrantSearch.h"
#include "stats/WCrossValidation3.h"

#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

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

bool Expect(std::istream& is, const char* word)
{
    std::string token;
    return (is >> token) && token == word;
}

}  // namespace

std::string CWStateCodec::Double(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    static const char hex[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int k = 15; k >= 0; --k, bits >>= 4) text[k] = hex[bits & 0xf];
    return text;
}

bool CWStateCodec::Double(const std::string& text, double& value)
{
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

void CWStateCodec::Write(std::ostream& os, const CWRandomStream& stream)
{
    const CWRNG& g = stream.generator;
    os << "generator";
    for (const double x : g.u) os << ' ' << Double(x);
    os << ' ' << Double(g.c) << ' ' << Double(g.cd) << ' ' << Double(g.cm) << ' ' << g.i97 << ' ' << g.j97 << ' '
       << stream.pendingFlag << ' ' << Double(stream.pendingValue) << '\n';
}

bool CWStateCodec::Read(std::istream& is, CWRandomStream& stream)
{
    if (!Expect(is, "generator")) return false;
    CWRNG& g = stream.generator;
    for (double& x : g.u)
        if (!ReadDouble(is, x)) return false;
    return ReadDouble(is, g.c) && ReadDouble(is, g.cd) && ReadDouble(is, g.cm) && ReadWhole(is, g.i97) &&
           ReadWhole(is, g.j97) && g.i97 >= 1 && g.i97 <= 97 && g.j97 >= 1 && g.j97 <= 97 &&
           ReadWhole(is, stream.pendingFlag) && ReadDouble(is, stream.pendingValue);
}

void CWStateCodec::Write(std::ostream& os, const CWSSimulation& e)
{
    os << "evaluation " << e.setCount << ' ' << e.setSize << ' ' << e.simulationCount << ' ' << e.allSetsRecovered
       << ' ' << e.allGenesRecovered << ' ' << Double(e.fdr1) << ' ' << Double(e.fdr2);
    for (int l = 1; l <= e.setCount; ++l) os << ' ' << e.setRecovered[l];
    for (int g = 1; g <= e.setCount * e.setSize; ++g) os << ' ' << e.geneRecovered[g];
    os << '\n';
}

bool CWStateCodec::Read(std::istream& is, CWSSimulation& e)
{
    int sets = 0, size = 0;
    if (!Expect(is, "evaluation") || !ReadWhole(is, sets) || !ReadWhole(is, size)) return false;
    if (sets != e.setCount || size != e.setSize) return false;
    if (!ReadWhole(is, e.simulationCount) || !ReadWhole(is, e.allSetsRecovered) ||
        !ReadWhole(is, e.allGenesRecovered) || !ReadDouble(is, e.fdr1) || !ReadDouble(is, e.fdr2))
        return false;
    for (int l = 1; l <= e.setCount; ++l)
        if (!ReadWhole(is, e.setRecovered[l])) return false;
    for (int g = 1; g <= e.setCount * e.setSize; ++g)
        if (!ReadWhole(is, e.geneRecovered[g])) return false;
    return true;
}

void CWStateCodec::Write(std::ostream& os, const CWSSimulation::Score& s)
{
    os << s.allSets << ' ' << s.allGenes << ' ' << Double(s.proportion1) << ' ' << Double(s.proportion2);
    for (const int v : s.sets) os << ' ' << v;
    for (const int v : s.genes) os << ' ' << v;
}

bool CWStateCodec::Read(std::istream& is, CWSSimulation::Score& s, int sets, int genes)
{
    if (!ReadWhole(is, s.allSets) || !ReadWhole(is, s.allGenes) || !ReadDouble(is, s.proportion1) ||
        !ReadDouble(is, s.proportion2))
        return false;
    s.sets.assign(sets > 0 ? sets : 0, 0);
    s.genes.assign(genes > 0 ? genes : 0, 0);
    for (int& v : s.sets)
        if (!ReadWhole(is, v)) return false;
    for (int& v : s.genes)
        if (!ReadWhole(is, v)) return false;
    return true;
}

namespace {

// An array: its first index, its size, its elements.
template <class Array>
void WriteInts(std::ostream& os, const Array& a)
{
    os << ' ' << a.GetFirstIndex() << ' ' << a.GetSize();
    for (int i = a.GetFirstIndex(); i <= a.GetLastIndex(); ++i) os << ' ' << a[i];
}

// Into an array of the same first index, resized to the size read (which
// must equal its own when `fixed`).
template <class Array>
bool ReadInts(std::istream& is, Array& a, bool fixed)
{
    int first = 0, size = 0;
    if (!(is >> first >> size) || size < 0 || first != a.GetFirstIndex()) return false;
    if (fixed && size != a.GetSize()) return false;
    if (size != a.GetSize()) a.ReSetSize(size);
    for (int i = a.GetFirstIndex(); i <= a.GetLastIndex(); ++i)
        if (!(is >> a[i])) return false;
    return true;
}

void WriteTuple(std::ostream& os, const CWTuple& t)
{
    WriteInts(os, t);
    os << ' ' << CWStateCodec::Double(t.statistic);
}

bool ReadTuple(std::istream& is, CWTuple& t) { return ReadInts(is, t, false) && ReadDouble(is, t.statistic); }

}  // namespace

void CWStateCodec::Write(std::ostream& os, const CWCrossValidation3& cv)
{
    os << "cv " << cv.K << ' ' << cv.samples << ' ' << cv.slidesA << ' ' << cv.slidesB << ' ' << cv.level << ' '
       << cv.frequency << ' ' << Double(cv.normAB) << ' ' << Double(cv.normAA) << ' ' << Double(cv.normBB);
    WriteInts(os, cv.slides);
    WriteInts(os, cv.countersA);
    WriteInts(os, cv.countersB);
    for (int f = 0; f < cv.K; ++f) {
        WriteInts(os, cv.selectionsA[f]);
        WriteInts(os, cv.selectionsB[f]);
    }
    os << '\n';
}

bool CWStateCodec::Read(std::istream& is, CWCrossValidation3& cv)
{
    int K = 0;
    if (!Expect(is, "cv") || !(is >> K) || K != cv.K) return false;
    if (!(is >> cv.samples >> cv.slidesA >> cv.slidesB >> cv.level >> cv.frequency) || !ReadDouble(is, cv.normAB) ||
        !ReadDouble(is, cv.normAA) || !ReadDouble(is, cv.normBB))
        return false;
    if (!ReadInts(is, cv.slides, true) || !ReadInts(is, cv.countersA, true) || !ReadInts(is, cv.countersB, true))
        return false;
    for (int f = 0; f < cv.K; ++f)
        if (!ReadInts(is, cv.selectionsA[f], true) || !ReadInts(is, cv.selectionsB[f], true)) return false;
    cv.Invalidate();
    return true;
}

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

bool CWStateCodec::Read(std::istream& is, CWISJump& j)
{
    return Expect(is, "jump") &&
           (is >> j.geneCount >> j.setSize >> j.removedCount >> j.freeCount >> j.leavingPosition >>
            j.enteringPosition) &&
           ReadDouble(is, j.currentDistance) && ReadDouble(is, j.proposedDistance) &&
           (is >> j.jumpCount >> j.emergencyStop) && ReadInts(is, j.genePool, false) &&
           ReadInts(is, j.proposedSet, false) && ReadTuple(is, j.lotTuple);
}

void CWStateCodec::Write(std::ostream& os, const CWSimulatedAnnealing& a)
{
    os << "schedule";
    for (const double x : {a.acceptanceRate, a.temperature, a.increment, a.current, a.proposed, a.initialAcceptanceRate,
                           a.initialStd, a.meanFalseChange, a.previousMean, a.mean, a.variance, a.tolerance})
        os << ' ' << Double(x);
    os << ' ' << a.falseChangeCount << ' ' << a.trials << ' ' << a.convergenceEvents << '\n';
}

bool CWStateCodec::Read(std::istream& is, CWSimulatedAnnealing& a)
{
    if (!Expect(is, "schedule")) return false;
    for (double* x :
         {&a.acceptanceRate, &a.temperature, &a.increment, &a.current, &a.proposed, &a.initialAcceptanceRate,
          &a.initialStd, &a.meanFalseChange, &a.previousMean, &a.mean, &a.variance, &a.tolerance})
        if (!ReadDouble(is, *x)) return false;
    return static_cast<bool>(is >> a.falseChangeCount >> a.trials >> a.convergenceEvents);
}

void CWStateCodec::Write(std::ostream& os, const CWTupleLot& lot)
{
    os << "lot " << lot.lotSize << ' ' << lot.tupleCount << ' ' << lot.currentPointer;
    for (int s = 1; s <= lot.lotSize; ++s) WriteTuple(os, lot.tuples[s - 1]);
    os << '\n';
}

bool CWStateCodec::Read(std::istream& is, CWTupleLot& lot)
{
    int size = 0;
    if (!Expect(is, "lot") || !(is >> size) || size != lot.lotSize) return false;
    if (!(is >> lot.tupleCount >> lot.currentPointer)) return false;
    for (int s = 1; s <= lot.lotSize; ++s)
        if (!ReadTuple(is, lot.tuples[s - 1])) return false;
    return true;
}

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
        Write(os, static_cast<const CWISJump&>(*s.jumpSA1));
        Write(os, static_cast<const CWSimulatedAnnealing&>(*s.jumpSA1));
    }
    if (s.jumpOD2) Write(os, static_cast<const CWISJump&>(*s.jumpOD2));
    if (s.jumpSA2) {
        Write(os, static_cast<const CWISJump&>(*s.jumpSA2));
        Write(os, static_cast<const CWSimulatedAnnealing&>(*s.jumpSA2));
    }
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
    for (int k = 1; k <= s.testedSets.GetVectors(); ++k) {
        for (int j = 1; j <= s.testedSets.GetVectorLength(); ++j) os << ' ' << s.testedSets(k, j);
        os << ' ' << Double(s.testedSets.statistics[k]) << ' ' << s.testedSets.counts[k];
    }
    os << '\n';
}

bool CWStateCodec::Read(std::istream& is, CWBrantSearch& s)
{
    if (!Expect(is, "search") || !(is >> s.permutation)) return false;
    if (!Read(is, *s.crossValidation1) || !Read(is, *s.crossValidation)) return false;
    int od1 = 0, sa1 = 0, od2 = 0, sa2 = 0;
    if (!Expect(is, "engines") || !(is >> od1 >> sa1 >> od2 >> sa2)) return false;
    if (od1 != (s.jumpOD1 != nullptr) || sa1 != (s.jumpSA1 != nullptr) || od2 != (s.jumpOD2 != nullptr) ||
        sa2 != (s.jumpSA2 != nullptr))
        return false;
    if (s.jumpOD1 && !Read(is, static_cast<CWISJump&>(*s.jumpOD1))) return false;
    if (s.jumpSA1 &&
        (!Read(is, static_cast<CWISJump&>(*s.jumpSA1)) || !Read(is, static_cast<CWSimulatedAnnealing&>(*s.jumpSA1))))
        return false;
    if (s.jumpOD2 && !Read(is, static_cast<CWISJump&>(*s.jumpOD2))) return false;
    if (s.jumpSA2 &&
        (!Read(is, static_cast<CWISJump&>(*s.jumpSA2)) || !Read(is, static_cast<CWSimulatedAnnealing&>(*s.jumpSA2))))
        return false;
    const auto loop = [&](CWTupleLot& lot, int& stop, int& count) {
        return Read(is, lot) && Expect(is, "loop") && static_cast<bool>(is >> stop >> count);
    };
    if (s.loopOD1 && !loop(*s.loopOD1, s.loopOD1->emergencyStopFlag, s.loopOD1->searchesPerStart)) return false;
    if (s.loopSA1 && !loop(*s.loopSA1, s.loopSA1->emergencyStopFlag, s.loopSA1->transitions)) return false;
    if (s.loopOD2 && !loop(*s.loopOD2, s.loopOD2->emergencyStopFlag, s.loopOD2->searchesPerStart)) return false;
    if (s.loopSA2 && !loop(*s.loopSA2, s.loopSA2->emergencyStopFlag, s.loopSA2->transitions)) return false;
    if (!Expect(is, "pool") || !ReadInts(is, s.combinedGenes, false)) return false;
    int sets = 0, length = 0, permutations = 0;
    if (!Expect(is, "tested") || !(is >> sets >> length >> permutations) || sets < 0 || length < 0) return false;
    s.testedSets.ReSetSetsSetSize(sets, length);
    s.testedSets.permutations = permutations;
    for (int k = 1; k <= sets; ++k) {
        for (int j = 1; j <= length; ++j)
            if (!(is >> s.testedSets(k, j))) return false;
        if (!ReadDouble(is, s.testedSets.statistics[k]) || !(is >> s.testedSets.counts[k])) return false;
    }
    return true;
}
