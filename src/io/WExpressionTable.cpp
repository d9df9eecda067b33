#include "io/WExpressionTable.h"

#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

#include "data/WMicroArray.h"
#include "io/WLineReader.h"

namespace {

// The data reader's number form, converted whole and finite.

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsMissing(const std::string& cell)
{
    const std::string lower = Lower(cell);
    return lower.empty() || lower == "na" || lower == "nan" || lower == "null";
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A gene id or sample name is one word of the data file: no white space,
// no control byte.
void CheckName(const CWLineReader& in, int column, const std::string& name, const char* what)
{
    if (name.empty()) throw CWImportError(in.Where(column) + "the " + what + " is empty");
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f)
            throw CWImportError(in.Where(column) + "the " + what + " " + QuotedToken(name) +
                                " holds white space or a control byte");
    }
}

void CheckSamples(const CWLineReader& in, CWExpressionTable& table)
{
    std::unordered_map<std::string, int> seen;
    for (std::size_t s = 0; s < table.samples.size(); ++s) {
        CheckName(in, table.sampleColumns[s], table.samples[s], "sample name");
        const auto [it, fresh] = seen.emplace(table.samples[s], table.sampleColumns[s]);
        if (!fresh)
            throw CWImportError(in.Where(table.sampleColumns[s]) + "the sample name " + QuotedToken(table.samples[s]) +
                                " is also the name of column " + std::to_string(it->second));
    }
}

// One gene row: the cells of the values start at `first`.
void AddGene(const CWLineReader& in, CWExpressionTable& table, const std::vector<std::string>& cells, std::size_t first,
             std::unordered_map<std::string, long long>& ids)
{
    if (cells.size() != first + table.samples.size())
        throw CWImportError(in.Where() + std::to_string(cells.size()) + " cells, the header has " +
                            std::to_string(first + table.samples.size()));
    CWExpressionTable::Gene gene;
    gene.id = cells[0];
    gene.line = in.Line();
    CheckName(in, 1, gene.id, "gene id");
    const auto [it, fresh] = ids.emplace(gene.id, gene.line);
    if (!fresh)
        throw CWImportError(in.Where(1) + "the gene id " + QuotedToken(gene.id) + " is also that of line " +
                            std::to_string(it->second));
    gene.values.resize(table.samples.size());
    for (std::size_t s = 0; s < table.samples.size(); ++s) {
        const std::string cell = Trimmed(cells[first + s]);
        const int column = static_cast<int>(first + s + 1);
        if (IsMissing(cell)) {
            gene.values[s] = std::numeric_limits<double>::quiet_NaN();
        } else if (!ParseDecimalNumber(cell, gene.values[s])) {
            throw CWImportError(in.Where(column) + "expected a number, found " + QuotedToken(cell));
        }
    }
    table.genes.push_back(std::move(gene));
}

void SetSamples(const CWLineReader& in, CWExpressionTable& table, const std::vector<std::string>& header,
                std::size_t first)
{
    table.headerLine = in.Line();
    for (std::size_t k = first; k < header.size(); ++k) {
        table.samples.push_back(Trimmed(header[k]));
        table.sampleColumns.push_back(static_cast<int>(k + 1));
    }
    CheckSamples(in, table);
}

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

std::string Unquoted(const std::string& cell)
{
    const std::string t = Trimmed(cell);
    return t.size() >= 2 && t.front() == '"' && t.back() == '"' ? t.substr(1, t.size() - 2) : t;
}

}  // namespace

