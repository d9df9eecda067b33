#ifndef ORVEX_API_WTITLEINPUTS_H
#define ORVEX_API_WTITLEINPUTS_H

#include <string>
#include <vector>

#include "report/WRunInputs.h"

class CWSearch;

// The inputs of a run on a title's files, read once before anything is
// reported: an analysis's TITLE.marr, TITLE_UI.txt, TITLE.samples.tsv,
// TITLE.genes.tsv and TITLE.import.json; a study's TITLE_simu_UI.txt and
// TITLE_UI.txt. Reading reports nothing: a missing or bad file is the run's
// to report where it always did (the data's before the parameters').
class CWTitleInputs {
public:
    // mode 1: a study's; otherwise an analysis's. sets and simulationSets
    // (--set, --simulation-set) give CWRunInputs::search and ::simulation.
    static CWRunInputs Read(const std::string& title, int mode, const std::vector<std::string>& sets,
                            const std::vector<std::string>& simulationSets);

    // The search takes an analysis's inputs as read: a CWBrantSearch its
    // parameter file, then ReadData the data's bytes, reporting both as the
    // classic run does (a missing TITLE.marr: "No such file: TITLE.marr").
    static void Give(CWSearch& search, const CWRunInputs& inputs, const std::string& title, int mode);
    // An analysis's inputs read (as Read with mode 0; the data is read in
    // `mode`) and given to the search; the inputs as read.
    static CWRunInputs Load(CWSearch& search, const std::string& title, int mode,
                            const std::vector<std::string>& sets = {},
                            const std::vector<std::string>& simulationSets = {});
};

#endif
