#ifndef ORVEX_REPORT_WRESULTTABLES_H
#define ORVEX_REPORT_WRESULTTABLES_H

#include <string>
#include <vector>

#include "report/WResultTable.h"
#include "report/WSimulationTable.h"

class CWSearch;

// The analysis's results as tidy tables, beside the classic report and from
// the same numbers; the TSV files are the tables' Tsv().
class CWResultTables {
public:
    // TITLE_sets.tsv: one row per tested set: set, genes (names joined by
    // ","; the rows outside mode 0), rows, statistic, count, permutations,
    // p_value (count / permutations, missing before any permutation) and
    // p_value_plus1 ((count + 1) / (permutations + 1)). A placeholder set
    // keeps its row with empty genes and rows.
    static CWResultTable Sets(const CWSearch& search);
    // TITLE_set_genes.tsv: one row per gene of every set: set, row, gene,
    // mean_log2_A, mean_log2_B, linear_mean_A, linear_mean_B, linear_ratio
    // (as the classic report computes them) and log2_linear_ratio.
    static CWResultTable SetGenes(const CWSearch& search);
    // TITLE_null.tsv: permutation and the statistic it counted, in order.
    static CWResultTable Null(const std::vector<double>& outcomes);
    // TITLE_simulation.tsv: the columns CWSimulationTable describes.
    static CWResultTable Simulations(const std::vector<CWSimulationTable::Row>& rows);

    // The gene's name in mode 0, its row number otherwise.
    static std::string GeneLabel(const CWSearch& search, int g);
    static double PValuePlus1(int count, int permutations);
};

#endif
