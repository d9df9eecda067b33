// Every relative link of the README and of docs/*.md names a file of the
// checkout and, after a '#', a heading of that Markdown file (by GitHub's
// rule for heading anchors).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged, so a carriage return survives until Lines drops it. A file that
// cannot be opened gives an empty text.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // With "\r\n" endings getline leaves the '\r' on the line. It has to go, or an otherwise
        // empty line would not count as blank in ProseLines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Opening and closing fences look alike here, so callers toggle a flag on each one. The marker may
// stand after at most three blanks, since four would make it indented code.
bool IsFence(const std::string& line)
{
    const std::size_t first = line.find_first_not_of(' ');
    return first != std::string::npos && first < 4 &&
           (line.compare(first, 3, "```") == 0 || line.compare(first, 3, "~~~") == 0);
}

// Indented by four blanks or a tab after a blank line: a code block.
bool IsIndentedCode(const std::string& line, bool afterBlankOrCode)
{
    // An indented line that directly follows prose continues that paragraph, so its links still
    // count; hence the second condition.
    return afterBlankOrCode && (line.rfind("    ", 0) == 0 || line.rfind("\t", 0) == 0);
}

// The line with its code spans blanked out.
std::string WithoutCodeSpans(const std::string& line)
{
    std::string out = line;
    std::size_t k = 0;
    while ((k = out.find('`', k)) != std::string::npos) {
        std::size_t run = out.find_first_not_of('`', k);
        if (run == std::string::npos) break;
        // A span closes with as many backticks as opened it: in ``a`b`` the single backtick is
        // content. An unclosed run ends the search and leaves the rest of the line as text.
        const std::string ticks = out.substr(k, run - k);
        const std::size_t close = out.find(ticks, run);
        if (close == std::string::npos) break;
        for (std::size_t i = k; i < close + ticks.size(); ++i) out[i] = ' ';
        k = close + ticks.size();
    }
    return out;
}

// The lines outside code blocks, each with its number; code spans blanked.
std::vector<std::pair<int, std::string>> ProseLines(const std::string& text)
{
    std::vector<std::pair<int, std::string>> prose;
    bool fenced = false;
    // Starts as true because an indented first line of a text is code too.
    bool afterBlankOrCode = true;
    int number = 0;
    for (const std::string& line : Lines(text)) {
        ++number;
        if (IsFence(line)) {
            fenced = !fenced;
            continue;
        }
        if (fenced) continue;
        const bool blank = line.find_first_not_of(" \t") == std::string::npos;
        // Skipping leaves afterBlankOrCode true, so the next indented line belongs to the same
        // block. The number was already counted, which keeps reported line numbers those of the
        // file.
        if (!blank && IsIndentedCode(line, afterBlankOrCode)) continue;
        afterBlankOrCode = blank;
        prose.emplace_back(number, WithoutCodeSpans(line));
    }
    return prose;
}

// GitHub's anchor of a heading: the text in lower case, without the
// characters other than letters, digits, '-', '_' and blanks, each blank a
// '-'; a repeated anchor gets -1, -2, ...
std::string Slug(const std::string& heading)
{
    std::string slug;
    for (const unsigned char c : heading) {
        // Bytes from 0x80 up belong to UTF-8 sequences and are kept whole. The unsigned type of c
        // matters: isalnum is undefined for negative values. "The data set: TITLE.marr" becomes
        // "the-data-set-titlemarr", losing the colon and the dot.
        if (c >= 0x80 || std::isalnum(c) || c == '-' || c == '_')
            slug += static_cast<char>(std::tolower(c));
        else if (c == ' ')
            slug += '-';
    }
    return slug;
}

// Works on Lines and not on ProseLines, which would blank the code spans and with them heading
// text such as `orvex import`.
std::set<std::string> Anchors(const std::string& text)
{
    // The lazy group leaves trailing blanks and closing hashes outside, so "## Notes ##" yields
    // "Notes". At least one blank must follow the opening hashes.
    static const std::regex heading(R"(^ {0,3}#{1,6}[ \t]+(.*?)[ \t]*#*[ \t]*$)");
    std::set<std::string> anchors;
    std::map<std::string, int> seen;
    bool fenced = false;
    for (const std::string& line : Lines(text)) {
        if (IsFence(line)) fenced = !fenced;
        std::smatch m;
        if (fenced || !std::regex_match(line, m, heading)) continue;
        std::string plain;
        // Backticks and asterisks are markup, not heading text. Slug would drop them as well.
        for (const char c : m[1].str())
            if (c != '`' && c != '*') plain += c;
        const std::string slug = Slug(plain);
        // The count before this heading picks the suffix: two "Notes" headings give "notes" and
        // then "notes-1".
        const int n = seen[slug]++;
        anchors.insert(n == 0 ? slug : slug + "-" + std::to_string(n));
    }
    return anchors;
}

