/*
 * Reads a tab-separated table of gene symbols and accepts it as a whole or not at all. The header
 * gives the positions of the three columns needed, then each line is checked against the data
 * before its symbol is stored. The first mismatch ends the reading with a warning and no symbols,
 * so a partly filled list never reaches the caller.
 */
#include "report/WGeneAnnotation.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "report/WSampleNames.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

CWGeneAnnotation::Result CWGeneAnnotation::FromText(const std::string& text, const std::string& fileName, int genes,
                                                    const std::vector<std::string>& ids)
{
    const auto refuse = [&](int line, const std::string& why) {
        return Result{{},
                      "orvex: warning: " + fileName + (line > 0 ? " line " + std::to_string(line) : "") + ": " + why +
                          "; the gene symbols are not used"};
    };
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line)) return refuse(0, "the file is empty");
    const std::vector<std::string> header = CWSampleNames::SplitLine(line);
    int rowAt = -1;
    int idAt = -1;
    int symbolAt = -1;
    for (size_t i = 0; i < header.size(); ++i) {
        // The test for < 0 keeps the first column of a name when the header repeats it.
        if (header[i] == "row" && rowAt < 0) rowAt = static_cast<int>(i);
        if (header[i] == "id" && idAt < 0) idAt = static_cast<int>(i);
        if (header[i] == "symbol" && symbolAt < 0) symbolAt = static_cast<int>(i);
    }
    if (rowAt < 0 || idAt < 0 || symbolAt < 0)
        return refuse(1, "the header does not name the columns row, id and symbol");
    // A line may be shorter than the header as long as it reaches the last column used: with row,
    // id and symbol at 0, 1 and 2, three fields are enough.
    const size_t needed = static_cast<size_t>(std::max({rowAt, idAt, symbolAt})) + 1;
    Result result;
    result.symbols.assign(genes > 0 ? genes : 0, std::string());
    std::vector<bool> seen(result.symbols.size(), false);
    int number = 1;
    int rows = 0;
    while (std::getline(in, line)) {
        ++number;
        // Blank lines are skipped but have been counted, so warnings name the line as an editor
        // shows it.
        if (line.empty() || line == "\r") continue;
        const std::vector<std::string> fields = CWSampleNames::SplitLine(line);
        if (fields.size() < needed)
            return refuse(number, "holds " + std::to_string(fields.size()) + " fields, the header names " +
                                      std::to_string(header.size()));
        const std::string& r = fields[rowAt];
        int row = 0;
        const auto parsed = std::from_chars(r.data(), r.data() + r.size(), row);
        // The second test refuses a number with something after it: "12x" parses as 12 but stops
        // at the x. An empty field fails the first test.
        if (parsed.ec != std::errc() || parsed.ptr != r.data() + r.size())
            return refuse(number, "row " + Quoted(r) + " is not a whole number");
        // Must come before `seen` and `ids` are indexed with row - 1. A non-empty `ids` needs an
        // entry for each of the `genes` rows.
        if (row < 1 || row > genes)
            return refuse(number, "row " + r + " is outside the data's " + std::to_string(genes) + " rows");
        if (seen[row - 1]) return refuse(number, "row " + r + " comes a second time");
        if (!ids.empty() && fields[idAt] != ids[row - 1])
            return refuse(number, "row " + r + " has the id " + Quoted(fields[idAt]) + ", the data's gene " + r +
                                      " is " + Quoted(ids[row - 1]));
        seen[row - 1] = true;
        result.symbols[row - 1] = fields[symbolAt];
        ++rows;
    }
    // Rows are in range and distinct by now, so an equal count means that each row of the data was
    // named once.
    if (rows != genes) return refuse(0, "holds " + std::to_string(rows) + " rows, the data " + std::to_string(genes));
    return result;
}
