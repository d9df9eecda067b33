#ifndef ORVEX_REPORT_WTSVWRITER_H
#define ORVEX_REPORT_WTSVWRITER_H

#include <string>
#include <string_view>
#include <vector>

// A tab-separated table: a header line, then one line per row, LF line ends,
// no padding. A field that holds a tab, a line end, a double quote or the
// list separator "," is quoted as in RFC 4180 (inner quotes doubled). Numbers
// are the shortest text that reads back to the same double; a missing value
// (also a not-a-number) is an empty field.
class CWTsvWriter {
public:
    explicit CWTsvWriter(const std::vector<std::string>& header);

    CWTsvWriter& Text(std::string_view field);
    CWTsvWriter& Number(double value);
    CWTsvWriter& Whole(long long value);
    CWTsvWriter& Empty();
    // Ends the current row.
    void EndRow();

    const std::string& Result() const { return text; }

    // The field as it stands in the table.
    static std::string Quoted(std::string_view field);
    // Shortest round-trip form; "" for a not-a-number, "inf" and "-inf" for infinities.
    static std::string NumberText(double value);

private:
    void Separate();

    std::string text;
    bool rowStarted = false;
};

#endif
