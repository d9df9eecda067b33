/*
 * Finds repeated names in one pass, with a map from each name to its first position.
 */
#include "data/WUniqueNames.h"

#include <string_view>
#include <unordered_map>

CWUniqueNames::Repeat CWUniqueNames::FirstRepeat(const std::vector<std::string>& names)
{
    Repeat repeat;
    repeat.at = names.size();
    std::unordered_map<std::string_view, std::size_t> seen;
    seen.reserve(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        const auto [it, fresh] = seen.emplace(names[k], k);
        if (fresh) continue;
        // For a, b, a, b this gives at 2, earlier 0 and count 2.
        if (repeat.count++ == 0) {
            repeat.at = k;
            repeat.earlier = it->second;
        }
    }
    return repeat;
}
