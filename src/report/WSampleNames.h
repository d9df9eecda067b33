#ifndef ORVEX_REPORT_WSAMPLENAMES_H
#define ORVEX_REPORT_WSAMPLENAMES_H

#include <string>
#include <utility>
#include <vector>

// The names of the slides, column by column (group A first): from the
// text of TITLE.samples.tsv when it exists (a header naming the columns `column`,
// `sample` and optionally `group`, then one row per data column, 1-based),
// otherwise, and for every column it does not name, A1.. and B1...
class CWSampleNames {
public:
    static std::vector<std::string> FromText(const std::string& text, int slidesA, int slidesB);
    // The names of the two groups: the `label` that every column of a group
    // has in TITLE.samples.tsv, otherwise (no such column, a column without
    // a row, labels that differ within a group or that are the same for
    // both groups) "A" and "B".
    static std::pair<std::string, std::string> GroupLabels(const std::string& text, int slidesA, int slidesB);
    // The fields of one line of a tab-separated table; RFC 4180 quotes undone.
    static std::vector<std::string> SplitLine(const std::string& line);
};

#endif