std::vector<std::string> SplitCells(const std::string& line, char separator)
{
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    bool wasQuoted = false;
    for (std::size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (quoted) {
            if (c == '"' && k + 1 < line.size() && line[k + 1] == '"') {
                cell += '"';
                ++k;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == separator) {
            cells.push_back(wasQuoted ? cell : Trimmed(cell));
            cell.clear();
            wasQuoted = false;
        } else if (c == '"' && Trimmed(cell).empty()) {
            cell.clear();
            quoted = wasQuoted = true;
        } else {
            cell += c;
        }
    }
    cells.push_back(wasQuoted ? cell : Trimmed(cell));
    return cells;
}

CWExpressionTable ReadDelimitedMatrix(const std::string& fileName, bool comma)
{
    const char separator = comma ? ',' : '\t';
    CWLineReader in(fileName);
    CWExpressionTable table;
    table.fileName = fileName;
    std::unordered_map<std::string, long long> ids;
    std::string line;
    bool header = false;
    while (in.Next(line)) {
        if (IsBlank(line)) continue;
        const std::vector<std::string> cells = SplitCells(line, separator);
        if (!header) {
            if (cells.size() < 2) throw CWImportError(in.Where() + "the header names no sample");
            SetSamples(in, table, cells, 1);
            header = true;
        } else {
            AddGene(in, table, cells, 1, ids);
        }
    }
    if (!header) throw CWImportError(fileName + ": the file holds no header row");
    return table;
}

CWExpressionTable ReadGct(const std::string& fileName)
{
    CWLineReader in(fileName);
    CWExpressionTable table;
    table.fileName = fileName;
    std::string line;
    if (!in.Next(line) || Trimmed(line).rfind("#1.2", 0) != 0)
        throw CWImportError(fileName + ": line 1: expected \"#1.2\" (a GCT 1.2 file)");
    long long genes = 0;
    long long samples = 0;
    {
        if (!in.Next(line)) throw CWImportError(fileName + ": line 2: expected the counts of genes and samples");
        const std::vector<std::string> cells = SplitCells(line, '\t');
        double dg = 0;
        double ds = 0;
        const bool good = cells.size() >= 2 && ParseDecimalNumber(cells[0], dg) && ParseDecimalNumber(cells[1], ds) &&
                          dg >= 0 && ds >= 0 && dg == std::floor(dg) && ds == std::floor(ds) && dg <= kMaxDataGenes &&
                          ds <= kMaxDataSlides;
        if (!good)
            throw CWImportError(in.Where() + "expected the counts of genes and samples, found " + QuotedToken(line));
        genes = static_cast<long long>(dg);
        samples = static_cast<long long>(ds);
    }
    if (!in.Next(line)) throw CWImportError(fileName + ": line 3: expected the header Name, Description, samples");
    const std::vector<std::string> header = SplitCells(line, '\t');
    if (static_cast<long long>(header.size()) != samples + 2)
        throw CWImportError(in.Where() + "the header has " + std::to_string(header.size()) + " cells; line 2 gives " +
                            std::to_string(samples) + " samples after Name and Description");
    SetSamples(in, table, header, 2);
    std::unordered_map<std::string, long long> ids;
    while (in.Next(line)) {
        if (IsBlank(line)) continue;
        AddGene(in, table, SplitCells(line, '\t'), 2, ids);
    }
    if (static_cast<long long>(table.genes.size()) != genes)
        throw CWImportError(fileName + ": line 2 gives " + std::to_string(genes) + " genes, the file holds " +
                            std::to_string(table.genes.size()));
    return table;
}

CWExpressionTable ReadSeriesMatrix(const std::string& fileName, const std::string& groupField)
{
    CWLineReader in(fileName);
    CWExpressionTable table;
    table.fileName = fileName;
    std::vector<std::string> accessions;
    std::vector<std::vector<std::string>> characteristics;
    std::unordered_map<std::string, long long> ids;
    std::string line;
    enum { Before, Header, Rows, After } where = Before;
    while (in.Next(line)) {
        if (where == Before || where == After) {
            if (Trimmed(line) == "!series_matrix_table_begin") {
                if (where == After) throw CWImportError(in.Where() + "a second table");
                where = Header;
                continue;
            }
            std::vector<std::string> cells = SplitCells(line, '\t');
            if (cells.empty()) continue;
            if (cells[0] == "!Sample_geo_accession") {
                for (std::size_t k = 1; k < cells.size(); ++k) accessions.push_back(Unquoted(cells[k]));
            } else if (cells[0] == "!Sample_characteristics_ch1") {
                for (std::string& cell : cells) cell = Unquoted(cell);
                characteristics.push_back(std::move(cells));
            }
            continue;
        }
        if (Trimmed(line) == "!series_matrix_table_end") {
            where = After;
            continue;
        }
        if (IsBlank(line)) continue;
        std::vector<std::string> cells = SplitCells(line, '\t');
        for (std::string& cell : cells) cell = Unquoted(cell);
        if (where == Header) {
            if (cells.size() < 2) throw CWImportError(in.Where() + "the table's header names no sample");
            SetSamples(in, table, cells, 1);
            where = Rows;
        } else {
            AddGene(in, table, cells, 1, ids);
        }
    }
    if (where == Before || where == Header)
        throw CWImportError(fileName + ": no table (a line !series_matrix_table_begin and a header after it)");
    if (where == Rows) throw CWImportError(fileName + ": the table has no line !series_matrix_table_end");
    if (!groupField.empty()) {
        // The characteristics are in the order of !Sample_geo_accession (the
        // table's order when that line is missing).
        const std::vector<std::string>& order = accessions.empty() ? table.samples : accessions;
        const std::string prefix = groupField + ":";
        for (const std::vector<std::string>& cells : characteristics)
            for (std::size_t k = 1; k < cells.size() && k <= order.size(); ++k)
                if (cells[k].rfind(prefix, 0) == 0 && !table.fieldLabels.count(order[k - 1]))
                    table.fieldLabels[order[k - 1]] = Trimmed(cells[k].substr(prefix.size()));
    }
    return table;
}

std::vector<std::string> ReadCls(const std::string& fileName, std::size_t samples)
{
    CWLineReader in(fileName);
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (lines.size() < 3 && in.Next(line)) {
        std::vector<std::string> tokens;
        std::string token;
        for (const char c : line + " ") {
            if (c == ' ' || c == '\t') {
                if (!token.empty()) tokens.push_back(token);
                token.clear();
            } else {
                token += c;
            }
        }
        if (!tokens.empty()) lines.push_back(std::move(tokens));
    }
    if (lines.size() < 3) throw CWImportError(fileName + ": a CLS file has three lines: counts, class names, labels");
    if (lines[1].empty() || lines[1][0] != "#")
        throw CWImportError(fileName + ": line 2: expected \"#\" and the class names (a categorical CLS file)");
    const std::vector<std::string> classes(lines[1].begin() + 1, lines[1].end());
    const std::vector<std::string>& labels = lines[2];
    if (labels.size() != samples)
        throw CWImportError(fileName + ": line 3: " + std::to_string(labels.size()) + " labels for " +
                            std::to_string(samples) + " samples");
    const std::set<std::string> names(classes.begin(), classes.end());
    bool byName = true;
    for (const std::string& label : labels) byName = byName && names.count(label) > 0;
    if (byName) return labels;
    std::vector<std::string> named;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        double index = -1;
        if (!ParseDecimalNumber(labels[k], index) || index < 0 || index != std::floor(index) ||
            index >= static_cast<double>(classes.size()))
            throw CWImportError(fileName + ": line 3, label " + std::to_string(k + 1) + ": " + QuotedToken(labels[k]) +
                                " is neither a class name of line 2 nor a class index 0 to " +
                                std::to_string(classes.size() - 1));
        named.push_back(classes[static_cast<std::size_t>(index)]);
    }
    return named;
}

