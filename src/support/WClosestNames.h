#ifndef ORVEX_SUPPORT_WCLOSESTNAMES_H
#define ORVEX_SUPPORT_WCLOSESTNAMES_H

#include <string>
#include <vector>

// The candidates closest to a mistyped word, for "did you mean" hints: those
// within an edit distance (insertions, deletions, substitutions and swaps of
// neighbours, case ignored) of about a third of the word's length, nearest
// first, at most `most` of them. A candidate that starts with the word counts
// as close too, so that "--thr" finds "--threads".
std::vector<std::string> ClosestNames(const std::string& word, const std::vector<std::string>& candidates,
                                      std::size_t most = 3);

// " (did you mean a or b?)", or "" when no candidate is close.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);

#endif
