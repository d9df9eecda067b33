#include "stats/WRNG.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

void CWRNG::Back()
{
    // Next in reverse: the carry before the step, the lag positions before
    // it, then the table entry the step wrote, from the entry it read (which
    // no later step has changed once those are taken back).
    c = c + cd;
    if (c >= cm) c = c - cm;
    if (++i97 == 98) i97 = 1;
    if (++j97 == 98) j97 = 1;
    double x = u[i97 - 1] + u[j97 - 1];
    if (x >= 1.0) x = x - 1.0;
    u[i97 - 1] = x;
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
    const int i = std::rand() % 168;
    const int j = std::rand() % 168;
    const int k = std::rand() % 168;
    const int l = std::rand() % 168;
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
