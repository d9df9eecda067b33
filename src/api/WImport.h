#ifndef ORVEX_API_WIMPORT_H
#define ORVEX_API_WIMPORT_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "api/WImportOptions.h"
#include "report/WImportRecord.h"

// An import: reads the source and its grouping, checks it, transforms the
// values, and writes TITLE.marr (labelled, group A's samples first, each
// group in the source's order, values that read back to the same doubles),
// TITLE.samples.tsv (column, sample, group, label, and library_size for
// counts), TITLE.genes.tsv (row, id, symbol, description, then the
// source's other annotation columns) and TITLE.import.json (what was done:
// CWImportRecord), all four or none: a file that cannot be written leaves
// all as they were.
class CWImport {
public:
    struct Summary {
        std::string dataFile;
        std::size_t genes = 0;
        std::size_t slidesA = 0;
        std::size_t slidesB = 0;
        CWImportRecord record;  // as TITLE.import.json holds it
    };
    // One line a call, "orvex: " first and "\n" last: what the import
    // dropped, collapsed or transformed, and warnings.
    using Messages = std::function<void(std::string_view)>;

    // Throws CWImportError with the refusal (naming the file, line and
    // column, or the option), also when memory runs out, and CWStopped when
    // a stop is asked for (support/WStop.h) before the files replace their
    // targets: every file is then as it was, and no temporary file is left.
    static Summary Run(const CWImportOptions& options, const Messages& messages);
};

#endif
