#ifndef ORVEX_REPORT_WRESULTTABLE_H
#define ORVEX_REPORT_WRESULTTABLE_H

#include <cstddef>
#include <string>
#include <vector>

// One column of a result table. Exactly one of the vectors holds the
// column's values, one per row, as its kind says: Text in texts, Real in
// reals (NaN: missing, an empty field of the table), Whole in wholes,
// Logical in logicals (written "true" and "false").
struct CWResultColumn {
    enum Kind { Text, Real, Whole, Logical };

    std::string name;
    Kind kind = Text;
    std::vector<std::string> texts;
    std::vector<double> reals;
    std::vector<long long> wholes;
    std::vector<bool> logicals;

    std::size_t Size() const;
};

// A table of results as values: the columns of the command line's TSV
// tables (TITLE_sets.tsv, TITLE_set_genes.tsv, TITLE_null.tsv,
// TITLE_simulation.tsv), in their order, with their values. Those files are
// written as Tsv() of these very values.
struct CWResultTable {
    std::vector<CWResultColumn> columns;

    std::size_t Rows() const { return columns.empty() ? 0 : columns.front().Size(); }
    // The column of that name; null when there is none.
    const CWResultColumn* Column(const std::string& name) const;
    // The table as the TSV file holds it (CWTsvWriter's form: header line,
    // LF line ends, quoted fields where needed, shortest round-trip numbers,
    // missing values empty).
    std::string Tsv() const;
};

#endif
