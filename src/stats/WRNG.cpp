#include "stats/WRNG.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

CWRNG::CWRNG(int i, int j, int k, int l)
{
    ReSetSeed(i, j, k, l);
    c = 362436.0 / 16777216.0;
    cd = 7654321.0 / 16777216.0;
    cm = 16777213.0 / 16777216.0;
    i97 = 97;
    j97 = 33;
}

CWRNG::~CWRNG() = default;

void CWRNG::ReSetSeed(int i, int j, int k, int l)
{
    // The products are formed in 64 bits: for seeds of any int value they are
    // exact, and for seeds in the published ranges nothing changes.
    for (int n = 1; n <= 97; ++n) {
        double s = 0.0;
        double t = 0.5;
        for (int b = 0; b < 24; ++b) {
            const int m = static_cast<int>((static_cast<long long>(i) * j) % 179 * k % 179);
            i = j;
            j = k;
            k = m;
            l = static_cast<int>((53LL * l + 1) % 169);
            if ((l * m) % 64 >= 32) s = s + t;
            t = t * 0.5;
        }
        u[n - 1] = s;
    }
}

bool CWRNG::ZeroTable(int i, int j, int k, int l)
{
    CWRNG g(i, j, k, l);
    for (const double v : g.u)
        if (v != 0.0) return false;
    return true;
}

namespace {
// x when keep, otherwise y; chosen by masks, since whether a difference of
// the generator is negative is a coin toss that a branch would mispredict.
inline double Choose(bool keep, double x, double y)
{
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, &x, sizeof a);
    std::memcpy(&b, &y, sizeof b);
    const std::uint64_t mask = std::uint64_t(0) - static_cast<std::uint64_t>(keep);
    const std::uint64_t r = (a & mask) | (b & ~mask);
    double out;
    std::memcpy(&out, &r, sizeof out);
    return out;
}
}  // namespace

double CWRNG::Next()
{
    double x = u[i97 - 1] - u[j97 - 1];
    x = Choose(!(x < 0.0), x, x + 1.0);
    u[i97 - 1] = x;
    if (--i97 == 0) i97 = 97;
    if (--j97 == 0) j97 = 97;
    c = c - cd;
    c = Choose(!(c < 0.0), c, c + cm);
    x = x - c;
    return Choose(!(x < 0.0), x, x + 1.0);
}

namespace {

CWRandomStream& ProcessStream()
{
    // Function-local so that it is ready for any caller, static initialisers included.
    static CWRandomStream stream(12, 34, 56, 78);
    return stream;
}

thread_local CWRandomStream* t_stream = nullptr;

}  // namespace

CWRandomStream& CurrentStream() { return t_stream ? *t_stream : ProcessStream(); }

CWRNG& GlobalRNG() { return CurrentStream().generator; }

CWStreamScope::CWStreamScope(CWRandomStream& stream) : saved(t_stream) { t_stream = &stream; }

CWStreamScope::~CWStreamScope() { t_stream = saved; }

void Srand()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const auto nonzero = [](int s) { return s == 0 ? 168 : s; };
    const int i = nonzero(std::rand() % 168);
    const int j = nonzero(std::rand() % 168);
    int k = nonzero(std::rand() % 168);
    const int l = std::rand() % 168;
    if (i == 1 && j == 1 && k == 1) k = 2;
    GlobalRNG().ReSetSeed(i, j, k, l);
}

void Srand(int i, int j, int k, int l) { GlobalRNG().ReSetSeed(i, j, k, l); }

double Drand() { return GlobalRNG().Next(); }

double Normal01()
{
    CWRandomStream& stream = CurrentStream();
    if (stream.pendingFlag == 1) {
        stream.pendingFlag = 0;
        return stream.pendingValue;
    }
    const double first = NormalPolarPass([&stream] { return stream.generator.Next(); }, stream.pendingValue);
    stream.pendingFlag = 1;
    return first;
}

double Exponential01()
{
    double a = -1.0;
    double u;
    int n;
    do {
        a = a + 1.0;
        u = Drand();
        n = 0;
        double sum = 0.0;
        do {
            n = n + 1;
            sum = sum + Drand();
        } while (sum < u);
    } while (n % 2 == 0);
    return a + u;
}

namespace {

std::string SeedLabel(int n) { return "\"seed" + std::to_string(n) + ":\""; }

const char* const kZeroTable =
    "leaves the generator's table all zeros, so that its numbers would be far from random; seed1 to seed3 take 1 to "
    "178, not all 1, and seed4 0 to 168";

}  // namespace

std::string SeedRefusal(int seed1, int seed2, int seed3, int seed4)
{
    if (!CWRNG::ZeroTable(seed1, seed2, seed3, seed4)) return "";
    const int first[] = {seed1, seed2, seed3};
    for (int n = 1; n <= 3; ++n)
        if (first[n - 1] % 179 == 0)
            return SeedLabel(n) + " is " + std::to_string(first[n - 1]) +
                   (first[n - 1] == 0 ? ", which " : ", a multiple of 179, which ") + kZeroTable;
    const std::string values = std::to_string(seed1) + ", " + std::to_string(seed2) + " and " + std::to_string(seed3);
    // Their products are then all negative; with seed4 at least 0 no bit of
    // the table is ever set, with a negative seed4 only for some values.
    if (seed1 < 0 && seed2 < 0 && seed3 < 0)
        return SeedLabel(1) + " to " + SeedLabel(3) + " are " + values + ", all negative: with " + SeedLabel(4) + " " +
               std::to_string(seed4) + " this " + kZeroTable;
    return SeedLabel(1) + " to " + SeedLabel(4) + " are " + values + " and " + std::to_string(seed4) + ": this " +
           kZeroTable;
}

std::vector<std::string> SeedWarnings(int seed1, int seed2, int seed3, int seed4)
{
    std::vector<std::string> lines;
    const int seeds[] = {seed1, seed2, seed3, seed4};
    for (int n = 1; n <= 4; ++n) {
        const int low = n < 4 ? 1 : 0;
        const int high = n < 4 ? kSeedMax : kLastSeedMax;
        const int s = seeds[n - 1];
        if (s < low || s > high)
            lines.push_back(SeedLabel(n) + " is " + std::to_string(s) + ", outside the " + std::to_string(low) +
                            " to " + std::to_string(high) + " the generator is made for; it is taken as it is");
    }
    if (seed1 == 1 && seed2 == 1 && seed3 == 1)
        lines.push_back(SeedLabel(1) + " to " + SeedLabel(3) +
                        " are all 1, which the generator is not made for (it takes 1 to 178, not all 1); they are "
                        "taken as they are");
    return lines;
}
