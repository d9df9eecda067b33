/*
 * Reads expression matrices (delimited text, GCT, series matrix), CLS class labels and sample
 * sheets into memory, and throws a CWImportError on input that breaks a format's rules. Each
 * public reader opens a CWLineReader and runs its private counterpart inside Guarded, which turns
 * memory exhaustion into the same kind of refusal. The matrix readers share one path: SplitCells
 * cuts the line, the header fixes one role per column, SetColumns stores the header by those
 * roles, and AddGene stores each later row by the same ones, so the roles must be set before the
 * first row. Reading lets repeated gene ids through; CheckUniqueIds and FirstOfEachId look for
 * them in a finished table.
 */
#include "io/WExpressionTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "data/WMicroArray.h"
#include "data/WUniqueNames.h"
#include "io/WLineReader.h"

namespace {

// The data reader's number form, converted whole and finite.

std::string Lower(std::string text)
{
    // Only the ASCII letters change, so the result does not depend on the locale and the bytes of
    // a multi-byte character stay as they are.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Expects a trimmed cell: a lone blank is not empty here and would go on to be refused as a
// number.
bool IsMissing(const std::string& cell)
{
    const std::string lower = Lower(cell);
    return lower.empty() || lower == "na" || lower == "nan" || lower == "null";
}

std::string Trimmed(const std::string& text)
{
    // Blanks and tabs at the ends go, those inside stay: for " a b " first is 1 and last is 3,
    // which gives the three characters "a b".
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A gene id is one word of the data file: no white space, no control byte.
void CheckName(const CWLineReader& in, int column, const std::string& name, const char* what)
{
    if (name.empty()) throw CWImportError(in.Where(column) + "the " + what + " is empty");
    for (const char c : name) {
        // Where char is signed, the bytes of a non-ASCII character are negative and would pass for
        // control bytes in the comparison below; as unsigned they are 0x80 and above and are let
        // through.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f)
            throw CWImportError(in.Where(column) + "the " + what + " " + QuotedToken(name) +
                                " holds white space or a control byte");
    }
}

// A sample name is any text without a control byte: it is written to the
// sample sheet only, never to the data file.
void CheckSampleName(const CWLineReader& in, int column, const std::string& name)
{
    if (name.empty()) throw CWImportError(in.Where(column) + "the sample name is empty");
    for (const char c : name) {
        // Unsigned for the same reason as in CheckName; here the blank, 0x20, is allowed.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            throw CWImportError(in.Where(column) + "the sample name " + QuotedToken(name) +
                                " holds a tab, a line break or another control byte");
    }
}

void CheckSamples(const CWLineReader& in, CWExpressionTable& table)
{
    // Each name is checked on its own before repeats are sought, so two nameless columns are
    // reported as an empty name, not as a repeat. samples and sampleColumns run in parallel, which
    // lets the message give the column in the file.
    for (std::size_t s = 0; s < table.samples.size(); ++s)
        CheckSampleName(in, table.sampleColumns[s], table.samples[s]);
    const CWUniqueNames::Repeat repeat = CWUniqueNames::FirstRepeat(table.samples);
    if (repeat.Found(table.samples))
        throw CWImportError(in.Where(table.sampleColumns[repeat.at]) + "the sample name " +
                            QuotedToken(table.samples[repeat.at]) + " is also the name of column " +
                            std::to_string(table.sampleColumns[repeat.earlier]));
}

// Always throws, so callers need no branch for what follows an excess.
[[noreturn]] void TooMany(const CWLineReader& in, const char* what, long long most)
{
    throw CWImportError(in.Where() + "more than " + std::to_string(most) + " " + what + ", the most a data file takes");
}

// What each column of a table is.
constexpr int kIdColumn = -1;
// The indices are given out in column order, and SetColumns and AddGene append in that order too.
// Both therefore only tell the two negative roles from the rest, and a sample's role equals its
// position in table.samples.
constexpr int kAnnotationColumn = -2;  // else the sample's index

// One gene row of exactly as many cells as the header, split already.
void AddGene(const CWLineReader& in, CWExpressionTable& table, const std::vector<std::string>& cells, std::size_t count,
             const std::vector<int>& roles)
{
    // count is the number of cells the line holds, while cells may have been cut off at the
    // caller's limit. Equality with the header's count proves that cells[k] exists for every role
    // below.
    if (count != roles.size())
        throw CWImportError(in.Where() + std::to_string(count) + " cells, the header has " +
                            std::to_string(roles.size()));
    if (table.genes.size() >= static_cast<std::size_t>(kMaxDataGenes)) TooMany(in, "genes", kMaxDataGenes);
    CWExpressionTable::Gene gene;
    gene.line = in.Line();
    for (std::size_t k = 0; k < roles.size(); ++k) {
        const int column = static_cast<int>(k + 1);
        if (roles[k] == kIdColumn) {
            // Taken as split, without trimming: a blank still at its edge, as quotes can keep one,
            // is refused by CheckName and not silently dropped.
            gene.id = cells[k];
            CheckName(in, column, gene.id, "gene id");
        } else if (roles[k] == kAnnotationColumn) {
            table.annotations.push_back(Trimmed(cells[k]));
        } else {
            const std::string cell = Trimmed(cells[k]);
            double value = 0;
            if (IsMissing(cell)) {
                // A missing value keeps its place as a NaN; leaving it out would shift every later
                // value to the wrong sample.
                value = std::numeric_limits<double>::quiet_NaN();
            } else if (!ParseDecimalNumber(cell, value)) {
                // The note in brackets is for a cell that has the form of a number and still did
                // not convert.
                throw CWImportError(in.Where(column) + "expected a number, found " + QuotedToken(cell) +
                                    (IsDecimalNumber(cell) ? " (out of range)" : ""));
            }
            // The values lie row after row, one per sample: with 3 samples, the value of gene 2 in
            // sample 1 (both from 0) is at 2 * 3 + 1 = 7. The annotations are laid out the same
            // way by annotation column.
            table.values.push_back(value);
        }
    }
    // Added after the whole row is read. A row that throws leaves some of its values behind
    // without a gene, but the readers' table is a local that goes with the exception.
    table.genes.push_back(std::move(gene));
}

// The genes sorted by the hash of their id (integers: fast, and 16 bytes a
// gene), ids of the same hash by id, then by position; calls group(a, b) for
// each run [a, b) of one id in `keys`.
template <class Group>
void ForEachIdRun(const CWExpressionTable& table, std::vector<std::pair<std::uint64_t, std::uint32_t>>& keys,
                  Group group)
{
    // Each position is kept in 32 bits, so the number of genes must fit them. The runs are given
    // in the order of the hashes, not of the file; within a run the positions ascend, so keys[a]
    // is the first gene of that id.
    const std::size_t n = table.genes.size();
    keys.resize(n);
    for (std::size_t g = 0; g < n; ++g)
        keys[g] = {std::hash<std::string>{}(table.genes[g].id), static_cast<std::uint32_t>(g)};
    // Pairs compare by hash, then by position, so no id string is compared in this sort.
    std::sort(keys.begin(), keys.end());
    for (std::size_t a = 0; a < n;) {
        std::size_t b = a + 1;
        while (b < n && keys[b].first == keys[a].first) ++b;
        // A hash that occurs once cannot belong to a repeated id, so in a table without repeats
        // hardly any string is compared.
        if (b - a > 1) {
            // Different ids may share a hash and then lie mixed by position, such as A, B, A.
            // Sorting by id first gives A, A, B, so that equal ids are neighbours for the walk
            // below.
            std::sort(keys.begin() + a, keys.begin() + b, [&](const auto& x, const auto& y) {
                const int c = table.genes[x.second].id.compare(table.genes[y.second].id);
                return c != 0 ? c < 0 : x.second < y.second;
            });
            for (std::size_t r = a; r < b;) {
                std::size_t e = r + 1;
                while (e < b && table.genes[keys[e].second].id == table.genes[keys[r].second].id) ++e;
                // Only ids held by two genes or more reach group, so it may read keys[a + 1]
                // without a check.
                if (e - r > 1) group(r, e);
                r = e;
            }
        }
        a = b;
    }
}

// Samples from the header: the cells whose role is a sample.
void SetColumns(const CWLineReader& in, CWExpressionTable& table, const std::vector<std::string>& header,
                const std::vector<int>& roles)
{
    table.headerLine = in.Line();
    for (std::size_t k = 0; k < header.size(); ++k) {
        if (roles[k] == kIdColumn) {
            table.idName = Trimmed(header[k]);
            table.idColumn = static_cast<int>(k + 1);
        } else if (roles[k] == kAnnotationColumn) {
            table.annotationNames.push_back(Trimmed(header[k]));
            table.annotationColumns.push_back(static_cast<int>(k + 1));
        } else {
            table.samples.push_back(Trimmed(header[k]));
            table.sampleColumns.push_back(static_cast<int>(k + 1));
        }
    }
    // The limit on the cells of a header line leaves room for an id and a description. A header
    // with an id and no annotation can thus get here with up to two samples too many, so the
    // samples themselves are counted.
    if (table.samples.size() > static_cast<std::size_t>(kMaxDataSlides)) TooMany(in, "samples", kMaxDataSlides);
    CheckSamples(in, table);
}

// The id first, the other columns from `first` on samples (the columns
// between annotation).
std::vector<int> FixedRoles(std::size_t count, std::size_t first)
{
    // For 5 columns with samples from column 2 on (from 0) the roles are -1, -2, 0, 1, 2. count
    // must be at least 1, as the id's role is written without a check.
    std::vector<int> roles(count, kAnnotationColumn);
    roles[0] = kIdColumn;
    for (std::size_t k = first; k < count; ++k) roles[k] = static_cast<int>(k - first);
    return roles;
}

// A row of the header's cells at most (and one more, to tell a long row).
std::size_t MostCells(const std::vector<int>& roles)
{
    // No roles yet means that the header itself is being split: room for an id, a description, the
    // most samples and one cell more. With a header of 4 columns, up to 5 cells of a row are kept.
    return roles.empty() ? static_cast<std::size_t>(kMaxDataSlides) + 3 : roles.size() + 1;
}

std::string ColumnList(const std::vector<std::string>& header)
{
    std::string list;
    // At most 50 names are listed, to keep the message readable for a matrix of thousands of
    // samples; the total stands for the rest.
    for (std::size_t k = 0; k < header.size() && k < 50; ++k) list += (k ? ", " : "") + QuotedToken(header[k]);
    if (header.size() > 50) list += ", ... (" + std::to_string(header.size()) + " columns)";
    return list;
}

// Memory running out while a file is read is a refusal of the file: the
// partial table is gone by the time the message is made.
template <class Read>
auto Guarded(CWLineReader& in, Read read) -> decltype(read(in))
{
    // Only the two exceptions that a container or string throws when it cannot grow are caught;
    // others pass through unchanged. The message needs the reader's position, so the reader must
    // be made outside and outlive the call.
    try {
        return read(in);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    throw CWImportError(in.Where() + "out of memory: the file needs more memory than this process may take");
}

// An empty line is blank too, so after this test line[0] exists. A line of tabs alone also counts
// as blank, even where the tab is the separator, and is skipped instead of being read as a row of
// empty cells.
bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// Takes off one pair of quotes at most. A lone quote character stays, since a pair needs two, and
// blanks inside the pair are kept.
std::string Unquoted(const std::string& cell)
{
    const std::string t = Trimmed(cell);
    return t.size() >= 2 && t.front() == '"' && t.back() == '"' ? t.substr(1, t.size() - 2) : t;
}

}  // namespace

// Returns how many cells the line holds, even beyond `most`, while cells receives no more than
// `most`; callers compare the two to notice a line that is too long. A quote opens a quoted cell
// only when nothing but blanks precedes it; inside, the separator is plain text and a doubled
// quote stands for one. With a comma, a,"b,""c",5 gives the three cells a, then b,"c, then 5.
std::size_t SplitCells(const std::string& line, char separator, std::vector<std::string>& cells, std::size_t most)
{
    cells.clear();
    std::size_t count = 0;
    std::string cell;
    bool blank = true;  // the cell so far holds blanks only
    bool quoted = false;
    bool wasQuoted = false;
    auto end = [&] {
        // The count goes up whether or not the cell is kept. A quoted cell is stored untrimmed,
        // because its blanks were put inside the quotes.
        if (count++ < most) cells.push_back(wasQuoted ? cell : Trimmed(cell));
        cell.clear();
        blank = true;
        wasQuoted = false;
    };
    // Past the cells kept, only the separators and quotes count.
    auto add = [&](char c) {
        if (count < most) cell += c;
        // Kept up to date past the limit as well: it decides whether a later quote opens a cell,
        // and so whether the separators after it count.
        blank = blank && (c == ' ' || c == '\t');
    };
    for (std::size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (quoted) {
            // The doubled quote must be tested before the closing one, or its first half would end
            // the quoted part. The second half is skipped by the extra step of k.
            if (c == '"' && k + 1 < line.size() && line[k + 1] == '"') {
                add('"');
                ++k;
            } else if (c == '"') {
                // Ends the quoted part, not the cell: text up to the next separator is still
                // appended, so "ab"c gives abc.
                quoted = false;
            } else {
                add(c);
            }
        } else if (c == separator) {
            end();
        } else if (c == '"' && blank) {
            // Drops the blanks that came before the quote; they are not part of the quoted text.
            cell.clear();
            quoted = wasQuoted = true;
        } else {
            add(c);
        }
    }
    // No separator follows the last cell, so it is closed here. A line thus gives at least one
    // cell, even an empty line, and a separator at its end gives an empty last cell.
    end();
    return count;
}

std::vector<std::string> SplitCells(const std::string& line, char separator)
{
    std::vector<std::string> cells;
    // The largest value of the type, which means no limit.
    SplitCells(line, separator, cells, static_cast<std::size_t>(-1));
    return cells;
}

namespace {

// The first line that is neither blank nor skipped as a comment is the header; each later line
// that is not blank is a gene row split at the same separator. A separator of 0 in the layout
// means that it is detected from the header line.
CWExpressionTable ReadDelimitedFrom(CWLineReader& in, const CWMatrixLayout& layout)
{
    CWExpressionTable table;
    table.fileName = in.FileName();
    char separator = layout.separator;
    std::vector<std::string> cells;
    std::vector<int> roles;
    std::string line;
    bool header = false;
    const std::set<std::string> values(layout.valueColumns.begin(), layout.valueColumns.end());
    while (in.Next(line)) {
        if (IsBlank(line)) continue;
        // Before the header, a "#" line that names no sample of the sheet is a
        // comment (as count tools write their command line first).
        if (!header && line[0] == '#' && !values.empty()) {
            // The guess is not stored in separator: a comment may hold commas while the table
            // below it uses tabs, and the header must decide for itself.
            const char guess = separator ? separator : DetectSeparator(line, in.FileName());
            const std::size_t count = SplitCells(line, guess, cells, MostCells(roles));
            bool named = false;
            // count may exceed the cells kept, so both bounds are needed.
            for (std::size_t k = 0; k < count && k < cells.size() && !named; ++k)
                named = values.count(Trimmed(cells[k])) > 0;
            if (!named) continue;
        }
        if (separator == 0) separator = DetectSeparator(line, in.FileName());
        const std::size_t count = SplitCells(line, separator, cells, MostCells(roles));
        if (header) {
            AddGene(in, table, cells, count, roles);
            continue;
        }
        // Must come before the loops below, which index cells up to count.
        if (count > cells.size()) TooMany(in, "samples", kMaxDataSlides);
        std::size_t id = 0;
        if (!layout.idColumn.empty()) {
            // count serves as "not found". The search stops at the first match, so of several
            // columns with the wanted name the leftmost is the id.
            id = count;
            for (std::size_t k = 0; k < count && id == count; ++k)
                if (Trimmed(cells[k]) == layout.idColumn) id = k;
            if (id == count)
                throw CWImportError(in.Where() + "no column named " + QuotedToken(layout.idColumn) +
                                    " (--id-column); the columns: " + ColumnList(cells));
        }
        // Columns start as annotation, so with a list of value columns those it does not name are
        // kept as annotation and not read as numbers.
        roles.assign(count, kAnnotationColumn);
        roles[id] = kIdColumn;
        if (layout.valueColumns.empty()) {
            for (std::size_t k = 0, s = 0; k < count; ++k)
                if (k != id) roles[k] = static_cast<int>(s++);
        } else {
            // The id column stays the id even when the list names it too.
            for (std::size_t k = 0, s = 0; k < count; ++k)
                if (k != id && values.count(Trimmed(cells[k]))) roles[k] = static_cast<int>(s++);
        }
        SetColumns(in, table, cells, roles);
        // Reached when the header holds the id alone or when none of the value columns asked for
        // is in it.
        if (table.samples.empty()) throw CWImportError(in.Where() + "the header names no sample");
        header = true;
    }
    if (!header) throw CWImportError(in.FileName() + ": the file holds no header row");
    return table;
}

// Takes two forms: the full one, whose second line gives counts that the rest must match, and one
// that starts at the header row, where the rows are counted by nothing but the limits.
CWExpressionTable ReadGctFrom(CWLineReader& in)
{
    const std::string& fileName = in.FileName();
    CWExpressionTable table;
    table.fileName = fileName;
    std::string line;
    std::vector<std::string> cells;
    if (!in.Next(line)) throw CWImportError(fileName + ": line 1: expected \"#1.2\" (a GCT 1.2 file)");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // and text after the version is let through.
    if (Trimmed(line).rfind("#1.2", 0) != 0) {
        // The same table without the version and the counts.
        const std::size_t count = SplitCells(line, '\t', cells, static_cast<std::size_t>(kMaxDataSlides) + 3);
        // The count is tested first because the two cells are read right after it.
        if (count < 2 || Lower(Trimmed(cells[0])) != "name" || Lower(Trimmed(cells[1])) != "description")
            throw CWImportError(fileName +
                                ": line 1: expected \"#1.2\" (a GCT 1.2 file) or the header NAME, DESCRIPTION and "
                                "the samples (the same table without GCT's first two lines)");
        if (count > cells.size()) TooMany(in, "samples", kMaxDataSlides);
        const std::vector<int> roles = FixedRoles(count, 2);
        SetColumns(in, table, cells, roles);
        while (in.Next(line)) {
            if (IsBlank(line)) continue;
            AddGene(in, table, cells, SplitCells(line, '\t', cells, MostCells(roles)), roles);
        }
        return table;
    }
    std::size_t genes = 0;
    std::size_t samples = 0;
    {
        if (!in.Next(line)) throw CWImportError(fileName + ": line 2: expected the counts of genes and samples");
        // Only the two counts are kept; further cells on the line, such as padding to the table's
        // width, are ignored.
        SplitCells(line, '\t', cells, 2);
        double dg = 0;
        double ds = 0;
        // The counts are parsed as decimal numbers, so wholeness, sign and ceiling are tested
        // here. These tests also keep the casts below within the range of the type.
        const bool good = cells.size() >= 2 && ParseDecimalNumber(cells[0], dg) && ParseDecimalNumber(cells[1], ds) &&
                          dg >= 0 && ds >= 0 && dg == std::floor(dg) && ds == std::floor(ds) && dg <= kMaxDataGenes &&
                          ds <= kMaxDataSlides;
        if (!good)
            throw CWImportError(in.Where() + "expected the counts of genes and samples, found " + QuotedToken(line));
        genes = static_cast<std::size_t>(dg);
        samples = static_cast<std::size_t>(ds);
        // Each gene row holds its name, a description and the values, each
        // cell at least a separator: G (S + 3) - 1 bytes at least (the
        // counts are within their ceilings, the product within 64 bits).
        const std::uint64_t least = genes == 0 ? 0 : std::uint64_t{genes} * (samples + 3) - 1;
        // With 2 genes and 3 samples a row takes at least 1 byte of name, 4 separators and a line
        // end, 6 in all; two rows without the last line end make 2 * 6 - 1 = 11. Zero genes are
        // handled apart, since the unsigned 0 - 1 would wrap to a huge number.
        if (least > in.BytesLeft())
            throw CWImportError(in.Where() + "the counts give " + std::to_string(genes) + " genes of " +
                                std::to_string(samples) + " samples, at least " + std::to_string(least) +
                                " bytes, more than the rest of the file holds");
    }
    if (!in.Next(line)) throw CWImportError(fileName + ": line 3: expected the header Name, Description, samples");
    const std::size_t count = SplitCells(line, '\t', cells, samples + 3);
    // One cell more than expected is kept by the split above; the equality here guarantees that
    // each role has its cell.
    if (count != samples + 2)
        throw CWImportError(in.Where() + "the header has " + std::to_string(count) + " cells; line 2 gives " +
                            std::to_string(samples) + " samples after Name and Description");
    const std::vector<int> roles = FixedRoles(count, 2);
    SetColumns(in, table, cells, roles);
    while (in.Next(line)) {
        if (IsBlank(line)) continue;
        // An extra row is refused at its own line; a shortage can only be told at the end of the
        // file, after the loop.
        if (table.genes.size() == genes)
            throw CWImportError(in.Where() + "a gene more than the " + std::to_string(genes) + " that line 2 gives");
        AddGene(in, table, cells, SplitCells(line, '\t', cells, MostCells(roles)), roles);
    }
    if (table.genes.size() != genes)
        throw CWImportError(fileName + ": line 2 gives " + std::to_string(genes) + " genes, the file holds " +
                            std::to_string(table.genes.size()));
    return table;
}

// Walks the file as a sequence of states: sample lines before the table, the table's header, its
// rows, and sample lines after it. The fields of the samples are gathered by column number,
// because their names may not be known yet, and are tied to names once the whole file is read.
CWExpressionTable ReadSeriesMatrixFrom(CWLineReader& in)
{
    const std::string& fileName = in.FileName();
    CWExpressionTable table;
    table.fileName = fileName;
    const std::size_t mostSamples = static_cast<std::size_t>(kMaxDataSlides);
    std::vector<std::string> accessions;
    // Each column's (1-based) fields, and the keys in the order found.
    std::vector<std::map<std::string, std::string>> columnFields;
    std::set<std::string> keys;
    auto addField = [&](std::size_t column, const std::string& key, const std::string& value) {
        // Index 0 stays unused, as cell 0 of a line is its keyword. emplace keeps the first value
        // when a column gets the same key twice, and the set lets each key enter fieldKeys once,
        // at its first appearance.
        if (columnFields.size() <= column) columnFields.resize(column + 1);
        columnFields[column].emplace(key, value);
        if (keys.insert(key).second) table.fieldKeys.push_back(key);
    };
    std::vector<std::string> cells;
    std::vector<int> roles;
    std::string line;
    enum { Before, Header, Rows, After } where = Before;
    while (in.Next(line)) {
        if (where == Before || where == After) {
            if (Trimmed(line) == "!series_matrix_table_begin") {
                if (where == After) throw CWImportError(in.Where() + "a second table");
                where = Header;
                continue;
            }
            // The first cell tells whether the line matters.
            SplitCells(line, '\t', cells, 1);
            // This refers into cells, which the full split further down refills; the comparisons
            // are therefore made now and kept as flags.
            const std::string& first = cells[0];
            const bool isAccession = first == "!Sample_geo_accession";
            const bool isCharacteristic = first == "!Sample_characteristics_ch1";
            const bool isSource = first == "!Sample_source_name_ch1";
            const bool isTitle = first == "!Sample_title";
            if (!isAccession && !isCharacteristic && !isSource && !isTitle) continue;
            // The first split stopped at one cell, so lines that do not matter cost little; this
            // one keeps the keyword, the most samples and one cell to spare.
            const std::size_t count = SplitCells(line, '\t', cells, mostSamples + 2);
            if (count > mostSamples + 1) TooMany(in, "samples", kMaxDataSlides);
            if (isAccession) {
                // The accessions may be spread over several lines, which are joined in order, so
                // the limit is on their sum.
                if (accessions.size() + count - 1 > mostSamples) TooMany(in, "samples", kMaxDataSlides);
                for (std::size_t k = 1; k < cells.size(); ++k) accessions.push_back(Unquoted(cells[k]));
                continue;
            }
            for (std::size_t k = 1; k < count; ++k) {
                const std::string cell = Trimmed(Unquoted(cells[k]));
                if (!isCharacteristic) {
                    addField(k, isSource ? "source_name" : "title", cell);
                    continue;
                }
                // The key ends at the first colon, so "time: 10:30" gives the key "time" and the
                // value "10:30". A cell without a colon, or with nothing before it, gives no
                // field.
                const std::size_t colon = cell.find(':');
                if (colon == std::string::npos || colon == 0) continue;
                addField(k, Trimmed(cell.substr(0, colon)), Trimmed(cell.substr(colon + 1)));
            }
            continue;
        }
        // Lines after the end of the table go back to being searched for sample fields.
        if (Trimmed(line) == "!series_matrix_table_end") {
            where = After;
            continue;
        }
        if (IsBlank(line)) continue;
        const std::size_t count = SplitCells(line, '\t', cells, MostCells(roles));
        for (std::string& cell : cells) cell = Unquoted(cell);
        if (where == Header) {
            if (count < 2) throw CWImportError(in.Where() + "the table's header names no sample");
            if (count > cells.size()) TooMany(in, "samples", kMaxDataSlides);
            // Samples start right after the id; this form has no description column.
            roles = FixedRoles(count, 1);
            SetColumns(in, table, cells, roles);
            where = Rows;
        } else {
            AddGene(in, table, cells, count, roles);
        }
    }
    if (where == Before || where == Header)
        throw CWImportError(fileName + ": no table (a line !series_matrix_table_begin and a header after it)");
    // Without its closing line the table may have been cut short, and rows could be missing
    // unnoticed.
    if (where == Rows) throw CWImportError(fileName + ": the table has no line !series_matrix_table_end");
    // The fields are in the order of !Sample_geo_accession (the table's order
    // when that line is missing); a characteristics key named like a line
    // ("title") is taken first, as it came first.
    const std::vector<std::string>& order = accessions.empty() ? table.samples : accessions;
    // Column k of the sample lines belongs to name k - 1. Columns beyond the names known are left
    // out.
    for (std::size_t k = 1; k < columnFields.size() && k <= order.size(); ++k) {
        auto& fields = table.sampleFields[order[k - 1]];
        for (const auto& [key, value] : columnFields[k]) fields.emplace(key, value);
    }
    return table;
}

// The words of a line (split at blanks and tabs), at most `most` of them;
// returns how many the line holds.
std::size_t Words(const std::string& line, std::vector<std::string>& words, std::size_t most)
{
    // The vector is refilled at each call and may be reused. As in SplitCells, the count returned
    // goes on past the words kept.
    words.clear();
    std::size_t count = 0;
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
        // Only blanks were left, so there is no further word.
        if (k == line.size()) break;
        const std::size_t begin = k;
        while (k < line.size() && line[k] != ' ' && line[k] != '\t') ++k;
        if (count++ < most) words.emplace_back(line, begin, k - begin);
    }
    return count;
}

// Returns one class name per sample, in the order of the labels, whether the file gives the labels
// as names or as indices.
std::vector<std::string> ReadClsFrom(CWLineReader& in, std::size_t samples)
{
    const std::string& fileName = in.FileName();
    // The counts (not used: line 3 tells), the class names, the labels; blank
    // lines are skipped.
    const std::size_t mostClasses = static_cast<std::size_t>(kMaxDataSlides) + 1;
    std::vector<std::string> classes;
    std::vector<std::string> labels;
    long long namesLine = 0;
    long long labelsLine = 0;
    std::vector<std::string> words;
    std::string line;
    int kept = 0;
    while (kept < 3 && in.Next(line)) {
        // Each line keeps only as many words as its check needs: one of the counts, since they are
        // not used, and one more than allowed of the names and of the labels, while count still
        // tells the true number.
        const std::size_t count = Words(line, words, kept == 0 ? 1 : kept == 1 ? mostClasses + 1 : samples + 1);
        if (count == 0) continue;
        if (kept == 1) {
            // The mark has to be a word of its own: "#A B" is refused, "# A B" gives the classes A
            // and B.
            if (words[0] != "#")
                throw CWImportError(in.Where() + "expected \"#\" and the class names (a categorical CLS file)");
            if (count == 1) throw CWImportError(in.Where() + "\"#\" and no class name after it");
            if (count > mostClasses) TooMany(in, "class names", kMaxDataSlides);
            classes.assign(words.begin() + 1, words.end());
            namesLine = in.Line();
        } else if (kept == 2) {
            if (count != samples)
                throw CWImportError(in.Where() + std::to_string(count) + " labels for " + std::to_string(samples) +
                                    " samples");
            labels = std::move(words);
            labelsLine = in.Line();
        }
        ++kept;
    }
    if (kept < 3) throw CWImportError(fileName + ": a CLS file has three lines: counts, class names, labels");
    // Names take precedence over indices, and one reading holds for the whole line. With the
    // classes "1 0" the label 0 means the class named 0, not the class at index 0, which is 1. A
    // single label that is no class name makes all of them indices.
    const std::set<std::string> names(classes.begin(), classes.end());
    bool byName = true;
    for (const std::string& label : labels) byName = byName && names.count(label) > 0;
    if (byName) return labels;
    std::vector<std::string> named;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        double index = -1;
        // The index must be whole and below the number of classes before it is cast. At least one
        // class exists by now, so the size less 1 in the message cannot wrap.
        if (!ParseDecimalNumber(labels[k], index) || index < 0 || index != std::floor(index) ||
            index >= static_cast<double>(classes.size()))
            throw CWImportError(fileName + ": line " + std::to_string(labelsLine) + ", label " + std::to_string(k + 1) +
                                ": " + QuotedToken(labels[k]) + " is neither a class name of line " +
                                std::to_string(namesLine) + " nor a class index 0 to " +
                                std::to_string(classes.size() - 1));
        // With the classes "A B", the labels 0 0 1 become A, A, B.
        named.push_back(classes[static_cast<std::size_t>(index)]);
    }
    return named;
}

CWSampleSheet ReadSampleSheetFrom(CWLineReader& in, const std::string& sampleColumn, const std::string& groupColumn)
{
    const std::size_t mostColumns = static_cast<std::size_t>(kMaxDataSlides);
    CWSampleSheet sheet;
    sheet.fileName = in.FileName();
    std::string line;
    std::vector<std::string> header;
    char separator = '\t';
    // The first line that is not blank gives at least one cell and so ends this loop. Its
    // separator is used for all the rows.
    while (header.empty() && in.Next(line)) {
        if (IsBlank(line)) continue;
        separator = DetectSeparator(line, sheet.fileName);
        if (SplitCells(line, separator, header, mostColumns + 1) > mostColumns) TooMany(in, "columns", kMaxDataSlides);
    }
    if (header.empty()) throw CWImportError(sheet.fileName + ": the sample sheet holds no header");
    // Names must match exactly, case included; the leftmost match wins, and -1 means none.
    auto find = [&](const std::string& name) -> int {
        for (std::size_t k = 0; k < header.size(); ++k)
            if (header[k] == name) return static_cast<int>(k);
        return -1;
    };
    int sampleAt = sampleColumn.empty() ? find("sample") : find(sampleColumn);
    // Falling back on the first column is only for a caller that named no column; a name that was
    // given must be found.
    if (sampleAt < 0 && sampleColumn.empty()) sampleAt = 0;
    if (sampleAt < 0)
        throw CWImportError(in.Where() + "no column named " + QuotedToken(sampleColumn) +
                            " (--sample-column); the columns: " + ColumnList(header));
    const int groupAt = find(groupColumn);
    if (groupAt < 0)
        throw CWImportError(in.Where() + "no column named " + QuotedToken(groupColumn) +
                            " (--group-column); the columns: " + ColumnList(header));
    std::unordered_map<std::string, long long> seen;
    // A row only has to reach the further of the two columns: with the sample in column 0 and the
    // group in column 3, 4 cells are needed. Later cells are neither kept nor compared with the
    // header.
    const std::size_t need = static_cast<std::size_t>(std::max(sampleAt, groupAt)) + 1;
    std::vector<std::string> cells;
    while (in.Next(line)) {
        if (IsBlank(line)) continue;
        const std::size_t count = SplitCells(line, separator, cells, need);
        if (count < need)
            throw CWImportError(in.Where() + std::to_string(count) + " cells, the columns " +
                                QuotedToken(header[sampleAt]) + " and " + QuotedToken(header[groupAt]) + " need " +
                                std::to_string(need));
        if (sheet.rows.size() >= static_cast<std::size_t>(kMaxDataSlides)) TooMany(in, "samples", kMaxDataSlides);
        CWSampleSheet::Row row{cells[sampleAt], cells[groupAt], in.Line()};
        // emplace leaves an existing entry alone, so for a repeated sample the iterator points to
        // its earlier line, which the message gives.
        const auto [it, fresh] = seen.emplace(row.sample, row.line);
        if (!fresh)
            throw CWImportError(in.Where(sampleAt + 1) + "the sample " + QuotedToken(row.sample) +
                                " is also that of line " + std::to_string(it->second));
        sheet.rows.push_back(std::move(row));
    }
    return sheet;
}

}  // namespace

