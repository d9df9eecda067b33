#ifndef ORVEX_REPORT_WHTMLREPORT_H
#define ORVEX_REPORT_WHTMLREPORT_H

#include <string>
#include <utility>
#include <vector>

class CWSearch;
class CWSSimulation;

#include "report/WSimulationTable.h"

// The self-contained pages (inline SVG, no script, nothing fetched) in
// polyglot markup: they parse as XML and as HTML to the same tree.
class CWHtmlReport {
public:
    // Name and value, shown in a short list at the top of a page.
    using Brief = std::vector<std::pair<std::string, std::string>>;
    // Each page takes `partial`, a line under its heading that says the
    // results are of part of the run (empty: the whole run).

    // The names an analysis page shows beside the search's own.
    struct Names {
        std::vector<std::string> samples;  // by column, A first (missing ones: A1.., B1..)
        std::string groupA = "A";          // the groups' labels
        std::string groupB = "B";
        std::vector<std::string> symbols;  // the genes' symbols by row (index row - 1); may be empty
        // The strip plots' value axis ("log2 CPM" for counts); empty: "log2
        // expression", or "value" for values that look unlogged.
        std::string valueAxis;
        std::string imported;  // what the import did, one sentence; empty: not known
    };

    // TITLE.html: orvex's version, what was found in one sentence, the
    // groups, the brief, the sets table with names (SYMBOL (id)) and both
    // p-values, a histogram of the permutation statistics with one mark per
    // set, and per set its genes' descriptive effects (fold change, Welch's
    // t and p), a heatmap of its genes over all slides and a strip plot per
    // gene. Values that look unlogged are said to be so, and the plots' axis
    // says "value" rather than "log2 expression" (or names.valueAxis).
    static std::string Analysis(const CWSearch& search, const std::vector<double>& nulls, const Names& names,
                                const Brief& brief, const std::string& partial = std::string());
    static std::string Analysis(const CWSearch& search, const std::vector<double>& nulls,
                                const std::vector<std::string>& sampleNames, const Brief& brief,
                                const std::string& partial = std::string());
    // TITLE_simulation.html: recovery of every planted set, of all sets and
    // all genes, and both false discovery rates over the simulations so far.
    static std::string Simulation(const std::string& title, const CWSSimulation& evaluation,
                                  const std::vector<CWSimulationTable::Row>& rows, const Brief& brief,
                                  const std::string& partial = std::string());

    // The histogram alone: bars of `nulls`, a mark (class "mark") per entry
    // of `marks` (a not-a-number drawn at the left edge, dashed).
    static std::string Histogram(const std::vector<double>& nulls, const std::vector<double>& marks,
                                 const std::vector<std::string>& markLabels);
};

#endif
