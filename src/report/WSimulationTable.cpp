/*
 * Keeps one row per simulation and converts the rows to TSV text and back. Add must follow the
 * evaluation's counting of the same simulation, because it copies the running rates as they stand
 * at that moment. Text leaves those running rates out, and Load computes them anew from the rates
 * of the single simulations. After a successful Load, Add continues the list behind the loaded
 * rows.
 */
#include "report/WSimulationTable.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "report/WResultTables.h"
#include "simulation/WSSimulation.h"

void CWSimulationTable::Add(int simulation, const CWSSimulation& evaluation, const CWPTestedSets& tested)
{
    // The simulation's own contribution, as the summary counted it.
    const CWSSimulation::Score score = evaluation.ScoreOf(tested);
    Row row;
    row.simulation = simulation;
    for (int k = 1; k <= tested.GetVectors(); ++k) {
        // Written as a negated <= so that a NaN p-value is skipped too.
        if (!(tested.GetPValueAt(k) <= evaluation.GetSignificanceLevel())) continue;
        bool holdsGene = false;
        // Entries below 1 are no genes; a set holding nothing else is not counted, however small
        // its p-value.
        for (int j = 1; j <= tested.GetVectorLength(); ++j) holdsGene = holdsGene || tested(k, j) >= 1;
        if (holdsGene) ++row.setsFound;
    }
    for (const int s : score.sets) row.setsRecovered += s;
    for (const int g : score.genes) row.genesFound += g;
    // rate2 is falseFound / planted, exact for any realistic count.
    const int planted = evaluation.GetSetCount() * evaluation.GetSetSize();
    // Turns the rate back into a count: 2 sets of 5 plant 10 genes, so a rate of 0.3 means 3.
    // Rounding is needed because the product can land just below the whole number.
    row.genesFalse = static_cast<int>(std::llround(score.proportion2 * planted));
    row.rate1 = score.proportion1;
    row.rate2 = score.proportion2;
    row.fdr1 = evaluation.GetFdr1();
    row.fdr2 = evaluation.GetFdr2();
    rows.push_back(row);
}

std::string CWSimulationTable::Text() const { return CWResultTables::Simulations(rows).Tsv(); }

bool CWSimulationTable::Load(const std::string& text, int upTo)
{
    std::istringstream in(text);
    std::string line;
    // Text without even a header line will do only when no simulations are asked for.
    if (!std::getline(in, line)) return upTo == 0;
    std::vector<Row> loaded;
    double fdr1 = 0.0, fdr2 = 0.0;
    // The size is tested first, so lines after row upTo are neither read nor checked.
    while (static_cast<int>(loaded.size()) < upTo && std::getline(in, line)) {
        std::istringstream fields(line);
        Row r;
        std::string rate1, rate2;
        // Row numbers must run 1, 2, 3 without a gap, so a missing or repeated simulation makes
        // the load fail.
        if (!(fields >> r.simulation >> r.setsFound >> r.setsRecovered >> r.genesFound >> r.genesFalse >> rate1 >>
              rate2) ||
            r.simulation != static_cast<int>(loaded.size()) + 1)
            return false;
        r.rate1 = std::strtod(rate1.c_str(), nullptr);
        r.rate2 = std::strtod(rate2.c_str(), nullptr);
        const int n = r.simulation;
        // Running mean without a stored sum: rates 0.2 and 0.4 give 0.2, then 0.2 + (0.4 - 0.2) /
        // 2 = 0.3.
        fdr1 += (r.rate1 - fdr1) / n;
        fdr2 += (r.rate2 - fdr2) / n;
        r.fdr1 = fdr1;
        r.fdr2 = fdr2;
        loaded.push_back(r);
    }
    if (static_cast<int>(loaded.size()) != upTo) return false;
    // Assigned only after every check has passed, so a failed load leaves the existing rows as
    // they were.
    rows = loaded;
    return true;
}
