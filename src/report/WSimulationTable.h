#ifndef ORVEX_REPORT_WSIMULATIONTABLE_H
#define ORVEX_REPORT_WSIMULATIONTABLE_H

#include <string>
#include <vector>

class CWSSimulation;
class CWPTestedSets;

// One row per committed simulation of a study, in order, for
// TITLE_simulation.tsv: simulation, sets_found (significant sets holding a
// gene), planted_sets_recovered, genes_found (distinct planted genes among
// the significant sets' genes), genes_false (the others) and the
// simulation's two rates (false genes over all discovered genes, 0 when none
// is discovered; false genes over the planted genes), whose running means are
// the summary's false discovery rates.
class CWSimulationTable {
public:
    struct Row {
        int simulation = 0;
        int setsFound = 0;
        int setsRecovered = 0;
        int genesFound = 0;
        int genesFalse = 0;
        double rate1 = 0.0;
        double rate2 = 0.0;
        // The summary's rates after this simulation.
        double fdr1 = 0.0;
        double fdr2 = 0.0;
    };

    // `evaluation` has counted simulation `simulation` with `tested`.
    void Add(int simulation, const CWSSimulation& evaluation, const CWPTestedSets& tested);
    const std::vector<Row>& Rows() const { return rows; }
    // The rows of simulations 1..upTo from a table Text() wrote (a resumed
    // study's simulations before it stopped), the running rates summed again
    // in order as the summary sums them; false for other text.
    bool Load(const std::string& text, int upTo);
    std::string Text() const;

private:
    std::vector<Row> rows;
};

#endif
