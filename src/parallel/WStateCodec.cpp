#include "parallel/WStateCodec.h"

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
