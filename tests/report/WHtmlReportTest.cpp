#include "report/WHtmlReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>

#include "report/XmlCheck.h"

namespace {

struct Placed {
    double x, y;
};

// The marks' labels of a histogram: text -> where it stands.
std::map<std::string, Placed> MarkLabels(const std::string& svg)
{
    std::map<std::string, Placed> labels;
    const std::regex label(R"re(<text x="([-0-9.]+)" y="([-0-9.]+)"[^>]*class="mark-label"[^>]*>([^<]*)</text>)re");
    for (std::sregex_iterator it(svg.begin(), svg.end(), label), end; it != end; ++it)
        labels[(*it)[3]] = {std::stod((*it)[1]), std::stod((*it)[2])};
    return labels;
}

}  // namespace

TEST(HtmlReport, LabelsOfMarksThatFallTogetherAreSpreadOverLines)
{
    const std::vector<double> nulls = {1.0, 1.5, 2.0, 2.2, 3.0};
    // Five marks at one statistic, one close beside them, one far away.
    const std::vector<double> marks = {5.0, 5.0, 5.0, 5.0, 5.0, 5.01, 9.0};
    const std::vector<std::string> names = {"S1", "S2", "S3", "S4", "S5", "S6", "S7"};
    const std::string svg = CWHtmlReport::Histogram(nulls, marks, names);
    ASSERT_TRUE(testsupport::XmlChecker::Check(svg).ok);
    const auto labels = MarkLabels(svg);
    ASSERT_EQ(labels.size(), 7u);
    // No two labels overlap: those within a label's width stand on different lines.
    for (const auto& [a, pa] : labels)
        for (const auto& [b, pb] : labels)
            if (a < b && std::fabs(pa.x - pb.x) < 20) {
                EXPECT_NE(pa.y, pb.y) << a << " and " << b;
            }
    // The far one stays on the first line, beside the plot's top; the plot makes room for the rest.
    EXPECT_EQ(labels.at("S7").y, labels.at("S1").y);
    double highest = 1e9;
    for (const auto& [name, p] : labels) highest = std::min(highest, p.y);
    EXPECT_GT(highest, 20.0) << "the labels stay below the title";
}
