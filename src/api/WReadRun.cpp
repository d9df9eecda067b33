/*
 * Rebuilds the result of a finished analysis from the files it left on disk: three tab-separated
 * tables and the JSON run record. Text passes through three layers: Fields splits a file into
 * rows, ReadTable gives each column a kind, and Read assembles the tables, the genes and rows of
 * each set, and the parameters. The order matters near the end, since the slides drawn may have to
 * be worked out from parameters already loaded. Problems found in the files are thrown as
 * CWApiError naming the file, and mostly the row, column or key too.
 */
#include "api/WReadRun.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "api/WApiError.h"
#include "api/WParameterFields.h"
#include "report/WResultTables.h"

namespace {

std::string FileText(const std::string& name)
{
    // Binary mode keeps line ends as they are in the file, so the run record is held byte for
    // byte.
    std::ifstream in(name, std::ios::binary);
    if (!in) throw CWApiError("orvex: " + name + ": no such file (the tables of a finished run are read)");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows of a table as CWTsvWriter writes it: tab-separated fields, LF
// line ends, a field in double quotes (inner ones doubled) where it holds a
// tab, a line end, a quote or a comma.
std::vector<std::vector<std::string>> Fields(const std::string& text, const std::string& name)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    bool wasQuoted = false;
    int line = 1;
    // One pass with a small state: inside quotes, tabs and line ends are data; outside them they
    // end a field or a row.
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (quoted) {
            // Tested before the closing quote, since both start with the same character: "a""b" in
            // quotes reads as a"b, and the extra step of k passes over the second quote.
            if (c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
                field += '"';
                ++k;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Line ends inside quotes count too, so the line in the error below is a line of
                // the file, not a row of the table.
                if (c == '\n') ++line;
                field += c;
            }
        } else if (c == '"' && field.empty() && !wasQuoted) {
            // A quote opens a quoted field only as its first character; in the middle of an
            // unquoted field it is kept as an ordinary character.
            quoted = wasQuoted = true;
        } else if (c == '\t') {
            row.push_back(field);
            field.clear();
            wasQuoted = false;
        } else if (c == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            wasQuoted = false;
            ++line;
        } else {
            field += c;
        }
    }
    if (quoted) throw CWApiError("orvex: " + name + ": line " + std::to_string(line) + ": a quote is not closed");
    // Keeps a last line that has no line end. After a final LF both are empty and no extra row
    // appears; a file ending in a tab still gets its empty last field.
    if (!field.empty() || !row.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

// An empty field is a missing value and gives NaN, not a failure. Infinity is taken only in the
// spellings inf and -inf.
bool ParseReal(const std::string& text, double& value)
{
    if (text.empty()) {
        value = NAN;
        return true;
    }
    if (text == "inf" || text == "-inf") {
        value = text[0] == '-' ? -INFINITY : INFINITY;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // The whole field must be consumed, so 1.5x fails. The finite test turns away the other
    // spellings strtod knows, such as nan, and values too large for a double, such as 1e999.
    return end == text.c_str() + text.size() && std::isfinite(value);
}

bool ParseWhole(const std::string& text, long long& value)
{
    // Without this test an empty field would pass as 0: strtoll would stop at the start, which is
    // also the end, with no error set.
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    // strtoll clamps a number too large for long long and reports it through errno alone, hence
    // the reset before the call.
    return errno == 0 && end == text.c_str() + text.size();
}

// A table read back with the kinds its writer gave the columns: the known
// whole-number, logical and text columns, and any other column real when
// each of its fields is a number (or empty), else text.
CWResultTable ReadTable(const std::string& name)
{
    static const std::set<std::string> wholes = {
        "set",        "count",       "permutations",           "row",        "permutation", "simulation",
        "sets_found", "genes_found", "planted_sets_recovered", "genes_false"};
    static const std::set<std::string> logicals = {"found"};
    // These stay text even when each field looks like a number: a set with the single row 5 has
    // "5" in its rows column, which would otherwise become a real.
    static const std::set<std::string> texts = {"genes", "rows", "gene", "symbols", "symbol", "overlaps"};
    const std::vector<std::vector<std::string>> rows = Fields(FileText(name), name);
    if (rows.empty()) throw CWApiError("orvex: " + name + ": empty; a table has a header line");
    CWResultTable table;
    const std::vector<std::string>& header = rows[0];
    // Row widths are checked before any column is read, because the loops below index rows[r][c]
    // by the header's width. Rows in messages are counted from 1 after the header.
    for (std::size_t r = 1; r < rows.size(); ++r)
        if (rows[r].size() != header.size())
            throw CWApiError("orvex: " + name + ": row " + std::to_string(r) + " has " +
                             std::to_string(rows[r].size()) + " fields, the header " + std::to_string(header.size()));
    for (std::size_t c = 0; c < header.size(); ++c) {
        CWResultColumn column;
        column.name = header[c];
        if (wholes.count(column.name)) {
            column.kind = CWResultColumn::Whole;
            for (std::size_t r = 1; r < rows.size(); ++r) {
                long long v = 0;
                if (!ParseWhole(rows[r][c], v))
                    throw CWApiError("orvex: " + name + ": row " + std::to_string(r) + ", column " + column.name +
                                     ": \"" + rows[r][c] + "\" is not a whole number");
                column.wholes.push_back(v);
            }
        } else if (logicals.count(column.name)) {
            column.kind = CWResultColumn::Logical;
            for (std::size_t r = 1; r < rows.size(); ++r) {
                const std::string& field = rows[r][c];
                if (field != "true" && field != "false")
                    throw CWApiError("orvex: " + name + ": row " + std::to_string(r) + ", column " + column.name +
                                     ": \"" + field + "\" is neither true nor false");
                column.logicals.push_back(field == "true");
            }
        } else {
            // Guesses real until a field fails to parse, then falls back to the original text of
            // the whole column. A column of blanks, or one in a table with no rows, therefore
            // comes out real.
            bool real = !texts.count(column.name);
            std::vector<double> values;
            for (std::size_t r = 1; r < rows.size() && real; ++r) {
                double v = 0;
                real = ParseReal(rows[r][c], v);
                values.push_back(v);
            }
            if (real) {
                column.kind = CWResultColumn::Real;
                column.reals = values;
            } else {
                column.kind = CWResultColumn::Text;
                for (std::size_t r = 1; r < rows.size(); ++r) column.texts.push_back(rows[r][c]);
            }
        }
        table.columns.push_back(std::move(column));
    }
    return table;
}

// The result refers to a column held by the table, so it must not be used after columns are added
// to that table.
const CWResultColumn& Need(const CWResultTable& table, const std::string& column, const std::string& name)
{
    const CWResultColumn* found = table.Column(column);
    if (!found) throw CWApiError("orvex: " + name + ": no column " + column);
    return *found;
}

// The rows of a `rows` field, "5,8,13" (empty: none).
std::vector<long long> RowsOf(const std::string& field, const std::string& name, std::size_t r)
{
    std::vector<long long> rows;
    std::istringstream in(field);
    // An empty field gives no parts and so no rows. In "5,,8" the middle part is empty and is
    // refused by ParseWhole.
    for (std::string part; std::getline(in, part, ',');) {
        long long v = 0;
        if (!ParseWhole(part, v))
            throw CWApiError("orvex: " + name + ": row " + std::to_string(r + 1) + ", column rows: \"" + field +
                             "\" is not whole numbers joined by \",\"");
        rows.push_back(v);
    }
    return rows;
}

// A sets table of a version without the found and overlaps columns gets
// them from its rows: a set is found when it has rows, and shares genes with
// the earlier sets that hold one of them.
void AddMarks(CWResultTable& table, const std::string& name)
{
    // Either column being present leaves the table as it is.
    if (table.Column("found") || table.Column("overlaps")) return;
    const CWResultColumn& rowsColumn = Need(table, "rows", name);
    std::vector<std::vector<long long>> rows;
    CWResultColumn found;
    found.name = "found";
    found.kind = CWResultColumn::Logical;
    for (std::size_t r = 0; r < table.Rows(); ++r) {
        // ReadTable keeps rows as text, so texts has an entry for each table row.
        rows.push_back(RowsOf(rowsColumn.texts[r], name, r));
        found.logicals.push_back(!rows.back().empty());
    }
    CWResultColumn overlaps;
    overlaps.name = "overlaps";
    overlaps.kind = CWResultColumn::Text;
    for (const std::vector<int>& sets : CWResultTables::Overlaps(rows))
        overlaps.texts.push_back(CWResultTables::Joined(sets));
    // Appended last: growing the column vector can move the columns, and rowsColumn refers to one
    // of them.
    table.columns.push_back(std::move(found));
    table.columns.push_back(std::move(overlaps));
}

// The slides drawn per group and stage: the record's slides_drawn, or for a
// record without it, as the search resolves the parameters against its groups.
void ReadGroupsAndDrawn(const nlohmann::json& json, const std::string& jsonName, CWAnalysisResult& result)
{
    // The value must be stored as a JSON integer, so 12.0 is refused like a string or a missing
    // key. The place is given in full, as in slides_drawn.stage1.A.
    const auto whole = [&](const nlohmann::json& object, const char* key, const std::string& where) {
        const auto value = object.find(key);
        if (value == object.end() || !value->is_number_integer())
            throw CWApiError("orvex: " + jsonName + ": " + where + "." + key + ": not a whole number");
        return value->get<int>();
    };
    const auto drawn = json.find("slides_drawn");
    if (drawn != json.end()) {
        // Pairs each stage's key with the two result fields it fills, so both stages go through
        // the same checks.
        const struct {
            const char* name;
            int* a;
            int* b;
        } stages[] = {{"stage1", &result.drawnA1, &result.drawnB1}, {"stage2", &result.drawnA2, &result.drawnB2}};
        for (const auto& stage : stages) {
            const std::string where = std::string("slides_drawn.") + stage.name;
            // The order of the tests matters: the JSON is const here, and [] on a const object
            // requires that the key exists.
            if (!drawn->is_object() || !drawn->contains(stage.name) || !(*drawn)[stage.name].is_object())
                throw CWApiError("orvex: " + jsonName + ": " + where + ": not an object");
            *stage.a = whole((*drawn)[stage.name], "A", where);
            *stage.b = whole((*drawn)[stage.name], "B", where);
        }
        return;
    }
    const auto groups = json.find("groups");
    // Without a list of exactly two groups there is nothing to resolve against, and the drawn
    // counts keep their initial values instead of the read failing.
    if (groups == json.end() || !groups->is_array() || groups->size() != 2) return;
    for (const auto& group : *groups)
        if (!group.is_object()) throw CWApiError("orvex: " + jsonName + ": groups: not objects");
    // Uses result.params, so the search parameters must have been set before this function is
    // called.
    const CWSlidesDrawn resolved = result.params.SlidesDrawn(whole((*groups)[0], "slides", "groups[0]"),
                                                             whole((*groups)[1], "slides", "groups[1]"));
    result.drawnA1 = resolved.stage1.a;
    result.drawnB1 = resolved.stage1.b;
    result.drawnA2 = resolved.stage2.a;
    result.drawnB2 = resolved.stage2.b;
}

}  // namespace

CWAnalysisResult CWReadRun::Read(const std::string& title)
{
    CWAnalysisResult result;
    result.sets = ReadTable(title + "_sets.tsv");
    AddMarks(result.sets, title + "_sets.tsv");
    result.setGenes = ReadTable(title + "_set_genes.tsv");
    result.null = ReadTable(title + "_null.tsv");

    const std::string setGenesName = title + "_set_genes.tsv";
    for (CWResultColumn& column : result.setGenes.columns) {
        if (column.name != "gene" || column.kind == CWResultColumn::Text) continue;
        // Labels that are all numbers (the rows, outside mode 0) are text still.
        for (const double v : column.reals) column.texts.push_back(std::to_string(static_cast<long long>(v)));
        column.reals.clear();
        column.kind = CWResultColumn::Text;
    }
    const CWResultColumn& sets = Need(result.setGenes, "set", setGenesName);
    const CWResultColumn& rows = Need(result.setGenes, "row", setGenesName);
    const CWResultColumn& genes = Need(result.setGenes, "gene", setGenesName);
    for (std::size_t r = 0; r < result.setGenes.Rows(); ++r) {
        // Starts a new entry whenever the set number differs from the row before: sets 1, 1, 2
        // give two entries, the first with two genes. This relies on a set's rows standing
        // together; 1, 2, 1 would give three. A set with no rows in this table gets no entry.
        if (result.setValues.empty() || result.setValues.back().set != sets.wholes[r]) {
            result.setValues.emplace_back();
            result.setValues.back().set = static_cast<int>(sets.wholes[r]);
        }
        result.setValues.back().genes.push_back(genes.texts[r]);
        result.setValues.back().rows.push_back(rows.wholes[r]);
    }

    const std::string jsonName = title + "_run.json";
    result.runJson = FileText(jsonName);
    nlohmann::json json;
    // Turns the JSON library's exception into CWApiError, so callers meet the same error type as
    // for the tables.
    try {
        json = nlohmann::json::parse(result.runJson);
    } catch (const nlohmann::json::exception& e) {
        throw CWApiError("orvex: " + jsonName + ": not JSON (" + e.what() + ")");
    }
    const auto parameters = json.find("parameters");
    // The contains test comes first because [] on a non-const JSON object would insert a null
    // member under a missing key.
    if (parameters == json.end() || !parameters->is_object() || !parameters->contains("search") ||
        !(*parameters)["search"].is_object())
        throw CWApiError("orvex: " + jsonName + ": no search parameters (parameters.search)");
    // The JSON library hands out keys in sorted order, so sets is applied before
    // stage2_increments. That is needed: the increments must number as many as the current sets,
    // so three increments are taken only once sets is 3. Parameters the record leaves out keep the
    // values result.params started with.
    for (const auto& [name, value] : (*parameters)["search"].items()) {
        std::vector<double> values;
        if (value.is_array()) {
            for (const auto& element : value) {
                if (!element.is_number()) throw CWApiError("orvex: " + jsonName + ": " + name + ": not numbers");
                values.push_back(element.get<double>());
            }
        } else if (value.is_number()) {
            values.push_back(value.get<double>());
        } else {
            throw CWApiError("orvex: " + jsonName + ": " + name + ": not a number");
        }
        // The stored values pass the same checks as values set by a caller, so an unknown name or
        // a value out of range stops the read.
        const std::string refused = CWParameterFields::SetSearchField(result.params, name, values);
        if (!refused.empty()) throw CWApiError("orvex: " + jsonName + ": " + refused);
    }
    ReadGroupsAndDrawn(json, jsonName, result);
    return result;
}
