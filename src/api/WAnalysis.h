#ifndef ORVEX_API_WANALYSIS_H
#define ORVEX_API_WANALYSIS_H

#include <optional>
#include <string>
#include <vector>

#include "api/WRunContext.h"
#include "api/WRunSettings.h"
#include "report/WImportRecord.h"
#include "report/WResultTable.h"
#include "search/WBrantUserI.h"

// An analysis's data in memory: a matrix of values with gene names and the
// group of every column.
struct CWAnalysisInput {
    int genes = 0;
    int samples = 0;
    // Row-major, genes x samples: values[g * samples + s]. A missing value
    // (NaN) or an infinite one is refused, as orvex import refuses it.
    std::vector<double> values;
    // One per gene (any characters but none empty; duplicates allowed as in
    // a .marr file).
    std::vector<std::string> geneNames;
    // One per column: 0 control (group A), 1 treatment (group B), -1
    // dropped. The run's slides are the control columns, then the treatment
    // columns, each in the given order.
    std::vector<int> group;
    // Optional, one per column: kept in the result in the run's order.
    std::vector<std::string> sampleNames;
    // Optional, one per gene: the genes' symbols (an unknown one empty), as
    // TITLE.genes.tsv gives them to the command line: the `symbols` column of
    // the sets and the `symbol` column of the set genes.
    std::vector<std::string> symbols;
    // Optional: the names of the control and treatment groups (the control
    // and treatment values of the grouping), as the `label` column of
    // TITLE.samples.tsv gives them to the command line: the run record's
    // "groups" and the warnings name them. Empty: "A" and "B". Two labels
    // given must differ.
    std::string controlLabel;
    std::string treatmentLabel;
    // Mode 0 (the tables name the genes) when true, mode 2 (genes as their
    // row numbers) when false.
    bool withNames = true;
    // Optional: what was done to the source to make these values (the
    // transform, the genes and samples dropped, repeated ids collapsed), as
    // orvex import records it in TITLE.import.json: the run record's
    // "import" (null when not given).
    std::optional<CWImportRecord> importRecord;
};

// One tested set's genes with their values.
struct CWSetValues {
    int set = 0;                     // 1-based, as in the tables
    std::vector<std::string> genes;  // as the tables label them
    std::vector<long long> rows;     // 1-based rows of the run's matrix
    // Row-major, genes.size() x (slidesA + slidesB): the run's slides, A then B.
    std::vector<double> values;
};

// What an analysis gives: the values of the CLI's tables and records.
struct CWAnalysisResult {
    CWResultTable sets;      // TITLE_sets.tsv
    CWResultTable setGenes;  // TITLE_set_genes.tsv
    CWResultTable null;      // TITLE_null.tsv
    // Every tested set with genes, in set order (a placeholder set has none).
    std::vector<CWSetValues> setValues;
    int slidesA = 0;
    int slidesB = 0;
    // The slides one draw takes from group A and from group B in stage 1
    // (used_slides_A/B) and stage 2 (chosen_slides_from_A/B), as the search
    // resolves them against the groups (TITLE_run.json's slides_drawn).
    int drawnA1 = 0;
    int drawnB1 = 0;
    int drawnA2 = 0;
    int drawnB2 = 0;
    // The run's slides in order, A then B (empty when none were given).
    std::vector<std::string> sampleNames;
    // The parameters as used.
    CWBrantUserI params;
    // The run's facts as TITLE_run.json holds them (for a run read back:
    // the file's text).
    std::string runJson;
};

// The analysis (the run modes other than 1) on data in memory.
class CWAnalysis {
public:
    // Runs the search on the data as labelled and its permutations, as
    // "orvex TITLE" (mode 0, or mode 2 without names) does on the same data
    // imported, parameters and layout: the tables are equal value for value
    // at every thread count. The classic standard-output lines reach
    // context.classicOut, warnings context.messages; no file is written.
    // Throws CWApiError for refused input (the message names the field, gene
    // or column and what is wrong), CWRunStopped when context.stop is
    // requested, CWApiError(kAnotherRunMessage) while another run is in
    // progress in this process.
    static CWAnalysisResult Run(const CWAnalysisInput& input, const CWBrantUserI& parameters,
                                const CWRunSettings& settings, CWRunContext& context);
};

#endif
