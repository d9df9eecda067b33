#ifndef ORVEX_REPORT_WGENEANNOTATION_H
#define ORVEX_REPORT_WGENEANNOTATION_H

#include <string>
#include <vector>

// The gene symbols of TITLE.genes.tsv (as import writes it: a tab-separated
// header naming `row`, `id`, `symbol` and `description`, then one line per
// data row, 1-based), used only when the file matches the data: every row
// once, and in mode 0 the same id in the same row as the data's gene name.
class CWGeneAnnotation {
public:
    // What a reading found: the symbols by row (index row - 1; empty when
    // the file is missing or not used) and, when the file exists but is not
    // used, one warning naming the file, the line and why.
    struct Result {
        std::vector<std::string> symbols;
        std::string warning;
    };
    // The file's text (named fileName in the warning); `ids`: the data's
    // gene names by row (mode 0), empty outside mode 0, where only the
    // number of rows `genes` is checked.
    static Result FromText(const std::string& text, const std::string& fileName, int genes,
                           const std::vector<std::string>& ids);
};

#endif
