/*
 * Finds the candidates nearest to a mistyped word and turns them into a hint. ClosestNames
 * compares lower-case copies by edit distance, drops those beyond a limit set by the word's length
 * and returns only names sharing the smallest distance left. DidYouMean joins these into one
 * phrase.
 */
#include "support/WClosestNames.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(const std::string& text)
{
    std::string lower = text;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Optimal string alignment distance: edits with swaps of neighbours.
std::size_t Distance(const std::string& a, const std::string& b)
{
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    // d[i][j] is the distance between the first i characters of a and the first j of b; row and
    // column 0 stand for an empty string.
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Counts a swap of neighbours as one edit: "ab" against "ba" gives d[0][0] + 1 = 1,
            // where two substitutions would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

}  // namespace

std::vector<std::string> ClosestNames(const std::string& word, const std::vector<std::string>& candidates,
                                      std::size_t most)
{
    const std::string w = Lower(word);
    // For a word that is empty or all dashes the search finds nothing, and min turns that into the
    // word's size, so the subtraction below gives 0.
    const std::size_t dashes = std::min(w.find_first_not_of('-'), w.size());
    // "--thraeds" has 7 characters after its dashes, so 7 / 3 = 2 edits are allowed; short words
    // still get 1.
    const std::size_t allowed = std::max<std::size_t>(1, (w.size() - dashes) / 3);
    std::vector<std::pair<std::size_t, std::string>> close;
    for (const std::string& candidate : candidates) {
        if (candidate == word) continue;
        const std::string c = Lower(candidate);
        std::size_t distance = Distance(w, c);
        // A prefix of three or more characters (beyond the dashes) names its option.
        if (w.size() >= dashes + 3 && c.compare(0, w.size(), w) == 0) distance = 1;
        if (distance <= allowed) close.emplace_back(distance, candidate);
    }
    // Stable, so names at equal distance keep the order of the candidates.
    std::stable_sort(close.begin(), close.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    // Only the nearest: one name a letter away is not joined by others two away.
    std::vector<std::string> names;
    for (const auto& entry : close) {
        if (names.size() >= most || entry.first > close.front().first) break;
        if (std::find(names.begin(), names.end(), entry.second) == names.end()) names.push_back(entry.second);
    }
    return names;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates)
{
    const std::vector<std::string> names = ClosestNames(word, candidates);
    if (names.empty()) return "";
    std::string text = " (did you mean ";
    for (std::size_t k = 0; k < names.size(); ++k) {
        // Three names read "a, b or c": only the last one is preceded by " or ".
        if (k > 0) text += k + 1 == names.size() ? " or " : ", ";
        text += names[k];
    }
    return text + "?)";
}
