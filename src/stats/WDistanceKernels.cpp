/*
 * Adds rows of doubles column by column and, where asked, divides the square root of a sum by its
 * normaliser, one, two or four columns at a time. The loops are written once as a macro and
 * combined with a small set of operations per width; ForWidth offers the results as tables of
 * functions, and ForThisMachine picks the widest the processor runs. A column adds its rows in the
 * same order at each width, so the width changes the speed and not the doubles. NumberPlacesInUse
 * prepares the place list, packed normalisers and chunk limits that the RootOverNormAt functions
 * take.
 */
#include "stats/WDistanceKernels.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The wider paths need both conditions: x86-64 for the intrinsics, and a GNU-style compiler for
// target attributes and the processor checks. Elsewhere the one-double loops do the work.
#define ORVEX_X86_LANES 1
#endif

namespace {
// The loops of one width, generic in Ops (a group of lanes and its
// operations) and defined once per instruction set, so that the AVX ones are
// compiled for AVX.
// Pass: lanes begin to end (a multiple of kLanes apart) in blocks of four
// groups, four independent sums in flight, then one group at a time; with
// root, each sum's root over its normaliser.
// PassAt: the sums of every lane stored chunk by chunk; after each chunk,
// root and quotient of the gathered sums whose places are all summed by then
// (ready[c] after chunk c), stored back at their places, so that they overlap
// the sums of the next chunk.
#define ORVEX_DEFINE_LOOPS(attributes)                                                                                 \
    template <class Ops, bool root>                                                                                    \
    attributes inline void Pass(double* out, const double* const* rows, int n, const double* norm, int begin, int end) \
    {                                                                                                                  \
        using V = typename Ops::V;                                                                                     \
        constexpr int w = Ops::kWidth;                                                                                 \
        int p = begin;                                                                                                 \
        for (; p + 4 * w <= end; p += 4 * w) {                                                                         \
            V s0 = Ops::Zero();                                                                                        \
            V s1 = Ops::Zero();                                                                                        \
            V s2 = Ops::Zero();                                                                                        \
            V s3 = Ops::Zero();                                                                                        \
            for (int g = 0; g < n; ++g) {                                                                              \
                const double* const r = rows[g] + p;                                                                   \
                s0 = Ops::Add(s0, Ops::Load(r));                                                                       \
                s1 = Ops::Add(s1, Ops::Load(r + w));                                                                   \
                s2 = Ops::Add(s2, Ops::Load(r + 2 * w));                                                               \
                s3 = Ops::Add(s3, Ops::Load(r + 3 * w));                                                               \
            }                                                                                                          \
            if constexpr (root) {                                                                                      \
                s0 = Ops::Div(Ops::Sqrt(s0), Ops::Load(norm + p));                                                     \
                s1 = Ops::Div(Ops::Sqrt(s1), Ops::Load(norm + p + w));                                                 \
                s2 = Ops::Div(Ops::Sqrt(s2), Ops::Load(norm + p + 2 * w));                                             \
                s3 = Ops::Div(Ops::Sqrt(s3), Ops::Load(norm + p + 3 * w));                                             \
            }                                                                                                          \
            Ops::Store(out + p, s0);                                                                                   \
            Ops::Store(out + p + w, s1);                                                                               \
            Ops::Store(out + p + 2 * w, s2);                                                                           \
            Ops::Store(out + p + 3 * w, s3);                                                                           \
        }                                                                                                              \
        for (; p < end; p += w) {                                                                                      \
            V s = Ops::Zero();                                                                                         \
            for (int g = 0; g < n; ++g) s = Ops::Add(s, Ops::Load(rows[g] + p));                                       \
            if constexpr (root) s = Ops::Div(Ops::Sqrt(s), Ops::Load(norm + p));                                       \
            Ops::Store(out + p, s);                                                                                    \
        }                                                                                                              \
    }                                                                                                                  \
                                                                                                                       \
    template <class Ops>                                                                                               \
    attributes inline void PassAt(double* sum, const double* const* rows, int n, int width, const int* place,          \
                                  const double* norm, const int* ready)                                                \
    {                                                                                                                  \
        constexpr int w = Ops::kWidth;                                                                                 \
        constexpr int chunk = CWDistanceKernels::kChunk;                                                               \
        int k = 0;                                                                                                     \
        for (int c = 0, p = 0; p < width; ++c, p += chunk) {                                                           \
            Pass<Ops, false>(sum, rows, n, nullptr, p, p + chunk < width ? p + chunk : width);                         \
            for (const int upTo = ready[c]; k < upTo; k += w)                                                          \
                Ops::StoreAt(sum, place + k, Ops::Div(Ops::Sqrt(Ops::LoadAt(sum, place + k)), Ops::Load(norm + k)));   \
        }                                                                                                              \
    }                                                                                                                  \
                                                                                                                       \
    /* The entry points of CWDistanceKernels at this width. */                                                         \
    template <class Ops>                                                                                               \
    struct Loops {                                                                                                     \
        attributes static void SumRows(double* sum, const double* const* rows, int n, int width)                       \
        {                                                                                                              \
            Pass<Ops, false>(sum, rows, n, nullptr, 0, width);                                                         \
        }                                                                                                              \
        attributes static void RootOverNorm(double* q, const double* const* rows, int n, const double* norm,           \
                                            int width)                                                                 \
        {                                                                                                              \
            Pass<Ops, true>(q, rows, n, norm, 0, width);                                                               \
        }                                                                                                              \
        attributes static void RootOverNormAt(double* sum, const double* const* rows, int n, int width,                \
                                              const int* place, const double* norm, const int* ready)                  \
        {                                                                                                              \
            PassAt<Ops>(sum, rows, n, width, place, norm, ready);                                                      \
        }                                                                                                              \
    };

// Expanded without attributes for the plain and SSE2 operations. The width passed must be a
// multiple of the lane count, since the last group is loaded and stored whole: four lanes and
// width 40 make two blocks of 16 columns, then two groups of 4. RootOverNorm reads norm by column,
// while RootOverNormAt reads it by number, next to place. The latter works in place, so a place
// listed twice would be rooted twice, and a column not listed keeps its plain sum.
ORVEX_DEFINE_LOOPS()

struct PlainOps {
    using V = double;
    // With one lane, LoadAt and StoreAt use just place[0], and a width of whatever length comes
    // out even.
    static constexpr int kWidth = 1;
    static V Zero() { return 0.0; }
    static V Load(const double* p) { return *p; }
    static V LoadAt(const double* sum, const int* place) { return sum[place[0]]; }
    static void StoreAt(double* sum, const int* place, V v) { sum[place[0]] = v; }
    static void Store(double* p, V v) { *p = v; }
    static V Add(V a, V b) { return a + b; }
    static V Sqrt(V a) { return std::sqrt(a); }
    static V Div(V a, V b) { return a / b; }
};

#if defined(ORVEX_X86_LANES)
// Loads and stores are the unaligned kind, so neither the rows nor the outputs need a special
// alignment.
struct Sse2Ops {
    using V = __m128d;
    static constexpr int kWidth = 2;
    static V Zero() { return _mm_setzero_pd(); }
    static V Load(const double* p) { return _mm_loadu_pd(p); }
    // The intrinsic takes the upper lane first, hence place[1] before place[0]; swapped, the roots
    // would be divided by each other's normalisers.
    static V LoadAt(const double* sum, const int* place) { return _mm_set_pd(sum[place[1]], sum[place[0]]); }
    static void StoreAt(double* sum, const int* place, V v)
    {
        _mm_storel_pd(sum + place[0], v);
        _mm_storeh_pd(sum + place[1], v);
    }
    static void Store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V Add(V a, V b) { return _mm_add_pd(a, b); }
    static V Sqrt(V a) { return _mm_sqrt_pd(a); }
    static V Div(V a, V b) { return _mm_div_pd(a, b); }
};

// The AVX operations and their loops, compiled for AVX.
namespace avx {
// Inlining is forced so that no 256-bit value passes through a call. It also ties these operations
// to callers compiled for AVX, which the second expansion of the loops provides.
#define ORVEX_AVX __attribute__((target("avx"), always_inline))
struct AvxOps {
    using V = __m256d;
    static constexpr int kWidth = 4;
    ORVEX_AVX static V Zero() { return _mm256_setzero_pd(); }
    ORVEX_AVX static V Load(const double* p) { return _mm256_loadu_pd(p); }
    ORVEX_AVX static V LoadAt(const double* sum, const int* place)
    {
        return _mm256_set_pd(sum[place[3]], sum[place[2]], sum[place[1]], sum[place[0]]);
    }
    // AVX has no store to scattered addresses, so the register is split into halves and its four
    // lanes are written one by one, lane i to place[i].
    ORVEX_AVX static void StoreAt(double* sum, const int* place, V v)
    {
        const __m128d low = _mm256_castpd256_pd128(v);
        const __m128d high = _mm256_extractf128_pd(v, 1);
        _mm_storel_pd(sum + place[0], low);
        _mm_storeh_pd(sum + place[1], low);
        _mm_storel_pd(sum + place[2], high);
        _mm_storeh_pd(sum + place[3], high);
    }
    ORVEX_AVX static void Store(double* p, V v) { _mm256_storeu_pd(p, v); }
    ORVEX_AVX static V Add(V a, V b) { return _mm256_add_pd(a, b); }
    ORVEX_AVX static V Sqrt(V a) { return _mm256_sqrt_pd(a); }
    ORVEX_AVX static V Div(V a, V b) { return _mm256_div_pd(a, b); }
};
// The same names as in the first expansion, kept apart by the namespace. This code may run only
// after HasAvx has said yes; ForWidth is where that is enforced.
ORVEX_DEFINE_LOOPS(__attribute__((target("avx"))))
#undef ORVEX_AVX
}  // namespace avx

bool HasAvx()
{
    // Makes the answer valid even when a static initialiser gets here before the runtime has
    // looked at the processor.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}

// The three sets are needed together: the foundation for the 512-bit compression, and the byte and
// short-vector extensions for masked loads and tests of 16 bytes.
bool HasAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vl") != 0;
}

// 16 places at a time: compression packs the places in use and their
// normalisers at the next numbers; the stores run up to 16 entries ahead.
__attribute__((target("avx512f,avx512bw,avx512vl"))) int NumberPlacesInUseAvx512(const unsigned char* used,
                                                                                 const double* norms, int places,
                                                                                 int* placeOf, double* normOf,
                                                                                 int* ready)
{
    constexpr int chunk = CWDistanceKernels::kChunk;
    constexpr int lanes = CWDistanceKernels::kLanes;
    // ready is written at the end of a group of 16, so a group that straddled two chunks would
    // count places of the later chunk as summed.
    static_assert(chunk % 16 == 0, "a chunk is whole groups of 16 places");
    const __m512i rank = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    int inUse = 0;
    for (int p = 0; p < places; p += 16) {
        const int left = places - p;
        // The last group may be short: 5 places left give (1 << 5) - 1 = 31, the five lowest bits.
        // The masked loads then read nothing past the end of used and norms, and the missing
        // places count as not in use.
        const auto here = static_cast<__mmask16>(left >= 16 ? 0xffffu : (1u << left) - 1u);
        const __m128i u = _mm_maskz_loadu_epi8(here, used + p);
        const __mmask16 inUseHere = _mm_test_epi8_mask(u, u);
        // Sixteen place numbers fit one register but only eight doubles do, so the normalisers are
        // packed in two halves.
        const auto low = static_cast<__mmask8>(inUseHere & 0xffu);
        const auto high = static_cast<__mmask8>(inUseHere >> 8);
        // With p = 16 and places 17 and 20 in use, this writes 17, 20 and fourteen zeros, which
        // later groups overwrite. As inUse is at most p, the store ends by p + 16: placeOf and
        // normOf need room for places rounded up to a multiple of 16.
        _mm512_storeu_si512(placeOf + inUse,
                            _mm512_maskz_compress_epi32(inUseHere, _mm512_add_epi32(rank, _mm512_set1_epi32(p))));
        const int lowCount = __builtin_popcount(low);
        _mm512_storeu_pd(
            normOf + inUse,
            _mm512_maskz_compress_pd(low, _mm512_maskz_loadu_pd(static_cast<__mmask8>(here & 0xffu), norms + p)));
        // Starts right behind the low half's kept values, over the zeros that half left, so the
        // normalisers stay in step with the place numbers.
        _mm512_storeu_pd(
            normOf + inUse + lowCount,
            _mm512_maskz_compress_pd(high, _mm512_maskz_loadu_pd(static_cast<__mmask8>(here >> 8), norms + p + 8)));
        inUse += lowCount + __builtin_popcount(high);
        // Rounded down so that the rooting pass meets whole groups at each width: with 4 lanes, 10
        // places in use so far give 8, and the other two wait for a later chunk. The total
        // returned also counts numbers beyond the last limit.
        if ((p + 16) % chunk == 0 || p + 16 >= places) ready[p / chunk] = inUse / lanes * lanes;
    }
    return inUse;
}
#endif
}  // namespace

