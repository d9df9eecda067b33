#ifndef ORVEX_REPORT_WSAMPLENAMES_H
#define ORVEX_REPORT_WSAMPLENAMES_H

#include <string>
#include <vector>

// The names of the slides, column by column (group A first): from
// TITLE.samples.tsv when it exists (a header naming the columns `column`,
// `sample` and optionally `group`, then one row per data column, 1-based),
// otherwise, and for every column it does not name, A1.. and B1...
class CWSampleNames {
public:
    static std::vector<std::string> Read(const std::string& fileName, int slidesA, int slidesB);
    static std::vector<std::string> FromText(const std::string& text, int slidesA, int slidesB);
    // The fields of one line of a tab-separated table; RFC 4180 quotes undone.
    static std::vector<std::string> SplitLine(const std::string& line);
};

#endif
