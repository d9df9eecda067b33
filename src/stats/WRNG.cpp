#include "stats/WRNG.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__) || defined(__i386__)
bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

// The blocks of Fill eight numbers at a time: seq as Fill keeps it (97 values,
// room for a block after them), carry the carry before the first number,
// `last` set to that of the last one. Integer steps only: the same numbers.
__attribute__((target("avx2"))) void FillUnitsAvx2(std::int32_t* seq, int block, double* out, int n, std::int32_t carry,
                                                   std::int32_t CD, std::int32_t CM, std::int32_t& last)
{
    const __m256i mask = _mm256_set1_epi32(0xFFFFFF);
    const __m256i cm = _mm256_set1_epi32(CM);
    const __m256d resolution = _mm256_set1_pd(1.0 / 16777216.0);
    auto down = [CM](std::int32_t x, std::int32_t by) {
        x -= by;
        return x + ((x >> 31) & CM);
    };
    // The carries of numbers k .. k + 7, and the step of eight.
    alignas(32) std::int32_t lanes[8];
    std::int32_t c = carry;
    for (int l = 0; l < 8; ++l) lanes[l] = c = down(c, CD);
    __m256i carries = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
    const __m256i step = _mm256_set1_epi32(static_cast<std::int32_t>((8LL * CD) % CM));
    last = carry;
    for (int done = 0; done < n;) {
        const int m = n - done < block ? n - done : block;
        // z[k] = z[k - 97] - z[k - 33]: no dependence within 32 values.
        for (int k0 = 0; k0 < m; k0 += 32) {
            const int k1 = k0 + 32 < m ? k0 + 32 : m;
            int k = k0;
            for (; k + 8 <= k1; k += 8) {
                const __m256i far = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seq + k));
                const __m256i near = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seq + 64 + k));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(seq + 97 + k),
                                    _mm256_and_si256(_mm256_sub_epi32(far, near), mask));
            }
            for (; k < k1; ++k) seq[97 + k] = (seq[k] - seq[64 + k]) & 0xFFFFFF;
        }
        double* const o = out + done;
        const std::int32_t* const z = seq + 97;
        int k = 0;
        for (; k + 8 <= m; k += 8) {
            const __m256i x = _mm256_and_si256(
                _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(z + k)), carries), mask);
            _mm256_storeu_pd(o + k, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(x)), resolution));
            _mm256_storeu_pd(o + k + 4, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(x, 1)), resolution));
            last = _mm256_extract_epi32(carries, 7);
            // Down by eight steps: below zero, CM added back.
            const __m256i d = _mm256_sub_epi32(carries, step);
            carries = _mm256_add_epi32(d, _mm256_and_si256(_mm256_srai_epi32(d, 31), cm));
        }
        if (k < m) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), carries);
            for (int l = 0; k < m; ++k, ++l) {
                o[k] = static_cast<double>((z[k] - lanes[l]) & 0xFFFFFF) * (1.0 / 16777216.0);
                last = lanes[l];
            }
        }
        done += m;
        std::memmove(seq, seq + m, 97 * sizeof(std::int32_t));
    }
}
#endif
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

