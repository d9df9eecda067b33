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

    // TITLE.html: the brief, the sets table with names and both p-values, a
    // histogram of the permutation statistics with one mark per set, and per
    // set a heatmap of its genes over all slides and a strip plot per gene.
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
