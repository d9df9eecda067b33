#ifndef ORVEX_API_WIMPORTOPTIONS_H
#define ORVEX_API_WIMPORTOPTIONS_H

#include <optional>
#include <string>

// What `orvex import` is asked to do: the source, how its samples are
// grouped, its annotation, and the transforms of its values. An empty text
// and an unset value are options not given.
struct CWImportOptions {
    enum class Source { Matrix, Gct, SeriesMatrix };
    enum class Collapse { Refuse, MaxMean, Mean, First };
    enum class Log2 { Auto, Yes, No };

    std::string title;  // writes TITLE.marr, TITLE.samples.tsv, TITLE.genes.tsv
    Source source = Source::Matrix;
    std::string sourceFile;
    std::string clsFile;       // Gct
    std::string samplesFile;   // Matrix, SeriesMatrix: the sample sheet ("" with a group field)
    std::string groupColumn;   // the sheet's column of labels
    std::string sampleColumn;  // the sheet's column of sample names ("": "sample", else the first)
    std::string groupField;    // SeriesMatrix without a sheet
    std::string idColumn;      // the matrix's (and the annotation's) id column; "": the first (annotation: ID)
    std::string annotationFile;
    std::string symbolColumn;  // the annotation's symbol column; "": found by name
    std::string control;       // the label of group A
    std::string treatment;     // the label of group B
    bool force = false;        // replace existing files
    bool dropMissing = false;  // drop genes with missing values instead of refusing
    Collapse collapse = Collapse::Refuse;
    std::optional<Log2> log2;       // unset: Auto
    bool counts = false;            // whole counts, written as log2 counts per million
    std::optional<double> minCpm;   // unset: 1
    std::optional<int> minSamples;  // unset: the smaller group's size

    // Which options go together, under their command-line names: "" when
    // these do, else the refusal ("--samples is needed with --matrix",
    // "--cls does not go with --gct", "--control and --treatment name the
    // same label", ...). CWImport::Run refuses what this refuses.
    std::string Check() const;

    Log2 Log2Or() const { return log2.value_or(Log2::Auto); }
    double MinCpmOr() const { return minCpm.value_or(1); }
};

#endif
