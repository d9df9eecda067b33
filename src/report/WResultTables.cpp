/*
 * Builds the tables of an analysis and of a study column by column, a row being one push to each
 * column. For an analysis, Marks settles which sets were found and asks Overlaps which earlier
 * sets share their genes; Sets takes its found and overlaps columns from those marks, while
 * SetGenes tests gene by gene. Set, gene and slide numbers start at 1 but the vectors behind them
 * at 0, so the code shifts by one wherever it crosses between them.
 */
#include "report/WResultTables.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "search/WSearch.h"

namespace {

// The reference returned points into the table's vector, so the next Add may move the columns and
// leave it dangling. The callers here ignore it, add all their columns first and then reach them
// by index.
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

std::string CWResultTables::Symbol(const std::vector<std::string>& symbols, int g)
{
    // Row 0 would pass the size test and then read symbols[-1], hence the lower bound. With two
    // symbols, row 2 gives symbols[1] and row 3 an empty string.
    return g >= 1 && static_cast<size_t>(g) <= symbols.size() ? symbols[g - 1] : std::string();
}

std::string CWResultTables::DisplayName(const CWSearch& search, const std::vector<std::string>& symbols, int g)
{
    const std::string symbol = Symbol(symbols, g);
    const std::string label = GeneLabel(search, g);
    return symbol.empty() ? label : symbol + " (" + label + ")";
}

CWResultTables::Effect CWResultTables::Effects(const CWSearch& search, int g)
{
    const int slidesA = search.GetSlidesA();
    const int slidesB = search.GetSlidesB();
    // The slides of A come first and those of B follow, so one buffer serves both groups: with 3
    // slides in A and 2 in B, A is values[0] to values[2] and B starts at values + 3, which is how
    // the Welch test gets them.
    std::vector<double> values(slidesA + slidesB);
    for (int k = 1; k <= slidesA + slidesB; ++k) values[k - 1] = search.GetValueAt(g, k);
    double sumA = 0.0;
    for (int k = 0; k < slidesA; ++k) sumA += values[k];
    double sumB = 0.0;
    for (int k = 0; k < slidesB; ++k) sumB += values[slidesA + k];
    Effect effect;
    // A group without slides gets a NaN mean instead of a division by zero, and the fold change
    // then becomes NaN as well, an empty field in the table.
    effect.meanA = slidesA > 0 ? sumA / slidesA : NAN;
    effect.meanB = slidesB > 0 ? sumB / slidesB : NAN;
    effect.foldChange = effect.meanB - effect.meanA;
    effect.welch = CWWelchTest::Of(values.data(), slidesA, values.data() + slidesA, slidesB);
    return effect;
}

double CWResultTables::PValuePlus1(int count, int permutations)
{
    // Adding one to both keeps the result above 0: a count of 0 in 999 permutations gives 0.001,
    // and before any permutation it is 1 / 1. The casts come before the additions, so these cannot
    // overflow an int.
    return (static_cast<double>(count) + 1.0) / (static_cast<double>(permutations) + 1.0);
}

std::vector<std::vector<int>> CWResultTables::Overlaps(const std::vector<std::vector<long long>>& genes)
{
    // Through the sets that hold each gene, so that a million sets (most of
    // them not found, with no genes) take no time.
    std::vector<std::vector<int>> overlaps(genes.size());
    // For each gene, the sets seen so far that hold it, in ascending order.
    std::unordered_map<long long, std::vector<int>> holders;
    for (std::size_t k = 0; k < genes.size(); ++k) {
        std::vector<int>& earlier = overlaps[k];
        // The holders are read before this set joins them below, so a set never lists itself. With
        // the sets {5, 7}, {7, 9} and {5, 9}, set 3 gets 1 through gene 5 and 2 through gene 9.
        for (const long long g : genes[k]) {
            const auto it = holders.find(g);
            if (it != holders.end()) earlier.insert(earlier.end(), it->second.begin(), it->second.end());
        }
        // An earlier set that shares several genes was inserted once for each of them. std::unique
        // drops only equal neighbours, so the sort has to come first.
        std::sort(earlier.begin(), earlier.end());
        earlier.erase(std::unique(earlier.begin(), earlier.end()), earlier.end());
        const int set = static_cast<int>(k) + 1;
        for (const long long g : genes[k]) {
            std::vector<int>& sets = holders[g];
            // A gene listed twice in one set must not register that set twice. Looking at the last
            // entry is enough, as the sets are taken in ascending order.
            if (sets.empty() || sets.back() != set) sets.push_back(set);
        }
    }
    return overlaps;
}

std::vector<CWResultTables::SetMark> CWResultTables::Marks(const CWSearch& search)
{
    const CWPTestedSets& tested = search.GetTestedSets();
    // A negative number of vectors counts as none; cast directly, it would become a huge size.
    std::vector<SetMark> marks(static_cast<std::size_t>(std::max(tested.GetVectors(), 0)));
    std::vector<std::vector<long long>> genes(marks.size());
    for (std::size_t k = 0; k < marks.size(); ++k) {
        const int i = static_cast<int>(k) + 1;
        // One position without a gene makes the whole set not found, and no later position can
        // turn the mark back.
        for (int j = 1; j <= tested.GetVectorLength(); ++j)
            marks[k].found = marks[k].found && search.IsGeneAt(tested(i, j));
        // The gene list of a set not found stays empty, so placeholders shared by two such sets
        // never count as an overlap.
        if (!marks[k].found) continue;
        for (int j = 1; j <= tested.GetVectorLength(); ++j) genes[k].push_back(tested(i, j));
    }
    const std::vector<std::vector<int>> overlaps = Overlaps(genes);
    for (std::size_t k = 0; k < marks.size(); ++k) marks[k].overlaps = overlaps[k];
    return marks;
}

std::string CWResultTables::Joined(const std::vector<int>& sets)
{
    std::string text;
    for (const int k : sets) text += (text.empty() ? "" : ",") + std::to_string(k);
    return text;
}

namespace {

// "4", "4 and 5", "4, 5 and 6".
std::string Listed(const std::vector<int>& numbers)
{
    // Three or more numbers one after another are "4 to 6", so that a
    // million sets not found make a short list.
    std::vector<std::string> items;
    // Each pass takes one run of consecutive numbers: 2, 4, 5, 6 becomes "2 and 4 to 6". A run of
    // just two is not shortened; its second number is left to the next pass, so 4, 5 becomes "4
    // and 5".
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        std::size_t last = k;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
        if (last >= k + 2) {
            items.push_back(std::to_string(numbers[k]) + " to " + std::to_string(numbers[last]));
            // The loop's own increment then moves on to the first number after the run.
            k = last;
        } else {
            items.push_back(std::to_string(numbers[k]));
        }
    }
    std::string text;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0) text += k + 1 == items.size() ? " and " : ", ";
        text += items[k];
    }
    return text;
}

}  // namespace

