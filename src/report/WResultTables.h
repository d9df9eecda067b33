#ifndef ORVEX_REPORT_WRESULTTABLES_H
#define ORVEX_REPORT_WRESULTTABLES_H

#include <string>
#include <vector>

#include "report/WResultTable.h"
#include "report/WSimulationTable.h"
#include "stats/WWelchTest.h"

class CWSearch;

// The analysis's results as tidy tables, beside the classic report and from
// the same numbers; the TSV files are the tables' Tsv().
class CWResultTables {
public:
    // TITLE_sets.tsv: one row per tested set: set, genes (names joined by
    // ","; the rows outside mode 0), rows, statistic, count, permutations,
    // p_value (count / permutations, missing before any permutation) and
    // p_value_plus1 ((count + 1) / (permutations + 1)), symbols (the genes'
    // symbols joined by ",", an unknown one empty; all empty without
    // `symbols`), found and overlaps (Marks; the earlier sets joined by ",").
    // A set not found keeps its row with empty genes and rows and a missing
    // statistic, p_value and p_value_plus1.
    // `symbols`: by row (index row - 1), from TITLE.genes.tsv; may be empty.
    static CWResultTable Sets(const CWSearch& search, const std::vector<std::string>& symbols = {});
    // TITLE_set_genes.tsv: one row per gene of every set: set, row, gene,
    // mean_log2_A, mean_log2_B, linear_mean_A, linear_mean_B, linear_ratio
    // (as the classic report computes them), log2_linear_ratio, symbol, and
    // the descriptive effects of Effects: log2_fold_change, welch_t,
    // welch_df, welch_p (missing where Welch's test is undefined).
    static CWResultTable SetGenes(const CWSearch& search, const std::vector<std::string>& symbols = {});
    // TITLE_null.tsv: permutation and the statistic it counted, in order.
    static CWResultTable Null(const std::vector<double>& outcomes);
    // TITLE_simulation.tsv: the columns CWSimulationTable describes.
    static CWResultTable Simulations(const std::vector<CWSimulationTable::Row>& rows);

    // What a tested set is: whether stage 2 found it, and the earlier sets
    // it shares genes with. A set is found when every position holds a gene:
    // a set that stage 2 could not find (its pool ran out of genes) is
    // recorded as placeholders with the statistic -100. A set not found
    // shares genes with none.
    struct SetMark {
        bool found = true;
        std::vector<int> overlaps;
    };
    static std::vector<SetMark> Marks(const CWSearch& search);
    // For each set (genes[k] the genes of set k + 1, none for a set not
    // found), the earlier sets that hold one of its genes, ascending.
    static std::vector<std::vector<int>> Overlaps(const std::vector<std::vector<long long>>& genes);
    // "1" or "1,3"; empty for none.
    static std::string Joined(const std::vector<int>& sets);
    // "set 4", "sets 4 and 5", "sets 2, 4 and 5", "sets 4 to 6" (three or more in a row).
    static std::string SetsNamed(const std::vector<int>& sets);
    // The marks in words, e.g. "stage 2 did not find sets 4 and 5, and set 3
    // shares genes with set 2"; empty when every set was found and none
    // shares genes with another.
    static std::string MarksInWords(const std::vector<SetMark>& marks);

    // The gene's name in mode 0, its row number otherwise.
    static std::string GeneLabel(const CWSearch& search, int g);
    // Its symbol (empty when unknown).
    static std::string Symbol(const std::vector<std::string>& symbols, int g);
    // "SYMBOL (label)" when the symbol is known, the label otherwise.
    static std::string DisplayName(const CWSearch& search, const std::vector<std::string>& symbols, int g);

    // A gene's effect, descriptive (not the set's test): the mean of B minus
    // the mean of A of the values as they are (a log2 fold change for log2
    // data, up in B positive), and Welch's t-test of B against A.
    struct Effect {
        double meanA = 0.0;
        double meanB = 0.0;
        double foldChange = 0.0;
        CWWelchTest::Result welch;
    };
    static Effect Effects(const CWSearch& search, int g);
    static double PValuePlus1(int count, int permutations);
};

#endif
