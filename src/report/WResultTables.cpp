#include "report/WResultTables.h"

#include <cmath>

#include "report/WTsvWriter.h"
#include "search/WSearch.h"

std::string CWResultTables::GeneLabel(const CWSearch& search, int g)
{
    if (search.GetMode() == 0) return search.GetGeneNameAt(g).str();
    return std::to_string(g);
}

double CWResultTables::PValuePlus1(int count, int permutations)
{
    return (static_cast<double>(count) + 1.0) / (static_cast<double>(permutations) + 1.0);
}

std::string CWResultTables::Sets(const CWSearch& search)
{
    const CWPTestedSets& tested = search.GetTestedSets();
    const int permutations = tested.GetPermutations();
    CWTsvWriter table({"set", "genes", "rows", "statistic", "count", "permutations", "p_value", "p_value_plus1"});
    for (int i = 1; i <= tested.GetVectors(); ++i) {
        std::string genes;
        std::string rows;
        for (int j = 1; j <= tested.GetVectorLength(); ++j) {
            const int g = tested(i, j);
            if (!search.IsGeneAt(g)) continue;
            if (!rows.empty()) {
                genes += ',';
                rows += ',';
            }
            genes += GeneLabel(search, g);
            rows += std::to_string(g);
        }
        const int count = tested.GetCountsAt(i);
        table.Whole(i).Text(genes).Text(rows).Number(tested.GetStatisticAt(i)).Whole(count).Whole(permutations);
        if (permutations > 0)
            table.Number(tested.GetPValueAt(i));
        else
            table.Empty();
        table.Number(PValuePlus1(count, permutations));
        table.EndRow();
    }
    return table.Result();
}

std::string CWResultTables::SetGenes(const CWSearch& search)
{
    const CWPTestedSets& tested = search.GetTestedSets();
    const int slidesA = search.GetSlidesA();
    const int slidesB = search.GetSlidesB();
    CWTsvWriter table({"set", "row", "gene", "mean_log2_A", "mean_log2_B", "linear_mean_A", "linear_mean_B",
                       "linear_ratio", "log2_linear_ratio"});
    for (int i = 1; i <= tested.GetVectors(); ++i) {
        for (int j = 1; j <= tested.GetVectorLength(); ++j) {
            const int g = tested(i, j);
            if (!search.IsGeneAt(g)) continue;
            double sumA = 0.0;
            for (int k = 1; k <= slidesA; ++k) sumA += search.GetValueAt(g, k);
            double sumB = 0.0;
            for (int k = 1; k <= slidesB; ++k) sumB += search.GetValueAt(g, slidesA + k);
            const double meanA = search.LinearMeanA(g);
            const double meanB = search.LinearMeanB(g);
            const double ratio = meanA / meanB;
            table.Whole(i).Whole(g).Text(GeneLabel(search, g));
            table.Number(slidesA > 0 ? sumA / slidesA : NAN).Number(slidesB > 0 ? sumB / slidesB : NAN);
            table.Number(meanA).Number(meanB).Number(ratio).Number(std::log2(ratio));
            table.EndRow();
        }
    }
    return table.Result();
}

std::string CWResultTables::Null(const std::vector<double>& outcomes)
{
    CWTsvWriter table({"permutation", "statistic"});
    for (size_t b = 0; b < outcomes.size(); ++b) {
        table.Whole(static_cast<long long>(b) + 1).Number(outcomes[b]);
        table.EndRow();
    }
    return table.Result();
}