int CWDistanceKernels::NumberPlacesInUsePlain(const unsigned char* used, const double* norms, int places, int* placeOf,
                                              double* normOf, int* ready)
{
    // Without branches on whether a place is in use: every place writes its
    // entry at the next number, which only a place in use keeps.
    int inUse = 0;
    for (int c = 0; c * kChunk < places; ++c) {
        const int end = places < (c + 1) * kChunk ? places : (c + 1) * kChunk;
        for (int p = c * kChunk; p < end; ++p) {
            // For used = 1, 0, 1 place 0 goes to entry 0, place 1 to entry 1, and place 2
            // overwrites entry 1, leaving 0, 2 and a count of 2.
            placeOf[inUse] = p;
            normOf[inUse] = norms[p];
            // The byte itself is added, so used must hold 0 or 1; the AVX-512 version counts a
            // nonzero byte as one, and other values would make the two disagree.
            inUse += used[p];
        }
        // Places are numbered in ascending order, so the numbers below this limit lie in chunks
        // already summed.
        ready[c] = inUse / kLanes * kLanes;
    }
    return inUse;
}

// Both versions give the same count, limits and counted entries; what they leave in the arrays
// behind the count differs, so it must not be read.
int CWDistanceKernels::NumberPlacesInUse(const unsigned char* used, const double* norms, int places, int* placeOf,
                                         double* normOf, int* ready)
{
#if defined(ORVEX_X86_LANES)
    // Asked once per process; the initialisation of a local static is thread-safe.
    static const bool hasAvx512 = HasAvx512();
    if (hasAvx512) return NumberPlacesInUseAvx512(used, norms, places, placeOf, normOf, ready);
#endif
    return NumberPlacesInUsePlain(used, norms, places, placeOf, normOf, ready);
}

