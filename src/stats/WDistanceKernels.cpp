#include "stats/WDistanceKernels.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVEX_X86_LANES 1
#endif

namespace {
void AddRowPlain(double* sum, const double* row, int width)
{
    for (int p = 0; p < width; ++p) sum[p] += row[p];
}

void RootOverNormPlain(double* sum, const double* norm, int width)
{
    for (int p = 0; p < width; ++p) sum[p] = std::sqrt(sum[p]) / norm[p];
}

#if defined(ORVEX_X86_LANES)
void AddRowSse2(double* sum, const double* row, int width)
{
    for (int p = 0; p < width; p += 2) _mm_storeu_pd(sum + p, _mm_add_pd(_mm_loadu_pd(sum + p), _mm_loadu_pd(row + p)));
}

void RootOverNormSse2(double* sum, const double* norm, int width)
{
    for (int p = 0; p < width; p += 2)
        _mm_storeu_pd(sum + p, _mm_div_pd(_mm_sqrt_pd(_mm_loadu_pd(sum + p)), _mm_loadu_pd(norm + p)));
}

__attribute__((target("avx"))) void AddRowAvx(double* sum, const double* row, int width)
{
    for (int p = 0; p < width; p += 4)
        _mm256_storeu_pd(sum + p, _mm256_add_pd(_mm256_loadu_pd(sum + p), _mm256_loadu_pd(row + p)));
}

__attribute__((target("avx"))) void RootOverNormAvx(double* sum, const double* norm, int width)
{
    for (int p = 0; p < width; p += 4)
        _mm256_storeu_pd(sum + p, _mm256_div_pd(_mm256_sqrt_pd(_mm256_loadu_pd(sum + p)), _mm256_loadu_pd(norm + p)));
}

bool HasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}
#endif
}  // namespace

const CWDistanceKernels* CWDistanceKernels::ForWidth(int doubles)
{
    static constexpr CWDistanceKernels plain(1, AddRowPlain, RootOverNormPlain);
#if defined(ORVEX_X86_LANES)
    static constexpr CWDistanceKernels sse2(2, AddRowSse2, RootOverNormSse2);  // every x86-64 processor has SSE2
    static constexpr CWDistanceKernels avx(4, AddRowAvx, RootOverNormAvx);
    static const bool hasAvx = HasAvx();
    if (doubles == 2) return &sse2;
    if (doubles == 4) return hasAvx ? &avx : nullptr;
#endif
    return doubles == 1 ? &plain : nullptr;
}

const CWDistanceKernels& CWDistanceKernels::ForThisMachine()
{
    static const CWDistanceKernels& widest = []() -> const CWDistanceKernels& {
        for (int doubles = kLanes; doubles > 1; doubles /= 2)
            if (const CWDistanceKernels* k = ForWidth(doubles)) return *k;
        return *ForWidth(1);
    }();
    return widest;
}
