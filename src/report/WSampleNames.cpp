/*
 * Turns the text of a samples table into one name per slide and one label per group. Both lookups
 * split the header and rows the same way, find their columns by header text, and use the 1-based
 * column number to index a list with group A's slides first. No state is kept between calls, and a
 * row without a usable column number is skipped, so the defaults can stand.
 */
#include "report/WSampleNames.h"

#include <algorithm>
#include <charconv>
#include <sstream>

std::vector<std::string> CWSampleNames::SplitLine(const std::string& line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote; skipping its second half keeps
            // it from closing the field.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"' && fields.back().empty()) {
            // A quote opens quoting only while the field is empty, so 5"x keeps its quote as text.
            quoted = true;
        } else if (c == '\t') {
            fields.emplace_back();
        } else if (c != '\r') {
            // Dropping the carriage return lets the last header of a CRLF line still match.
            fields.back() += c;
        }
    }
    return fields;
}

std::vector<std::string> CWSampleNames::FromText(const std::string& text, int slidesA, int slidesB)
{
    const int slides = slidesA + slidesB;
    std::vector<std::string> names;
    // With 2 and 2 slides, k = 3 gives B1.
    for (int k = 1; k <= slides; ++k)
        names.push_back(k <= slidesA ? "A" + std::to_string(k) : "B" + std::to_string(k - slidesA));
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line)) return names;
    const std::vector<std::string> header = SplitLine(line);
    int columnAt = -1;
    int sampleAt = -1;
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] == "column") columnAt = static_cast<int>(i);
        if (header[i] == "sample") sampleAt = static_cast<int>(i);
    }
    if (columnAt < 0 || sampleAt < 0) return names;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = SplitLine(line);
        if (static_cast<int>(fields.size()) <= std::max(columnAt, sampleAt)) continue;
        const std::string& c = fields[columnAt];
        int column = 0;
        const auto result = std::from_chars(c.data(), c.data() + c.size(), column);
        // The whole field must be a number that fits an int: "3x" and an empty field are skipped.
        if (result.ec != std::errc() || result.ptr != c.data() + c.size()) continue;
        // The range check keeps the index below in bounds; an empty name leaves the default.
        if (column < 1 || column > slides || fields[sampleAt].empty()) continue;
        names[column - 1] = fields[sampleAt];
    }
    return names;
}

std::pair<std::string, std::string> CWSampleNames::GroupLabels(const std::string& text, int slidesA, int slidesB)
{
    const std::pair<std::string, std::string> plain{"A", "B"};
    const int slides = slidesA + slidesB;
    std::istringstream in(text);
    std::string line;
    if (slidesA < 1 || slidesB < 1 || !std::getline(in, line)) return plain;
    const std::vector<std::string> header = SplitLine(line);
    int columnAt = -1;
    int labelAt = -1;
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] == "column" && columnAt < 0) columnAt = static_cast<int>(i);
        if (header[i] == "label" && labelAt < 0) labelAt = static_cast<int>(i);
    }
    if (columnAt < 0 || labelAt < 0) return plain;
    std::vector<std::string> labels(slides);
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = SplitLine(line);
        if (static_cast<int>(fields.size()) <= std::max(columnAt, labelAt)) continue;
        const std::string& c = fields[columnAt];
        int column = 0;
        const auto result = std::from_chars(c.data(), c.data() + c.size(), column);
        if (result.ec != std::errc() || result.ptr != c.data() + c.size()) continue;
        // A later row for the same column replaces the earlier label, even with an empty one.
        if (column >= 1 && column <= slides) labels[column - 1] = fields[labelAt];
    }
    // Empty means missing or mixed labels. Bounds are 0-based and inclusive: with 2 and 3 slides,
    // B is 2 to 4.
    const auto common = [&](int first, int last) {
        for (int k = first; k <= last; ++k)
            if (labels[k].empty() || labels[k] != labels[first]) return std::string();
        return labels[first];
    };
    const std::string a = common(0, slidesA - 1);
    const std::string b = common(slidesA, slides - 1);
    // One group without a common label drops both.
    if (a.empty() || b.empty() || a == b) return plain;
    return {a, b};
}
