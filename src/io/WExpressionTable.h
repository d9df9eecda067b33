#ifndef ORVEX_IO_WEXPRESSIONTABLE_H
#define ORVEX_IO_WEXPRESSIONTABLE_H

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

// A genes-by-samples table as a source file holds it: the samples in the
// file's order, each gene with its values (NaN where the value is missing).
// The genes and values are kept in deques: a growing table is never copied
// whole, so its peak memory is its size.
struct CWExpressionTable {
    struct Gene {
        std::string id;
        long long line = 0;  // the gene's line in the file
    };
    std::string fileName;
    long long headerLine = 0;
    std::vector<std::string> samples;
    std::vector<int> sampleColumns;  // the file column (1-based) of each sample
    std::deque<Gene> genes;
    std::deque<double> values;  // gene by gene, each with a value per sample
    double Value(std::size_t gene, std::size_t sample) const { return values[gene * samples.size() + sample]; }
    // --group-field of a series matrix: each sample's label; a sample without
    // the entry is absent.
    std::map<std::string, std::string> fieldLabels;
};

// Every reader refuses a file (CWImportError, naming the file and line) that
// holds more samples or genes than a data file takes (kMaxDataSlides,
// kMaxDataGenes), a count that the rest of the file cannot hold, or more than
// this process can keep in memory.

// A tab-separated matrix, or comma-separated when `comma`: a header row (the
// first cell names the gene-id column, the others the samples), then one row
// per gene, its id first. Quotes around a cell are removed.
CWExpressionTable ReadDelimitedMatrix(const std::string& fileName, bool comma);
// GCT 1.2: "#1.2", the counts "GENES SAMPLES", the header
// "Name Description SAMPLE...", then one row per gene.
CWExpressionTable ReadGct(const std::string& fileName);
// A series matrix: the table between !series_matrix_table_begin and
// !series_matrix_table_end (samples named by their GSM ids, "null" missing);
// with a groupField, each sample's label is taken from the
// !Sample_characteristics_ch1 entry "groupField: LABEL".
CWExpressionTable ReadSeriesMatrix(const std::string& fileName, const std::string& groupField);

// A categorical CLS file for the samples of a GCT: the labels of the samples
// in order, by class name or by class index (0-based).
std::vector<std::string> ReadCls(const std::string& fileName, std::size_t samples);

// A tab-separated sample sheet with a header: the group label of each sample,
// from the column named groupColumn; the samples from sampleColumn (empty:
// the column named "sample", else the first).
struct CWSampleSheet {
    std::string fileName;
    struct Row {
        std::string sample;
        std::string label;
        long long line;
    };
    std::vector<Row> rows;
};
CWSampleSheet ReadSampleSheet(const std::string& fileName, const std::string& sampleColumn,
                              const std::string& groupColumn);

// Splits a line at `separator` (comma-separated cells may be quoted, with ""
// for a quote); quotes around a cell are removed.
std::vector<std::string> SplitCells(const std::string& line, char separator);
// The same into `cells`, keeping at most `most` of them; returns how many
// cells the line holds, so that a line of too many is refused without
// keeping them.
std::size_t SplitCells(const std::string& line, char separator, std::vector<std::string>& cells, std::size_t most);

#endif
