#ifndef ORVEX_REPORT_WIMPORTRECORD_H
#define ORVEX_REPORT_WIMPORTRECORD_H

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

// What an import did to its sources to make the data: TITLE.import.json,
// which orvex import writes beside TITLE.marr, and the "import" of the run
// record. The front ends fill the same record when they transform the
// values themselves, with the names of their own sources (and no SHA-256).
struct CWImportRecord {
    struct Source {
        std::string role;    // "matrix", "samples", "gct", "cls", "series_matrix", "annotation", or a front end's
        std::string file;    // as given
        std::string sha256;  // of its bytes; empty: not known
    };
    struct CpmFilter {
        bool applied = false;
        double minCpm = 1;
        long long minSamples = 0;
        long long genesDropped = 0;
    };

    std::string dataFile;    // "TITLE.marr"; empty: data in memory
    std::string dataSha256;  // of the data file as the import wrote it; empty: not known
    std::vector<Source> sources;
    std::string control;  // the labels of groups A and B, and their samples
    std::string treatment;
    long long samplesA = 0;
    long long samplesB = 0;
    long long samplesInSource = 0;
    long long samplesDropped = 0;            // of other groups
    std::vector<std::string> droppedLabels;  // their labels, sorted
    long long genesInSource = 0;             // rows of the source
    long long missingDropped = 0;            // genes with missing values dropped
    std::string collapse = "none";           // repeated ids: "none", "max-mean", "mean" or "first"
    long long rowsCollapsed = 0;             // rows that repeated an earlier row's id
    std::string transform = "none";          // "none", "log2(x+1)" or "log2 CPM"
    std::string transformChosenBy;           // "--counts", "--log2 yes", "--log2 auto: ..." or a front end's words
    std::vector<double> librarySizes;        // log2 CPM: of every written sample, A first
    std::string librarySizesIn;              // or where they are: "TITLE.samples.tsv, column library_size"
    CpmFilter cpmFilter;
    long long genesWritten = 0;

    nlohmann::ordered_json ToJson() const;
    // The record of ToJson's form; fields that are missing keep their
    // defaults. Throws std::invalid_argument naming a field of the wrong
    // type or an unknown transform.
    static CWImportRecord FromJson(const nlohmann::ordered_json& json);

    // The strip plots' value axis the transform implies: "log2 CPM", or
    // empty when the page's own rule decides.
    std::string ValueAxis() const;
    // What the import did, in one sentence for the page.
    std::string Summary() const;

    // TITLE.import.json's text (null: no such file), taken for the analysis
    // of TITLE.marr whose SHA-256 is dataSha256: true, with the record, when
    // it reads as one whose data_sha256 is dataSha256 (or empty). False
    // without a file (warning empty) or, with the warning why it goes
    // unused, for one that is not.
    static bool TakeBeside(const std::string& title, const std::string* text, const std::string& dataSha256,
                           CWImportRecord& record, std::string& warning);
};

#endif