// A link as found: the line counts from 1, and the target still holds its '#' part and percent
// escapes, which BrokenLinks takes apart.
struct Link {
    int line;
    std::string target;
};

// The link targets of a Markdown text outside code: [text](target),
// ![alt](target), reference definitions "[name]: target", and the href and
// src of HTML tags.
std::vector<Link> Links(const std::string& text)
{
    static const std::regex definition(R"(^ {0,3}\[[^\]]+\]:[ \t]*<?([^ \t>]+)>?)");
    // The raw string needs its own delimiter because the pattern itself contains a parenthesis
    // followed by a quote. Only values in double quotes are matched.
    static const std::regex attribute(R"re((?:href|src)[ \t]*=[ \t]*"([^"]*)")re");
    std::vector<Link> links;
    for (const auto& [number, line] : ProseLines(text)) {
        std::smatch m;
        if (std::regex_search(line, m, definition)) links.push_back({number, m[1].str()});
        for (std::sregex_iterator it(line.begin(), line.end(), attribute), end; it != end; ++it)
            links.push_back({number, (*it)[1].str()});
        // The search resumes just behind the last "](" and not behind the target, so an image
        // inside a link, [![x](a.png)](b.md), yields both targets.
        for (std::size_t k = line.find("]("); k != std::string::npos; k = line.find("](", k + 2)) {
            // Up to the parenthesis that closes the target, nested ones allowed.
            std::size_t i = k + 2;
            // Depth starts at 1 for the parenthesis already passed. For "a(b).md)" it goes 2, 1, 0
            // and the target is "a(b).md". Without a closing parenthesis the target runs to the
            // end of the line.
            int depth = 1;
            for (; i < line.size(); ++i) {
                if (line[i] == '(') ++depth;
                if (line[i] == ')' && --depth == 0) break;
            }
            std::string target = line.substr(k + 2, i - k - 2);
            // A target of blanks only has no first character to find, so the whole string is
            // erased; BrokenLinks skips empty targets.
            target.erase(0, target.find_first_not_of(" \t"));
            if (!target.empty() && target[0] == '<') {
                // Angle brackets allow blanks in a path: in "<docs/no pic.png>" the '>' is at
                // index 16, so 15 characters are taken from index 1.
                target = target.substr(1, target.find('>') - 1);
            } else {
                const std::size_t blank = target.find_first_of(" \t");  // a title follows
                if (blank != std::string::npos) target.erase(blank);
            }
            links.push_back({number, target});
        }
    }
    return links;
}

// True for a target with a scheme, such as "https:" or "mailto:", and for "//host/...", which
// takes the scheme of the page. Such targets are not looked up.
bool IsExternal(const std::string& target)
{
    static const std::regex scheme(R"(^[A-Za-z][A-Za-z0-9+.-]*:)");
    return std::regex_search(target, scheme) || target.rfind("//", 0) == 0;
}

std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must be there; otherwise the '%' stays as an ordinary character. "%20"
        // becomes one blank, and i skips the two digits.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Compares component by component, so "/x/checkout2" is not inside "/x/checkout" as a plain string
// prefix would have it. Canonical paths resolve ".." and symbolic links first. The root counts as
// within itself.
bool Within(const fs::path& path, const fs::path& root)
{
    const fs::path p = fs::weakly_canonical(path);
    const fs::path r = fs::weakly_canonical(root);
    auto it = p.begin();
    for (auto part = r.begin(); part != r.end(); ++part, ++it)
        if (it == p.end() || *it != *part) return false;
    return true;
}

// One line per relative link of `file` that names no file of the checkout
// `root`, or a heading that its Markdown file does not have.
std::vector<std::string> BrokenLinks(const fs::path& file, const fs::path& root)
{
    std::vector<std::string> broken;
    const std::string text = ReadText(file);
    for (const Link& link : Links(text)) {
        if (link.target.empty() || IsExternal(link.target)) continue;
        const std::size_t hash = link.target.find('#');
        // The split at '#' comes before decoding, so an escaped "%23" stays part of the file name.
        // Without a '#', substr takes the whole target.
        const std::string path = PercentDecoded(link.target.substr(0, hash));
        const std::string anchor = hash == std::string::npos ? "" : PercentDecoded(link.target.substr(hash + 1));
        const std::string where = file.filename().string() + ":" + std::to_string(link.line) + ": " + link.target;
        fs::path target = file;
        // An empty path, as in "#install", means the page itself. A leading '/' stands for the
        // root of the checkout; it is cut off because joining an absolute path would replace root.
        if (!path.empty()) target = path[0] == '/' ? root / path.substr(1) : file.parent_path() / path;
        std::error_code error;
        // Existence is tested before the place, so each link gets at most one message and
        // "../outside.md" is reported as outside only when it exists.
        if (!fs::exists(target, error)) {
            broken.push_back(where + ": no such file");
            continue;
        }
        if (!Within(target, root)) {
            broken.push_back(where + ": outside the checkout");
            continue;
        }
        if (anchor.empty() || target.extension() != ".md") continue;
        if (!Anchors(ReadText(target)).count(anchor)) broken.push_back(where + ": no heading with this anchor");
    }
    return broken;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace

TEST(DocsLinks, EveryRelativeLinkOfTheReadmeAndTheDocsResolves)
{
    const fs::path root = ORVEX_SOURCE_DIR;
    std::vector<fs::path> pages = {root / "README.md"};
    for (const auto& entry : fs::directory_iterator(root / "docs"))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    // Fails when docs holds no Markdown page, where the loops below would check the README alone.
    ASSERT_GT(pages.size(), 1u) << "no pages in " << (root / "docs");

    for (const fs::path& page : pages) {
        const std::vector<std::string> broken = BrokenLinks(page, root);
        EXPECT_TRUE(broken.empty()) << Joined(broken);
    }
    // The README leads to every page.
    std::set<fs::path> linked;
    for (const Link& link : Links(ReadText(root / "README.md")))
        if (!IsExternal(link.target))
            linked.insert(fs::weakly_canonical(root / link.target.substr(0, link.target.find('#'))));
    // Starts at 1 because pages[0] is the README itself.
    for (std::size_t k = 1; k < pages.size(); ++k)
        EXPECT_TRUE(linked.count(fs::weakly_canonical(pages[k]))) << "README.md has no link to " << pages[k];
}

TEST(DocsLinks, FindsMissingFilesMissingHeadingsAndLinksOutOfTheCheckout)
{
    TempDir dir;
    const fs::path root = dir / "checkout";
    fs::create_directories(root / "docs");
    // The headings serve the cases below: punctuation in a title, a repeated title, a code span,
    // and a fenced line that must not become an anchor.
    WriteFile(root / "docs" / "a.md",
              "# Page A\n\n## The data set: TITLE.marr\n\n## Notes\n\n## Notes\n\n"
              "### `orvex import`\n\n```\n## Not a heading\n```\n");
    WriteFile(root / "docs" / "pic.png", "png");
    // This file exists, so the "../outside.md" case fails for its place and not for being missing.
    WriteFile(dir / "outside.md", "# Outside\n");

    struct Case {
        std::string line;
        bool broken;
    };
    const std::vector<Case> cases = {
        {"[a](docs/a.md)", false},
        {"[b](docs/b.md)", true},
        {"[a](docs/a.md#the-data-set-titlemarr)", false},
        {"[a](docs/a.md#nowhere)", true},
        {"[a](docs/a.md#notes-1)", false},
        {"[a](docs/a.md#notes-2)", true},
        {"[a](docs/a.md#orvex-import)", false},
        {"[a](docs/a.md#not-a-heading)", true},
        {"[here](#install)", false},
        {"[here](#uninstall)", true},
        {"![pic](docs/pic.png \"a title\")", false},
        {"![pic](<docs/no pic.png>)", true},
        {"[a](./docs/../docs/a.md)", false},
        {"[up](../outside.md)", true},
        {"[root](/docs/a.md)", false},
        {"[ref]: docs/none.md", true},
        {"<img src=\"docs/none.png\" alt=\"x\">", true},
        {"[web](https://example.org/none.md) and [mail](mailto:a@b.c)", false},
        {"in code: `[b](docs/b.md)`", false},
        {"text [a](docs/a.md) then [b](docs/b.md)", true},
    };
    for (const Case& c : cases) {
        // The indented last line links to a missing page. It is code and must add nothing to the
        // count, which is why exactly 0 or 1 broken links are expected.
        WriteFile(root / "README.md", "# Title\n\n## Install\n\n" + c.line + "\n\n    [b](docs/b.md)\n");
        const std::vector<std::string> broken = BrokenLinks(root / "README.md", root);
        EXPECT_EQ(broken.size(), c.broken ? 1u : 0u) << c.line << "\n" << Joined(broken);
    }
}