std::string CWResultTables::SetsNamed(const std::vector<int>& numbers)
{
    return (numbers.size() == 1 ? "set " : "sets ") + Listed(numbers);
}

std::string CWResultTables::MarksInWords(const std::vector<SetMark>& marks)
{
    std::vector<int> missing;
    std::string shared;
    for (std::size_t k = 0; k < marks.size(); ++k) {
        const int set = static_cast<int>(k) + 1;
        if (!marks[k].found) missing.push_back(set);
        if (marks[k].overlaps.empty()) continue;
        // Only the first entry spells out the phrase and the later ones lean on it, as in "set 2
        // shares genes with set 1, set 3 with sets 1 and 2".
        shared += shared.empty() ? "set " + std::to_string(set) + " shares genes with " + SetsNamed(marks[k].overlaps)
                                 : ", set " + std::to_string(set) + " with " + SetsNamed(marks[k].overlaps);
    }
    std::string text;
    if (!missing.empty()) text = "stage 2 did not find " + SetsNamed(missing);
    if (!shared.empty()) text += (text.empty() ? "" : ", and ") + shared;
    return text;
}

CWResultTable CWResultTables::Sets(const CWSearch& search, const std::vector<std::string>& symbols)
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
    Add(table, "symbols", CWResultColumn::Text);
    Add(table, "found", CWResultColumn::Logical);
    Add(table, "overlaps", CWResultColumn::Text);
    const std::vector<SetMark> marks = Marks(search);
    // From here on the columns are addressed by position, so c[0] to c[10] must follow the order
    // of the Add calls above; a column put in between shifts all the indexes after it.
    auto& c = table.columns;
    // A row per set, up to a million of them: no room for more.
    for (CWResultColumn& column : c) {
        column.texts.reserve(column.kind == CWResultColumn::Text ? marks.size() : 0);
        column.reals.reserve(column.kind == CWResultColumn::Real ? marks.size() : 0);
        column.wholes.reserve(column.kind == CWResultColumn::Whole ? marks.size() : 0);
        column.logicals.reserve(column.kind == CWResultColumn::Logical ? marks.size() : 0);
    }
    for (int i = 1; i <= tested.GetVectors(); ++i) {
        const SetMark& mark = marks[static_cast<std::size_t>(i) - 1];
        std::string genes;
        std::string rows;
        std::string symbolsOfSet;
        for (int j = 1; j <= tested.GetVectorLength(); ++j) {
            const int g = tested(i, j);
            if (!search.IsGeneAt(g)) continue;
            // The row list decides on the comma for all three lists, because a row number is never
            // empty while a symbol may be. Two genes of which only the second has the symbol X
            // thus give ",X", and the symbols stay aligned with the genes.
            if (!rows.empty()) {
                genes += ',';
                rows += ',';
                symbolsOfSet += ',';
            }
            genes += GeneLabel(search, g);
            symbolsOfSet += Symbol(symbols, g);
            rows += std::to_string(g);
        }
        const int count = tested.GetCountsAt(i);
        c[0].wholes.push_back(i);
        c[1].texts.push_back(genes);
        c[2].texts.push_back(rows);
        // A set not found has no statistic, and so no p-value.
        c[3].reals.push_back(mark.found ? tested.GetStatisticAt(i) : NAN);
        // The count and the number of permutations are written for a set not found too; only its
        // statistic and both p-values are missing.
        c[4].wholes.push_back(count);
        c[5].wholes.push_back(permutations);
        c[6].reals.push_back(mark.found && permutations > 0 ? tested.GetPValueAt(i) : NAN);
        c[7].reals.push_back(mark.found ? PValuePlus1(count, permutations) : NAN);
        c[8].texts.push_back(symbolsOfSet);
        c[9].logicals.push_back(mark.found);
        c[10].texts.push_back(Joined(mark.overlaps));
    }
    return table;
}

