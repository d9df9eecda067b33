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
    // The header of the id column, and the columns that are neither the id
    // nor values (annotation): their headers, file columns (1-based) and
    // cells, gene by gene.
    std::string idName;
    int idColumn = 1;
    std::vector<std::string> annotationNames;
    std::vector<int> annotationColumns;
    std::deque<std::string> annotations;
    const std::string& Annotation(std::size_t gene, std::size_t column) const
    {
        return annotations[gene * annotationNames.size() + column];
    }
    // A series matrix's fields of each sample: every key of its
    // !Sample_characteristics_ch1 entries "KEY: VALUE", then "source_name"
    // (!Sample_source_name_ch1) and "title" (!Sample_title), each key's first
    // value; the keys in the order found.
    std::vector<std::string> fieldKeys;
    std::map<std::string, std::map<std::string, std::string>> sampleFields;
};

// Every reader refuses a file (CWImportError, naming the file and line) that
// holds more samples or genes than a data file takes (kMaxDataSlides,
// kMaxDataGenes), a count that the rest of the file cannot hold, or more than
// this process can keep in memory.

// Gene ids are single words (no white space, no control byte); sample names
// any text without a control byte. A reader does not check that the ids are
// unique: CheckUniqueIds and FirstOfEachId do.

// Which columns of a delimited matrix are what.
struct CWMatrixLayout {
    char separator = 0;                     // '\t' or ','; 0: told by DetectSeparator
    std::string idColumn;                   // the header of the id column; "": the first column
    std::vector<std::string> valueColumns;  // the samples; empty: every column but the id
};

// A delimited matrix: a header row, then one row per gene. The id column and
// the value columns are as the layout says; any other column is annotation.
// Quotes around a cell are removed. A layout's id column or value column
// that the header lacks is refused, the header's columns listed.
CWExpressionTable ReadDelimitedMatrix(const std::string& fileName, const CWMatrixLayout& layout);
// Tab-separated, or comma-separated when `comma`; the first column the ids,
// every other a sample.
CWExpressionTable ReadDelimitedMatrix(const std::string& fileName, bool comma);
// GCT 1.2 ("#1.2", the counts "GENES SAMPLES", the header
// "Name Description SAMPLE...", then one row per gene), or, when the first
// line is not "#1.2", the same without the first two lines (the header
// "NAME DESCRIPTION SAMPLE...", any case). The description is an annotation
// column.
CWExpressionTable ReadGct(const std::string& fileName);
// A series matrix: the table between !series_matrix_table_begin and
// !series_matrix_table_end (samples named by their GSM ids, "null" missing),
// with the fields of every sample.
CWExpressionTable ReadSeriesMatrix(const std::string& fileName);

// The separator of a table from its header line: a tab or a comma when the
// line holds one of them only; otherwise the name tells (".csv" or ".csv.gz":
// comma); otherwise a tab.
char DetectSeparator(const std::string& headerLine, const std::string& fileName);

// Refuses (CWImportError) the first gene whose id repeats that of an earlier
// gene, naming both lines.
void CheckUniqueIds(const CWExpressionTable& table);
// For each gene, the index of the first gene of the same id (its own index
// for the first or only one).
std::vector<std::size_t> FirstOfEachId(const CWExpressionTable& table);

// A categorical CLS file for the samples of a GCT: the labels of the samples
// in order, by class name or by class index (0-based).
std::vector<std::string> ReadCls(const std::string& fileName, std::size_t samples);

// A sample sheet with a header, tab- or comma-separated (DetectSeparator):
// the group label of each sample, from the column named groupColumn; the
// samples from sampleColumn (empty: the column named "sample", else the
// first). A column that is not there is refused, the sheet's columns listed.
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
