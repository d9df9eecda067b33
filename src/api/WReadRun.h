#ifndef ORVEX_API_WREADRUN_H
#define ORVEX_API_WREADRUN_H

#include <string>

#include "api/WAnalysis.h"

// A command-line analysis read back from its files.
class CWReadRun {
public:
    // TITLE_sets.tsv, TITLE_set_genes.tsv, TITLE_null.tsv and TITLE_run.json
    // (its parameters become params, its text runJson) into the values an
    // in-memory run returns; setValues holds each set's genes and rows
    // (values empty: the tables do not hold them). Throws CWApiError naming
    // the file and what is wrong.
    static CWAnalysisResult Read(const std::string& title);
};

#endif