CWResultTable CWResultTables::SetGenes(const CWSearch& search, const std::vector<std::string>& symbols)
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
    Add(table, "symbol", CWResultColumn::Text);
    for (const char* name : {"log2_fold_change", "welch_t", "welch_df", "welch_p"})
        Add(table, name, CWResultColumn::Real);
    // The indexes below follow the order of the Add calls, including the names added in the two
    // loops: symbol is c[9], and the effects start at c[10].
    auto& c = table.columns;
    for (int i = 1; i <= tested.GetVectors(); ++i) {
        for (int j = 1; j <= tested.GetVectorLength(); ++j) {
            const int g = tested(i, j);
            // A placeholder gives no row here, so a set without genes is absent from this table
            // although Sets keeps a row for it. A gene that belongs to two sets has a row under
            // each.
            if (!search.IsGeneAt(g)) continue;
            double sumA = 0.0;
            for (int k = 1; k <= slidesA; ++k) sumA += search.GetValueAt(g, k);
            double sumB = 0.0;
            for (int k = 1; k <= slidesB; ++k) sumB += search.GetValueAt(g, slidesA + k);
            const double meanA = search.LinearMeanA(g);
            const double meanB = search.LinearMeanB(g);
            // This ratio is A over B while log2_fold_change is B minus A, so the two point in
            // opposite directions: linear means of 2 in A and 8 in B give a ratio of 0.25 and a
            // log2 of -2.
            const double ratio = meanA / meanB;
            c[0].wholes.push_back(i);
            c[1].wholes.push_back(g);
            c[2].texts.push_back(GeneLabel(search, g));
            c[3].reals.push_back(slidesA > 0 ? sumA / slidesA : NAN);
            c[4].reals.push_back(slidesB > 0 ? sumB / slidesB : NAN);
            c[5].reals.push_back(meanA);
            c[6].reals.push_back(meanB);
            c[7].reals.push_back(ratio);
            c[8].reals.push_back(std::log2(ratio));
            c[9].texts.push_back(Symbol(symbols, g));
            const Effect effect = Effects(search, g);
            c[10].reals.push_back(effect.foldChange);
            // The test's numbers are used only when it is defined; whatever the result holds
            // otherwise must not look like a value in the table.
            c[11].reals.push_back(effect.welch.defined ? effect.welch.t : NAN);
            c[12].reals.push_back(effect.welch.defined ? effect.welch.df : NAN);
            c[13].reals.push_back(effect.welch.defined ? effect.welch.p : NAN);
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
        // The number comes from the position alone, so the outcomes must be in the order of the
        // permutations with none left out.
        table.columns[0].wholes.push_back(static_cast<long long>(b) + 1);
        table.columns[1].reals.push_back(outcomes[b]);
    }
    return table;
}

CWResultTable CWResultTables::Simulations(const std::vector<CWSimulationTable::Row>& rows)
{
    CWResultTable table;
    for (const char* name : {"simulation", "sets_found", "planted_sets_recovered", "genes_found", "genes_false"})
        Add(table, name, CWResultColumn::Whole);
    Add(table, "fdr1", CWResultColumn::Real);
    Add(table, "fdr2", CWResultColumn::Real);
    auto& c = table.columns;
    for (const CWSimulationTable::Row& r : rows) {
        // Columns are matched by position here as well: rate1 goes under fdr1 and rate2 under
        // fdr2.
        c[0].wholes.push_back(r.simulation);
        c[1].wholes.push_back(r.setsFound);
        c[2].wholes.push_back(r.setsRecovered);
        c[3].wholes.push_back(r.genesFound);
        c[4].wholes.push_back(r.genesFalse);
        c[5].reals.push_back(r.rate1);
        c[6].reals.push_back(r.rate2);
    }
    return table;
}
