/*
 * Runs one simulation in two steps: the draw and the search with their output lines held back,
 * then the commit that releases the lines and updates the study's evaluation. A stop during the
 * first step leaves the evaluation as the previous simulation left it.
 */
#include "api/WStudyRun.h"

#include <sstream>

#include "search/WBrantSearch.h"
#include "search/WRunObserver.h"
#include "simulation/WNormalMicroArray4.h"
#include "simulation/WSSimulation.h"
#include "support/WOutput.h"
#include "support/WTaskCapture.h"

void CWStudyRun::Simulation(CWBrantSearch& search, int i, CWNormalMicroArray4& generator, CWSSimulation& evaluation,
                            IWRunObserver& observer, const std::function<void(const std::string&)>& readData,
                            const std::function<void()>& writeSummary)
{
    std::ostream& out = Out();
    search.BoundReportsPerAnalysis(true);
    std::string lines;
    WithLinesKept(out, lines, [&] {
        Out() << "Simulation # " << i << std::endl;
        generator.Realize();
        std::ostringstream data;
        data << static_cast<CWMicroArray<double>&>(generator);
        readData(data.str());
        search.StartSearch();
    });
    CommitWithLines(&observer, i, out, lines, [&] {
        // Must precede the observer and the summary, which read the evaluation with this
        // simulation already counted.
        search.UpdateSimulation(evaluation);
        observer.SimulationDone(i, evaluation, search.GetTestedSets());
        writeSummary();
    });
}
