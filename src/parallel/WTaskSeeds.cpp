/*
 * Maps the run's four seeds and a task number to one generator seed tuple by arithmetic alone. The
 * seeds are hashed to a start position on a ring of kTuples places, the task number steps around
 * that ring, and the place reached is split into the four digits of a tuple. No state is kept
 * between calls, so tasks may ask in any order and on any thread.
 */
#include "parallel/WTaskSeeds.h"

#include <cstdint>

namespace {

constexpr std::uint64_t kTuples = kDistinctTaskSeeds;
constexpr std::uint64_t kStep = 748199923;  // 2654435761 mod kTuples; prime to it

std::uint64_t SplitMix64(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

}  // namespace

CWTaskSeeds TaskSeeds(int seed1, int seed2, int seed3, int seed4, long long task)
{
    const auto field = [](int s) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(s) & 0xFFFFu); };
    const std::uint64_t packed = field(seed1) << 48 | field(seed2) << 32 | field(seed3) << 16 | field(seed4);
    // Seeds that differ beyond 16 bits still give other bases.
    const std::uint64_t high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed1) >> 16) ^
                               static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed2) >> 16) << 16 ^
                               static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed3) >> 16) << 32 ^
                               static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed4) >> 16) << 48;
    const std::uint64_t base = SplitMix64(packed ^ SplitMix64(high)) % kTuples;
    const std::uint64_t t = static_cast<std::uint64_t>(task) % kTuples;
    // Both factors are below 2^30, so the product stays below 2^60 and cannot wrap before the
    // modulo.
    const std::uint64_t n = (base + t * kStep) % kTuples;
    const std::uint64_t q = n / 169 + 1;
    // For n = 0, q is 1 and the tuple is 2, 1, 1, 0.
    return CWTaskSeeds{static_cast<int>(q % 178 + 1), static_cast<int>(q / 178 % 178 + 1),
                       static_cast<int>(q / (178 * 178) + 1), static_cast<int>(n % 169)};
}