CWExpressionTable ReadDelimitedMatrix(const std::string& fileName, const CWMatrixLayout& layout)
{
    CWLineReader in(fileName);
    return Guarded(in, [&layout](CWLineReader& r) { return ReadDelimitedFrom(r, layout); });
}

CWExpressionTable ReadDelimitedMatrix(const std::string& fileName, bool comma)
{
    // Sets only the separator, which also turns its detection off; the id and value columns keep
    // the layout's defaults.
    CWMatrixLayout layout;
    layout.separator = comma ? ',' : '\t';
    return ReadDelimitedMatrix(fileName, layout);
}

CWExpressionTable ReadGct(const std::string& fileName)
{
    CWLineReader in(fileName);
    return Guarded(in, [](CWLineReader& r) { return ReadGctFrom(r); });
}

CWExpressionTable ReadSeriesMatrix(const std::string& fileName)
{
    CWLineReader in(fileName);
    return Guarded(in, [](CWLineReader& r) { return ReadSeriesMatrixFrom(r); });
}

char DetectSeparator(const std::string& headerLine, const std::string& fileName)
{
    const bool tab = headerLine.find('\t') != std::string::npos;
    const bool comma = headerLine.find(',') != std::string::npos;
    // Exactly one of the two characters in the line settles it. With both or neither, the file
    // name decides, and the tab is the choice for names that do not end in .csv or .csv.gz in any
    // letter case.
    if (tab != comma) return tab ? '\t' : ',';
    auto endsWith = [&](const char* end) {
        const std::string e = end;
        return fileName.size() >= e.size() && Lower(fileName.substr(fileName.size() - e.size())) == e;
    };
    return endsWith(".csv") || endsWith(".csv.gz") ? ',' : '\t';
}

