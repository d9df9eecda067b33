#ifndef ORVEX_REPORT_WRUNINPUTS_H
#define ORVEX_REPORT_WRUNINPUTS_H

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "search/WBrantUserI.h"
#include "simulation/WSimulationUserI.h"

// One input file's bytes as a run read them.
struct CWInputText {
    bool exists = false;  // there is something of that name
    bool read = false;    // and its bytes were read: text
    std::string text;
    // What reading it threw (a folder in its place), thrown again where
    // the run takes the file.
    std::exception_ptr failure;

    void ThrowAnyFailure() const
    {
        if (failure) std::rethrow_exception(failure);
    }
};

// The inputs of a run on a title's files, each read once when the run
// starts (api's CWTitleInputs): the search, the records and the page take
// these values and open none of the files. A file's errors are the run's to
// report where it always reported them.
struct CWRunInputs {
    CWInputText data;          // TITLE.marr (an analysis's)
    std::string dataSha256;    // of data.text (empty: none read)
    CWInputText samples;       // TITLE.samples.tsv
    CWInputText genes;         // TITLE.genes.tsv
    CWInputText importRecord;  // TITLE.import.json
    // TITLE_UI.txt as read, its warnings and refusal with it (empty: no such file).
    std::optional<CWBrantUserI> searchFile;
    // TITLE_simu_UI.txt as read (a study's; empty: no such file).
    std::optional<CWSimulationUserI> simulationFile;
    // What reading either parameter file threw (as CWInputText::failure).
    std::exception_ptr searchFailure;
    std::exception_ptr simulationFailure;
    // The parameters as the run takes them: the file's (or the defaults)
    // with --set and --simulation-set applied, as far as those are taken.
    CWBrantUserI search;
    CWSimulationUserI simulation;
    // The run record's inputs: each file read, with the SHA-256 of its bytes.
    std::vector<std::pair<std::string, std::string>> digests;
};

#endif