CWSampleSheet ReadSampleSheet(const std::string& fileName, const std::string& sampleColumn,
                              const std::string& groupColumn)
{
    CWLineReader in(fileName);
    CWSampleSheet sheet;
    sheet.fileName = fileName;
    std::string line;
    std::vector<std::string> header;
    while (header.empty() && in.Next(line))
        if (!IsBlank(line)) header = SplitCells(line, '\t');
    if (header.empty()) throw CWImportError(fileName + ": the sample sheet holds no header");
    auto find = [&](const std::string& name) -> int {
        for (std::size_t k = 0; k < header.size(); ++k)
            if (header[k] == name) return static_cast<int>(k);
        return -1;
    };
    int sampleAt = sampleColumn.empty() ? find("sample") : find(sampleColumn);
    if (sampleAt < 0 && sampleColumn.empty()) sampleAt = 0;
    if (sampleAt < 0)
        throw CWImportError(in.Where() + "no column named " + QuotedToken(sampleColumn) + " (--sample-column)");
    const int groupAt = find(groupColumn);
    if (groupAt < 0)
        throw CWImportError(in.Where() + "no column named " + QuotedToken(groupColumn) + " (--group-column)");
    std::unordered_map<std::string, long long> seen;
    const std::size_t need = static_cast<std::size_t>(std::max(sampleAt, groupAt)) + 1;
    while (in.Next(line)) {
        if (IsBlank(line)) continue;
        const std::vector<std::string> cells = SplitCells(line, '\t');
        if (cells.size() < need)
            throw CWImportError(in.Where() + std::to_string(cells.size()) + " cells, the columns " +
                                QuotedToken(header[sampleAt]) + " and " + QuotedToken(header[groupAt]) + " need " +
                                std::to_string(need));
        CWSampleSheet::Row row{cells[sampleAt], cells[groupAt], in.Line()};
        const auto [it, fresh] = seen.emplace(row.sample, row.line);
        if (!fresh)
            throw CWImportError(in.Where(sampleAt + 1) + "the sample " + QuotedToken(row.sample) +
                                " is also that of line " + std::to_string(it->second));
        sheet.rows.push_back(std::move(row));
    }
    return sheet;
}
