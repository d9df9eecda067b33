// docs/parameters.md against the parameter records' field tables: the
// bullets of each file's section name every field of its table, in the
// table's order, each with its kind and its default.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "search/WBrantUserI.h"
#include "simulation/WSimulationUserI.h"

namespace {

// A page that cannot be opened gives an empty string rather than an error here; the caller's check
// for an empty bullet list then fails the test.
std::string Page()
{
    std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/docs/parameters.md", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One bullet that describes fields: the labels it names before its
// parenthesis, and what the parenthesis says.
struct Bullet {
    std::vector<std::string> labels;
    std::string kind;                   // before the ';'
    std::vector<std::string> defaults;  // after "default ", " each" dropped
    std::string text;
};

// The bullets of the section under `heading` (to the next "## ").
std::vector<Bullet> Bullets(const std::string& page, const std::string& heading)
{
    // The newlines on both sides make the heading match a whole line, not the start of a longer
    // heading.
    const std::size_t from = page.find("\n" + heading + "\n");
    if (from == std::string::npos) return {};
    // Starting one past `from` keeps the section's own heading, which also follows a newline, from
    // ending the section at once.
    const std::size_t to = page.find("\n## ", from + 1);
    std::istringstream lines(page.substr(from, to == std::string::npos ? std::string::npos : to - from));
    std::vector<std::string> items;
    for (std::string line; std::getline(lines, line);) {
        // Indented lines are joined to the bullet above them, so a wrapped parenthesis reads as
        // one. Any other line adds an empty item, which stops later indented text from being
        // joined to that bullet.
        if (line.rfind("- **`", 0) == 0)
            items.push_back(line);
        else if (!items.empty() && line.rfind("  ", 0) == 0)
            items.back() += " " + line.substr(2);
        else if (!items.empty())
            items.push_back("");  // the bullet ended
    }
    std::vector<Bullet> bullets;
    const std::regex label("\\*\\*`([^`]+)`\\*\\*");
    for (const std::string& item : items) {
        const std::size_t open = item.find(" (");
        const std::size_t close = item.find(')', open);
        // Skips the empty end marks and bullets without a parenthesis. A field named only in such
        // a bullet is missing from the labels and fails the comparison with the table.
        if (item.empty() || open == std::string::npos || close == std::string::npos) continue;
        Bullet bullet;
        bullet.text = item;
        const std::string names = item.substr(0, open);
        for (std::sregex_iterator m(names.begin(), names.end(), label), end; m != end; ++m)
            bullet.labels.push_back((*m)[1]);
        const std::string said = item.substr(open + 2, close - open - 2);
        bullet.kind = said.substr(0, said.find(';'));
        const std::size_t at = said.find("default ");
        if (at != std::string::npos) {
            // "whole; default 3, 5" leaves "3, 5" here and gives two defaults; "decimal; default
            // 0.5 each" gives the single default "0.5".
            std::string values = said.substr(at + 8);
            if (values.size() > 5 && values.compare(values.size() - 5, 5, " each") == 0)
                values.resize(values.size() - 5);
            for (std::size_t start = 0;;) {
                const std::size_t comma = values.find(", ", start);
                // For the last value `comma` is npos, and substr cuts the oversized count to the
                // end of the string.
                bullet.defaults.push_back(values.substr(start, comma - start));
                if (comma == std::string::npos) break;
                start = comma + 2;
            }
        }
        bullets.push_back(bullet);
    }
    return bullets;
}

template <class Record>
void ExpectThePageNamesTheTable(const std::string& heading)
{
    const std::vector<Bullet> bullets = Bullets(Page(), heading);
    ASSERT_FALSE(bullets.empty()) << heading;
    std::vector<std::string> named;
    std::vector<std::string> shown;
    for (const Bullet& bullet : bullets)
        for (const std::string& label : bullet.labels) named.push_back(label);
    std::vector<std::string> labels;
    for (const auto& field : Record::Fields()) labels.push_back(field.label);
    // This must stop the function on a mismatch: the walk below steps through the bullets by
    // counting fields and relies on both lists having the same length and order.
    ASSERT_EQ(named, labels) << heading << ": the page's fields, in the page's order";

    // With bullets of two labels and one label, the three fields get (b, k) = (0, 0), (0, 1), (1,
    // 0).
    std::size_t b = 0;
    std::size_t k = 0;  // the field's place in its bullet
    for (const auto& field : Record::Fields()) {
        const Bullet& bullet = bullets[b];
        SCOPED_TRACE(bullet.text);
        const std::size_t n = bullet.labels.size();
        const bool whole = field.whole != nullptr;
        EXPECT_NE(bullet.kind.find(whole ? "whole" : "decimal"), std::string::npos) << field.label;
        std::ostringstream value;
        // Defaults are compared as text, so the page must write them as a stream prints them: 0.50
        // would not match 0.5. The cast keeps a large whole default out of exponent form.
        if (whole)
            value << static_cast<int>(field.defaultValue);
        else
            value << field.defaultValue;
        // One default serves all labels of its bullet; otherwise there must be one for each label,
        // in label order.
        ASSERT_TRUE(bullet.defaults.size() == 1 || bullet.defaults.size() == n) << field.label;
        EXPECT_EQ(bullet.defaults[bullet.defaults.size() == 1 ? 0 : k], value.str()) << field.label;
        if (++k == n) {
            ++b;
            k = 0;
        }
    }
}

}  // namespace

TEST(DocsParameters, EveryFieldOfTheTablesIsOnThePageWithItsKindAndDefault)
{
    // A failed ASSERT leaves only the helper, so the second table is still checked.
    ExpectThePageNamesTheTable<CWBrantUserI>("## The search parameters: TITLE_UI.txt");
    ExpectThePageNamesTheTable<CWSimulationUserI>("## The simulation parameters: TITLE_simu_UI.txt");
}
