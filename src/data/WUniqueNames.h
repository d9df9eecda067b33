#ifndef ORVEX_DATA_WUNIQUENAMES_H
#define ORVEX_DATA_WUNIQUENAMES_H

#include <cstddef>
#include <string>
#include <vector>

// Names that must be unique (gene ids, sample names): the first that repeats
// an earlier one, so that a refusal can name both places.
class CWUniqueNames {
public:
    struct Repeat {
        std::size_t at = 0;       // 0-based position of the first repeating name; names.size() when none
        std::size_t earlier = 0;  // the position of its first occurrence
        std::size_t count = 0;    // how many names repeat an earlier one
        bool Found(const std::vector<std::string>& names) const { return at < names.size(); }
    };
    static Repeat FirstRepeat(const std::vector<std::string>& names);
};

#endif
