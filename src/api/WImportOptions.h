#ifndef ORVEX_API_WIMPORTOPTIONS_H
#define ORVEX_API_WIMPORTOPTIONS_H

#include <string>

// What `orvex import` is asked to do: the source, how its samples are
// grouped, its annotation, and the transforms of its values.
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
    Log2 log2 = Log2::Auto;
    bool counts = false;  // whole counts, written as log2 counts per million
    double minCpm = 1;
    int minSamples = -1;  // -1: the smaller group's size
};

#endif
