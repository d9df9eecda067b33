#ifndef ORVEX_STATS_WDISTANCEPLANINPUT_H
#define ORVEX_STATS_WDISTANCEPLANINPUT_H

#include <vector>

#include "stats/WRandomSelection.h"

// What a fast scoring plan is made from: draws 1..samples of slidesA (slidesB)
// slides each, taken from the first entries of the selections, the slides read
// through perm, and the normaliser of each of the three sums. It refers to the
// caller's draws, which must stay alive while the plan is built.
struct CWDistancePlanInput {
    int A;  // slides of group A (columns 1..A) and of group B (A+1..A+B)
    int B;
    int samples;  // draws used (below 1: none)
    int slidesA;  // slides of each group per draw (below 1: none)
    int slidesB;
    const std::vector<CWRandomSelection>& selectionsA;  // draw f at index f - 1
    const std::vector<CWRandomSelection>& selectionsB;
    const CWRandomSelection& perm;  // slide s is data column perm[s]
    double normAB;                  // divides the group A to group B distances
    double normAA;                  // within group A
    double normBB;                  // within group B
};

#endif
