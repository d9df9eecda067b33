#ifndef ORVEX_REPORT_WRUNRECORD_H
#define ORVEX_REPORT_WRUNRECORD_H

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/WImportRecord.h"

class CWBrantUserI;
class CWSimulationUserI;

// What the command line said, as the records need it.
struct CWRunFacts {
    std::vector<std::string> commandLine;
    int mode = 0;
    bool perTask = false;  // the per-task layout of the random numbers
    int threads = 1;       // as asked for
    int ranks = 1;
    bool quiet = false;
    std::vector<std::string> sets;            // --set NAME=VALUE
    std::vector<std::string> simulationSets;  // --simulation-set NAME=VALUE
};

// How far a run got: `committed` of its `planned` tasks; stoppedBy names
// the signal that stopped it (empty: it went on to its end).
struct CWRunExtent {
    std::string tasks;  // "permutations" or "simulations"
    long long committed = 0;
    long long planned = 0;
    std::string stoppedBy;
};

// TITLE_run.json: version, command line, the groups and the slides each
// stage draws from them (slides_drawn), every parameter as used, seeds,
// layout, threads and ranks, how far the run got (partial: fewer tasks
// committed than planned), start and end time, seconds, peak memory and
// the SHA-256 of every input file (of the bytes the run read). The one
// file whose bytes differ between runs.
class CWRunRecord {
public:
    // inputs: the files the run read, each with the SHA-256 of its bytes.
    CWRunRecord(std::string title, CWRunFacts facts, std::vector<std::pair<std::string, std::string>> inputs = {});

    // An analysis's groups as the page names them (from TITLE.samples.tsv's
    // labels, otherwise A and B) and the gene annotation it used (empty:
    // none); recorded as "groups" and "gene_annotation".
    void SetGroups(std::string labelA, int slidesA, std::string labelB, int slidesB);
    void SetGeneAnnotation(std::string fileName) { geneAnnotation = std::move(fileName); }
    // What the import did to make the data, recorded as "import" (null
    // when not known).
    void SetImport(CWImportRecord record) { import = std::move(record); }
    // The SHA-256 of an input file as the record took it; empty when it is
    // not among the inputs.
    std::string InputSha256(const std::string& fileName) const;

    // The record as of now; `search` and `study` may be null (not read).
    std::string Json(const CWBrantUserI* search, const CWSimulationUserI* study, const CWRunExtent& extent) const;

private:
    std::string title;
    CWRunFacts facts;
    std::chrono::system_clock::time_point startTime;
    std::chrono::steady_clock::time_point startClock;
    std::vector<std::pair<std::string, std::string>> inputs;
    struct Group {
        std::string label;
        int slides = 0;
    };
    std::vector<Group> groups;   // A then B; empty: not known
    std::string geneAnnotation;  // the mode's input files that exist, with their SHA-256
    std::optional<CWImportRecord> import;
};

#endif