// Gives null for a width that is not built here or that the processor cannot run, so a caller
// asking for a particular width has to test the result. The tables are static and are not to be
// freed.
const CWDistanceKernels* CWDistanceKernels::ForWidth(int doubles)
{
    using Plain = Loops<PlainOps>;
    // Being constants, the tables are ready before other static objects are made. Holding the
    // addresses of the AVX functions does no harm on a processor without AVX; calling them would.
    static constexpr CWDistanceKernels plain(1, Plain::SumRows, Plain::RootOverNorm, Plain::RootOverNormAt);
#if defined(ORVEX_X86_LANES)
    using Sse2 = Loops<Sse2Ops>;  // every x86-64 processor has SSE2
    using Avx = avx::Loops<avx::AvxOps>;
    static constexpr CWDistanceKernels sse2(2, Sse2::SumRows, Sse2::RootOverNorm, Sse2::RootOverNormAt);
    static constexpr CWDistanceKernels avx(4, Avx::SumRows, Avx::RootOverNorm, Avx::RootOverNormAt);
    static const bool hasAvx = HasAvx();
    if (doubles == 2) return &sse2;
    if (doubles == 4) return hasAvx ? &avx : nullptr;
#endif
    return doubles == 1 ? &plain : nullptr;
}

const CWDistanceKernels& CWDistanceKernels::ForThisMachine()
{
    // Starts at kLanes and halves: where width 4 is refused for want of AVX, width 2 is tried
    // next. Width 1 is present on every platform, so the last dereference cannot meet null. The
    // choice is made at the first call and kept, and the reference stays valid because it names
    // one of the static tables.
    static const CWDistanceKernels& widest = []() -> const CWDistanceKernels& {
        for (int doubles = kLanes; doubles > 1; doubles /= 2)
            if (const CWDistanceKernels* k = ForWidth(doubles)) return *k;
        return *ForWidth(1);
    }();
    return widest;
}
