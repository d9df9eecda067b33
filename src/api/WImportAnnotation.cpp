/*
 * Builds a lookup from id to symbol and description out of one annotation table. Read skips
 * leading marker lines, takes the first other line as the header, settles the separator and the
 * three columns from it, and then files each row under its id for Find. Headers are recognised by
 * their folded spelling, except for names the caller gives, which must match exactly. Refusals
 * raised here leave as CWImportError.
 */
#include "api/WImportAnnotation.h"

#include <new>

#include "data/WMicroArray.h"
#include "io/WExpressionTable.h"
#include "io/WLineReader.h"

namespace {

// Lowers ASCII letters only and passes other bytes through, so "Gene Symbol", "GENE_SYMBOL" and
// "gene.symbol" all become "genesymbol".
std::string Folded(const std::string& header)
{
    std::string folded;
    for (const char c : header) {
        if (c == ' ' || c == '_' || c == '.' || c == '-' || c == '\t') continue;
        folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return folded;
}

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// Stops at 50 names, because a header may hold up to 100000 columns and the list goes into an
// error message.
std::string Columns(const std::vector<std::string>& header)
{
    std::string list;
    for (std::size_t k = 0; k < header.size() && k < 50; ++k) list += (k ? ", " : "") + QuotedToken(header[k]);
    return list;
}

}  // namespace

bool CWImportAnnotation::IsSymbolName(const std::string& header)
{
    const std::string f = Folded(header);
    return f == "genesymbol" || f == "symbol" || f == "hgncsymbol" || f == "genesymbols";
}

// "genename" counts as a description here, yet SymbolColumn may claim the same column as its
// fallback; DescriptionColumn therefore has to be told which column was taken.
bool CWImportAnnotation::IsDescriptionName(const std::string& header)
{
    const std::string f = Folded(header);
    return f == "description" || f == "genetitle" || f == "genename" || f == "definition";
}

// Two passes let a true symbol header win wherever it stands: for "gene_name", "symbol" the result
// is 1, not 0.
int CWImportAnnotation::SymbolColumn(const std::vector<std::string>& header)
{
    for (std::size_t k = 0; k < header.size(); ++k)
        if (IsSymbolName(header[k])) return static_cast<int>(k);
    for (std::size_t k = 0; k < header.size(); ++k)
        if (Folded(header[k]) == "genename") return static_cast<int>(k);
    return -1;
}

int CWImportAnnotation::DescriptionColumn(const std::vector<std::string>& header, int symbolAt)
{
    for (std::size_t k = 0; k < header.size(); ++k)
        if (static_cast<int>(k) != symbolAt && IsDescriptionName(header[k])) return static_cast<int>(k);
    return -1;
}

// The pointer leads into this object's own map, so it must not outlive the object. Ids are
// compared exactly, case included.
const CWImportAnnotation::Entry* CWImportAnnotation::Find(const std::string& id) const
{
    const auto it = entries.find(id);
    return it == entries.end() ? nullptr : &it->second;
}

CWImportAnnotation CWImportAnnotation::Read(const std::string& fileName, const std::string& idColumn,
                                            const std::string& symbolColumn)
{
    CWImportAnnotation annotation;
    annotation.fileName = fileName;
    // Declared outside the try block so that the handler for exhausted memory can still name the
    // place reached.
    CWLineReader in(fileName);
    try {
        std::string line;
        std::vector<std::string> header;
        char separator = '\t';
        while (header.empty() && in.Next(line)) {
            if (IsBlank(line) || line[0] == '#' || line[0] == '!' || line[0] == '^') continue;
            separator = DetectSeparator(line, fileName);
            // The limit is one above the maximum, so that the returned count can tell a header of
            // exactly 100000 columns from a wider one.
            if (SplitCells(line, separator, header, 100001) > 100000)
                throw CWImportError(in.Where() + "more than 100000 columns");
        }
        if (header.empty()) throw CWImportError(fileName + ": the annotation holds no header");
        auto find = [&](auto&& take) -> int {
            for (std::size_t k = 0; k < header.size(); ++k)
                if (take(header[k])) return static_cast<int>(k);
            return -1;
        };
        // A given id column that the table lacks is no error, as the same option also names the
        // matrix's column; the search falls back to "ID" and then to column 0. A given symbol
        // column that is absent is refused below.
        int idAt = idColumn.empty() ? -1 : find([&](const std::string& h) { return h == idColumn; });
        if (idAt < 0) idAt = find([](const std::string& h) { return Folded(h) == "id"; });
        if (idAt < 0) idAt = 0;
        const int symbolAt =
            symbolColumn.empty() ? SymbolColumn(header) : find([&](const std::string& h) { return h == symbolColumn; });
        if (symbolAt < 0)
            throw CWImportError(in.Where() +
                                (symbolColumn.empty()
                                     ? std::string("no symbol column (such as \"Gene Symbol\", \"GENE_SYMBOL\" or "
                                                   "\"Symbol\"; --symbol-column names it)")
                                     : "no column named " + QuotedToken(symbolColumn) + " (--symbol-column)") +
                                "; the columns: " + Columns(header));
        const int descriptionAt = DescriptionColumn(header, symbolAt);
        std::vector<std::string> cells;
        while (in.Next(line)) {
            // Must come before the skip of "!" lines, which would otherwise swallow the end mark
            // and let later lines be read as rows.
            if (line.rfind("!platform_table_end", 0) == 0) break;
            if (IsBlank(line) || line[0] == '#' || line[0] == '!' || line[0] == '^') continue;
            SplitCells(line, separator, cells, header.size());
            // A row too short to reach the id column yields an empty id and is skipped. The
            // conditional makes a temporary string, which the reference keeps alive for this pass.
            const std::string& id = static_cast<std::size_t>(idAt) < cells.size() ? cells[idAt] : std::string();
            if (id.empty()) continue;
            Entry entry;
            if (static_cast<std::size_t>(symbolAt) < cells.size()) entry.symbol = cells[symbolAt];
            if (descriptionAt >= 0 && static_cast<std::size_t>(descriptionAt) < cells.size())
                entry.description = cells[descriptionAt];
            // emplace leaves an existing entry alone, so the first row of an id stays even if its
            // symbol is empty and a later row has one.
            annotation.entries.emplace(id, std::move(entry));
        }
    } catch (const std::bad_alloc&) {
        throw CWImportError(in.Where() + "out of memory: the file needs more memory than this process may take");
    }
    return annotation;
}
