#ifndef ORVEX_PARALLEL_WTASKSEEDS_H
#define ORVEX_PARALLEL_WTASKSEEDS_H

// The four seeds of the generator that task number `task` (a permutation or
// a simulation, 1, 2, ...) draws from in the per-task layout. The rule is
// fixed and depends only on the run's four seeds and the task number, never
// on how many workers run the tasks:
//   M    = (178^3 - 1) * 169, the seed tuples the generator is made for
//          (i, j, k in 1..178 and not all 1; l in 0..168);
//   base = SplitMix64 of the four seeds packed as 16-bit fields, modulo M;
//   n    = (base + task * 748199923) mod M (the multiplier is prime to M, so
//          tasks 1 .. M all get different tuples);
//   l    = n mod 169, q = n / 169 + 1 (q = 0 would be i = j = k = 1),
//   i    = q mod 178 + 1, j = (q / 178) mod 178 + 1, k = q / 178^2 + 1.
// Tasks 1 .. kDistinctTaskSeeds get different tuples; task
// kDistinctTaskSeeds + t repeats task t's.
inline constexpr long long kDistinctTaskSeeds = (178LL * 178 * 178 - 1) * 169;

struct CWTaskSeeds {
    int i;
    int j;
    int k;
    int l;
};

CWTaskSeeds TaskSeeds(int seed1, int seed2, int seed3, int seed4, long long task);

#endif
