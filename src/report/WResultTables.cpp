/*
 * Flattens search results, permutation outcomes and simulation rows into tables of named, typed
 * columns. Each builder first adds its columns in output order and then appends one value to every
 * column per row through fixed indices, so the Add calls and the index numbers must change
 * together. Sets and SetGenes walk the same tested sets with 1-based indices and skip the same
 * entries, which lets their rows be joined by set number.
 */
#include "report/WResultTables.h"

#include <cmath>

#include "search/WSearch.h"

namespace {

// The returned reference points into table.columns, so the next Add may invalidate it by
// reallocating. The builders here ignore it and address the columns by index once all have been
// added.
CWResultColumn& Add(CWResultTable& table, const char* name, CWResultColumn::Kind kind)
{
    CWResultColumn column;
    column.name = name;
    column.kind = kind;
    table.columns.push_back(std::move(column));
    return table.columns.back();
}

}  // namespace

std::string CWResultTables::GeneLabel(const CWSearch& search, int g)
{
    if (search.GetMode() == 0) return search.GetGeneNameAt(g).str();
    return std::to_string(g);
}

double CWResultTables::PValuePlus1(int count, int permutations)
{
    // Both numbers become double before the addition, so the +1 cannot overflow an int. A count of
    // 0 in 999 permutations gives 1 / 1000 = 0.001 rather than 0, and 0 of 0 gives 1.
    return (static_cast<double>(count) + 1.0) / (static_cast<double>(permutations) + 1.0);
}

CWResultTable CWResultTables::Sets(const CWSearch& search)
{
    const CWPTestedSets& tested = search.GetTestedSets();
    const int permutations = tested.GetPermutations();
    CWResultTable table;
    Add(table, "set", CWResultColumn::Whole);
    Add(table, "genes", CWResultColumn::Text);
    Add(table, "rows", CWResultColumn::Text);
    Add(table, "statistic", CWResultColumn::Real);
    Add(table, "count", CWResultColumn::Whole);
    Add(table, "permutations", CWResultColumn::Whole);
    Add(table, "p_value", CWResultColumn::Real);
    Add(table, "p_value_plus1", CWResultColumn::Real);
    // The indices below follow the Add calls above: c[0] is set, c[7] is p_value_plus1.
    auto& c = table.columns;
    for (int i = 1; i <= tested.GetVectors(); ++i) {
        std::string genes;
        std::string rows;
        for (int j = 1; j <= tested.GetVectorLength(); ++j) {
            const int g = tested(i, j);
            // Entries that are no gene are skipped before the separator is written, so they leave
            // no stray comma. A set made only of them still gets its row below.
            if (!search.IsGeneAt(g)) continue;
            // One test on rows serves both lists: a row number is never an empty string, so the
            // two lists keep the same number of separators, as in "12,40" for rows 12 and 40.
            if (!rows.empty()) {
                genes += ',';
                rows += ',';
            }
            genes += GeneLabel(search, g);
            rows += std::to_string(g);
        }
        const int count = tested.GetCountsAt(i);
        c[0].wholes.push_back(i);
        c[1].texts.push_back(genes);
        c[2].texts.push_back(rows);
        c[3].reals.push_back(tested.GetStatisticAt(i));
        c[4].wholes.push_back(count);
        c[5].wholes.push_back(permutations);
        // NaN becomes an empty field in the TSV, which keeps "no permutations yet" apart from a
        // true p-value of 0.
        c[6].reals.push_back(permutations > 0 ? tested.GetPValueAt(i) : NAN);
        c[7].reals.push_back(PValuePlus1(count, permutations));
    }
    return table;
}

CWResultTable CWResultTables::SetGenes(const CWSearch& search)
{
    const CWPTestedSets& tested = search.GetTestedSets();
    const int slidesA = search.GetSlidesA();
    const int slidesB = search.GetSlidesB();
    CWResultTable table;
    Add(table, "set", CWResultColumn::Whole);
    Add(table, "row", CWResultColumn::Whole);
    Add(table, "gene", CWResultColumn::Text);
    for (const char* name :
         {"mean_log2_A", "mean_log2_B", "linear_mean_A", "linear_mean_B", "linear_ratio", "log2_linear_ratio"})
        Add(table, name, CWResultColumn::Real);
    auto& c = table.columns;
    for (int i = 1; i <= tested.GetVectors(); ++i) {
        for (int j = 1; j <= tested.GetVectorLength(); ++j) {
            const int g = tested(i, j);
            if (!search.IsGeneAt(g)) continue;
            double sumA = 0.0;
            for (int k = 1; k <= slidesA; ++k) sumA += search.GetValueAt(g, k);
            double sumB = 0.0;
            // Group B's slides follow group A's in the same row: with 3 slides in A, B starts at
            // column 4.
            for (int k = 1; k <= slidesB; ++k) sumB += search.GetValueAt(g, slidesA + k);
            const double meanA = search.LinearMeanA(g);
            const double meanB = search.LinearMeanB(g);
            // A over B: linear means of 8 and 2 give a ratio of 4 and a log2 ratio of 2, while a
            // negative log2 ratio means B is higher.
            const double ratio = meanA / meanB;
            c[0].wholes.push_back(i);
            c[1].wholes.push_back(g);
            c[2].texts.push_back(GeneLabel(search, g));
            // A group without slides has no mean, so its field stays missing.
            c[3].reals.push_back(slidesA > 0 ? sumA / slidesA : NAN);
            c[4].reals.push_back(slidesB > 0 ? sumB / slidesB : NAN);
            c[5].reals.push_back(meanA);
            c[6].reals.push_back(meanB);
            c[7].reals.push_back(ratio);
            c[8].reals.push_back(std::log2(ratio));
        }
    }
    return table;
}

CWResultTable CWResultTables::Null(const std::vector<double>& outcomes)
{
    CWResultTable table;
    Add(table, "permutation", CWResultColumn::Whole);
    Add(table, "statistic", CWResultColumn::Real);
    for (size_t b = 0; b < outcomes.size(); ++b) {
        // Permutations are numbered from 1 while outcomes is indexed from 0, so outcomes[0] is
        // written as permutation 1.
        table.columns[0].wholes.push_back(static_cast<long long>(b) + 1);
        table.columns[1].reals.push_back(outcomes[b]);
    }
    return table;
}

CWResultTable CWResultTables::Simulations(const std::vector<CWSimulationTable::Row>& rows)
{
    CWResultTable table;
    // CWSimulationTable::Load reads these columns back by position, five whole numbers and then
    // two rates, so a change of order here needs the same change there.
    for (const char* name : {"simulation", "sets_found", "planted_sets_recovered", "genes_found", "genes_false"})
        Add(table, name, CWResultColumn::Whole);
    Add(table, "fdr1", CWResultColumn::Real);
    Add(table, "fdr2", CWResultColumn::Real);
    auto& c = table.columns;
    for (const CWSimulationTable::Row& r : rows) {
        c[0].wholes.push_back(r.simulation);
        c[1].wholes.push_back(r.setsFound);
        c[2].wholes.push_back(r.setsRecovered);
        c[3].wholes.push_back(r.genesFound);
        c[4].wholes.push_back(r.genesFalse);
        // The columns fdr1 and fdr2 carry this simulation's own rates, not the running means in
        // r.fdr1 and r.fdr2. Load rebuilds those means from these values.
        c[5].reals.push_back(r.rate1);
        c[6].reals.push_back(r.rate2);
    }
    return table;
}
