/*
 * Builds the table in memory as one string; each field goes through Separate, which writes the tab
 * before a field, not after it, so EndRow has no trailing tab to remove.
 */
#include "report/WTsvWriter.h"

#include <charconv>
#include <cmath>

CWTsvWriter::CWTsvWriter(const std::vector<std::string>& header)
{
    for (const std::string& name : header) Text(name);
    EndRow();
}

void CWTsvWriter::Separate()
{
    // A flag marks the row's first field, since that field may be empty: Empty() then Whole(7)
    // gives a tab and 7.
    if (rowStarted) text += '\t';
    rowStarted = true;
}

CWTsvWriter& CWTsvWriter::Text(std::string_view field)
{
    Separate();
    text += Quoted(field);
    return *this;
}

CWTsvWriter& CWTsvWriter::Number(double value)
{
    Separate();
    text += NumberText(value);
    return *this;
}

CWTsvWriter& CWTsvWriter::Whole(long long value)
{
    Separate();
    text += std::to_string(value);
    return *this;
}

CWTsvWriter& CWTsvWriter::Empty()
{
    Separate();
    return *this;
}

void CWTsvWriter::EndRow()
{
    text += '\n';
    rowStarted = false;
}

std::string CWTsvWriter::Quoted(std::string_view field)
{
    if (field.find_first_of("\t\r\n\",") == std::string_view::npos) return std::string(field);
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CWTsvWriter::NumberText(double value)
{
    if (std::isnan(value)) return std::string();
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}