void CheckUniqueIds(const CWExpressionTable& table)
{
    // The first gene that repeats an id is the second of its run.
    std::size_t repeat = table.genes.size();
    // Only meaningful once repeat is below the number of genes, the value that stands for no
    // repeat.
    std::size_t earlier = 0;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
    ForEachIdRun(table, keys, [&](std::size_t a, std::size_t) {
        // Runs come in hash order, so the earliest repeat in the file is the minimum over them.
        // For the ids A, B, B, A the runs are positions 0, 3 and 1, 2; the repeat reported is
        // position 2, with 1 as the earlier one.
        if (keys[a + 1].second < repeat) {
            repeat = keys[a + 1].second;
            earlier = keys[a].second;
        }
    });
    if (repeat == table.genes.size()) return;
    const CWExpressionTable::Gene& gene = table.genes[repeat];
    throw CWImportError(table.fileName + ": line " + std::to_string(gene.line) + ", column " +
                        std::to_string(table.idColumn) + ": the gene id " + QuotedToken(gene.id) +
                        " is also that of line " + std::to_string(table.genes[earlier].line));
}

std::vector<std::size_t> FirstOfEachId(const CWExpressionTable& table)
{
    std::vector<std::size_t> first(table.genes.size());
    // Each gene starts as its own first, which stays true for an id held once; the runs then
    // redirect the later genes. The ids A, B, A, C, B give 0, 1, 0, 3, 1, so gene g is a first
    // occurrence exactly when first[g] is g.
    for (std::size_t g = 0; g < first.size(); ++g) first[g] = g;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
    ForEachIdRun(table, keys, [&](std::size_t a, std::size_t b) {
        for (std::size_t k = a + 1; k < b; ++k) first[keys[k].second] = keys[a].second;
    });
    return first;
}

std::vector<std::string> ReadCls(const std::string& fileName, std::size_t samples)
{
    CWLineReader in(fileName);
    return Guarded(in, [samples](CWLineReader& r) { return ReadClsFrom(r, samples); });
}

CWSampleSheet ReadSampleSheet(const std::string& fileName, const std::string& sampleColumn,
                              const std::string& groupColumn)
{
    CWLineReader in(fileName);
    return Guarded(in, [&](CWLineReader& r) { return ReadSampleSheetFrom(r, sampleColumn, groupColumn); });
}
