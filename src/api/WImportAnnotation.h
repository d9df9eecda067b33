#ifndef ORVEX_API_WIMPORTANNOTATION_H
#define ORVEX_API_WIMPORTANNOTATION_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

// The symbol and description of each id, from an annotation table: tab- or
// comma-separated, gzip-compressed or not, such as a platform table (lines
// beginning with "#", "!" or "^" first, then a header, then one id a line up
// to "!platform_table_end" or the end). The first row of an id counts.
class CWImportAnnotation {
public:
    struct Entry {
        std::string symbol;
        std::string description;
    };

    // idColumn: the header of the id column when the table has it, else the
    // column named "ID" (any case), else the first. symbolColumn: the
    // header of the symbol column ("": SymbolColumn's; refused when the
    // table has none). The description is DescriptionColumn's, if any. Throws CWImportError naming
    // the file and line.
    static CWImportAnnotation Read(const std::string& fileName, const std::string& idColumn,
                                   const std::string& symbolColumn);

    // A header such as "Gene Symbol", "GENE_SYMBOL", "Symbol" or
    // "gene.symbol": compared in lower case without blanks, "_", "." or "-".
    static bool IsSymbolName(const std::string& header);
    // "Description", "Gene Title", "Gene Name", "Definition".
    static bool IsDescriptionName(const std::string& header);
    // The symbol column of a header: the first IsSymbolName takes, else the
    // first "Gene Name" (count tables and gene exports name their symbols
    // "gene_name" or "Gene name" when they have no symbol column); -1 when none.
    static int SymbolColumn(const std::vector<std::string>& header);
    // The first IsDescriptionName takes other than the symbol column; -1 when none.
    static int DescriptionColumn(const std::vector<std::string>& header, int symbolAt);

    const Entry* Find(const std::string& id) const;
    const std::string& FileName() const { return fileName; }

private:
    std::string fileName;
    std::unordered_map<std::string, Entry> entries;
};

#endif