void CWRNG::Fill(double* out, int n)
{
    // The same numbers in whole units of 2^-24, which every entry of the
    // table and the carry are: the table holds the last 97 values z of the
    // lagged sequence z[m] = z[m - 97] - z[m - 33] (mod 1), so blocks of them
    // follow without a dependence shorter than 33, and the carry, an
    // arithmetic sequence, goes on in four interleaved steps.
    constexpr double kUnit = 16777216.0;
    constexpr double kResolution = 1.0 / kUnit;  // a power of two: the products are exact
    constexpr std::int32_t kMask = 0xFFFFFF;
    constexpr int kBlock = 256;
    constexpr int kFewest = 48;  // below this the set-up costs more than Next
    std::int32_t seq[97 + kBlock];
    // seq[97 - a] = z[m - a] for a = 1..97, m the index of the next value:
    // position i97 holds z[m - 97], position i97 + a (cyclically) z[m - a].
    // Entry idx (0-based) is z[m - a] for a = idx - p past p = i97 - 1, and
    // for a = idx + 97 - p up to it: two runs without a remainder per entry.
    bool whole = n >= kFewest;
    const int p = i97 - 1;
    auto take = [&](int idx, int to) {
        const double v = u[idx] * kUnit;
        const bool in = v >= 0.0 && v < kUnit;
        const std::int32_t t = in ? static_cast<std::int32_t>(v) : 0;
        whole = whole && in && v == static_cast<double>(t);
        seq[to] = t;
    };
    for (int idx = p + 1; whole && idx < 97; ++idx) take(idx, 97 - idx + p);
    for (int idx = 0; whole && idx <= p; ++idx) take(idx, p - idx);
    const double carryUnits = c * kUnit;
    const double cdUnits = cd * kUnit;
    const double cmUnits = cm * kUnit;
    whole = whole && carryUnits >= 0.0 && carryUnits < cmUnits && cmUnits <= kUnit &&
            carryUnits == static_cast<double>(static_cast<std::int32_t>(carryUnits)) &&
            cdUnits == static_cast<double>(static_cast<std::int32_t>(cdUnits)) &&
            cmUnits == static_cast<double>(static_cast<std::int32_t>(cmUnits)) && cdUnits >= 0.0 && cdUnits < cmUnits;
    if (!whole) {
        for (int k = 0; k < n; ++k) out[k] = Next();
        return;
    }
    const std::int32_t CD = static_cast<std::int32_t>(cdUnits);
    const std::int32_t CM = static_cast<std::int32_t>(cmUnits);
    std::int32_t last = static_cast<std::int32_t>(carryUnits);
#if defined(__x86_64__) || defined(__i386__)
    if (HasAvx2()) {
        FillUnitsAvx2(seq, kBlock, out, n, last, CD, CM, last);
        StoreUnits(seq, last, n);
        return;
    }
#endif
    auto down = [CM](std::int32_t x, std::int32_t by) {
        x -= by;
        return x + ((x >> 31) & CM);
    };
    // The carries after numbers k, k + 1, k + 2 and k + 3, in steps of four.
    std::int32_t c0 = down(static_cast<std::int32_t>(carryUnits), CD);
    std::int32_t c1 = down(c0, CD);
    std::int32_t c2 = down(c1, CD);
    std::int32_t c3 = down(c2, CD);
    const std::int32_t CD4 = static_cast<std::int32_t>((4LL * CD) % CM);
    for (int done = 0; done < n;) {
        const int m = n - done < kBlock ? n - done : kBlock;  // a multiple of four but for the last
        for (int k0 = 0; k0 < m; k0 += 32) {
            const int k1 = k0 + 32 < m ? k0 + 32 : m;
            const std::int32_t* __restrict far = seq + k0;
            const std::int32_t* __restrict near = seq + 64 + k0;
            std::int32_t* __restrict next = seq + 97 + k0;
            for (int k = 0; k < k1 - k0; ++k) next[k] = (far[k] - near[k]) & kMask;
        }
        double* const o = out + done;
        const std::int32_t* const z = seq + 97;
        int k = 0;
        for (; k + 4 <= m; k += 4) {
            o[k] = static_cast<double>((z[k] - c0) & kMask) * kResolution;
            o[k + 1] = static_cast<double>((z[k + 1] - c1) & kMask) * kResolution;
            o[k + 2] = static_cast<double>((z[k + 2] - c2) & kMask) * kResolution;
            o[k + 3] = static_cast<double>((z[k + 3] - c3) & kMask) * kResolution;
            last = c3;
            c0 = down(c0, CD4);
            c1 = down(c1, CD4);
            c2 = down(c2, CD4);
            c3 = down(c3, CD4);
        }
        for (; k < m; ++k) {
            o[k] = static_cast<double>((z[k] - c0) & kMask) * kResolution;
            last = c0;
            c0 = c1;
            c1 = c2;
            c2 = c3;
        }
        done += m;
        for (int a = 0; a < 97; ++a) seq[a] = seq[m + a];
    }
    StoreUnits(seq, last, n);
}

void CWRNG::StoreUnits(const std::int32_t* seq, std::int32_t carry, int n)
{
    constexpr double kUnit = 16777216.0;
    c = static_cast<double>(carry) / kUnit;
    // i97 moved down n places; position i97 + a then holds seq[97 - a].
    i97 = static_cast<int>(((i97 - 1 - static_cast<long long>(n)) % 97 + 97) % 97) + 1;
    j97 = static_cast<int>(((j97 - 1 - static_cast<long long>(n)) % 97 + 97) % 97) + 1;
    const int p = i97 - 1;
    for (int idx = p + 1; idx < 97; ++idx) u[idx] = static_cast<double>(seq[97 - idx + p]) / kUnit;
    for (int idx = 0; idx <= p; ++idx) u[idx] = static_cast<double>(seq[p - idx]) / kUnit;
}

void CWRNG::Back()
{
    // Next in reverse: the carry before the step, the lag positions before
    // it, then the table entry the step wrote, from the entry it read (which
    // no later step has changed once those are taken back).
    const double carry = c + cd;
    c = Choose(carry < cm, carry, carry - cm);
    i97 = i97 == 97 ? 1 : i97 + 1;
    j97 = j97 == 97 ? 1 : j97 + 1;
    const double x = u[i97 - 1] + u[j97 - 1];
    u[i97 - 1] = Choose(x < 1.0, x, x - 1.0);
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
