/*
 * Builds the two result pages, for an analysis and for a simulation study, as one string each,
 * with the style sheet and the drawings inside. Small helpers return finished pieces of markup,
 * and Analysis and Simulation join them between PageStart and PageEnd. For an analysis,
 * GenesOfSets first gathers each tested set with its genes and its mark; the sentence, table,
 * histogram and plots all work from that list, so they agree on which sets were found. Long runs
 * of sets not found are folded into one entry by EndOfNotFound. Nothing is kept between calls.
 */
#include "report/WHtmlReport.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "report/WMarkup.h"
#include "report/WResultTables.h"
#include "report/WSvg.h"
#include "search/WSearch.h"
#include "simulation/WSSimulation.h"
#include "stats/WLogScale.h"

#ifndef ORVEX_VERSION
// Used when the build does not define the version, so that the page still compiles and shows a
// text.
#define ORVEX_VERSION "unknown"
#endif

namespace {

const char* const kColourA = "#1b9e77";
const char* const kColourB = "#d95f02";
// Width of every drawing in its own units. The style sheet lets a drawing shrink with the page, so
// positions are computed against this number and not against pixels on the screen.
const double kWidth = 1200;

std::string E(std::string_view text) { return CWMarkup::Escape(text); }

// At most `bytes` bytes of text, cut before a UTF-8 continuation byte, "~" marking the cut.
std::string Shorten(const std::string& text, size_t bytes)
{
    if (text.size() <= bytes) return text;
    // One byte is kept for the "~", so the result stays within `bytes`: a limit of 14 leaves 13
    // bytes of an ASCII name. The loop then steps back to the start of a character, which can make
    // the result shorter. The limit has to be at least 1, as 0 would wrap around.
    size_t cut = bytes - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    return text.substr(0, cut) + "~";
}

// "1 slide", "8 slides".
std::string Slides(int n) { return std::to_string(n) + (n == 1 ? " slide" : " slides"); }

// The tooltip of a label shortened to `bytes`: the whole text when it was cut.
std::string TipIfCut(const std::string& text, size_t bytes) { return text.size() <= bytes ? std::string() : text; }

// The bytes of a group's name that fit a band of that width (at least 4).
size_t BandCharacters(double width) { return std::max<size_t>(4, static_cast<size_t>(std::max(0.0, width - 6) / 6.6)); }

// The head with the page's own style sheet (no "<" or "&" in it, so it is
// the same text in XML and HTML), and the opening of the body. No blank
// between the structural tags: HTML drops it where XML keeps it.
std::string PageStart(const std::string& heading)
{
    return "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\" xml:lang=\"en\"><head>"
           "<meta charset=\"UTF-8\"/><title>" +
           E(heading) +
           "</title><style>"
           "body{font-family:'DejaVu Sans',Arial,sans-serif;color:#222;max-width:1240px;margin:16px auto;"
           "padding:0 16px;line-height:1.4}"
           "h1{font-size:24px;margin:8px 0}h2{font-size:19px;margin:28px 0 8px;border-bottom:1px solid #ccc}"
           "h3{font-size:16px;margin:18px 0 6px}"
           "table{border-collapse:collapse;font-size:13px;margin:6px 0}"
           "th,td{border:1px solid #ccc;padding:3px 8px;text-align:left;vertical-align:top}"
           "th{background:#f0f0f0}td.n{text-align:right;font-variant-numeric:tabular-nums}td.nw{white-space:nowrap}"
           "dl.brief{display:grid;grid-template-columns:repeat(4,auto 1fr);gap:2px 12px;font-size:13px}"
           "dl.brief dt{font-weight:bold}dl.brief dd{margin:0}"
           "svg{max-width:100%;height:auto;display:block;margin:4px 0}"
           "p.note{font-size:13px;color:#555}p.version{font-size:12px;color:#777;margin:0}"
           "p.found{font-size:15px}"
           "p.partial{font-weight:bold;background:#fff3cd;border:1px solid #d4a72c;padding:6px 10px}"
           "p.warning{background:#fdecea;border:1px solid #d9534f;padding:6px 10px}"
           "</style></head><body>\n<h1>" +
           E(heading) + "</h1>\n<p class=\"version\">orvex " + E(ORVEX_VERSION) + "</p>\n";
}

// Closes the body and html elements that PageStart opened, so a page needs both, in that order.
std::string PageEnd() { return "</body></html>"; }

std::string PartialLine(const std::string& partial)
{
    // An empty text stands for a complete run and adds nothing to the page.
    return partial.empty() ? std::string() : "<p class=\"partial\">" + E(partial) + "</p>\n";
}

std::string BriefList(const CWHtmlReport::Brief& brief)
{
    std::string s = "<h2>Parameters</h2>\n<dl class=\"brief\">";
    for (const auto& [name, value] : brief) s += "<dt>" + E(name) + "</dt><dd>" + E(value) + "</dd>";
    return s + "</dl>\n";
}

// The text goes into the cell as it is, because some callers pass markup such as an <em> element
// or a character reference. Plain text from the data therefore has to go through E first.
std::string Cell(const std::string& text, bool number = false)
{
    return std::string(number ? "<td class=\"n\">" : "<td>") + text + "</td>";
}

// A number's cell kept on one line.
std::string CellOneLine(const std::string& text) { return "<td class=\"n nw\">" + text + "</td>"; }

// Fill colour of a z-score on a blue, white, red scale clamped at +-2.5.
std::string Diverging(double z)
{
    // Tested before the clamp, which would hide it: std::min(1.0, NaN) gives 1.0, and a missing
    // value would be drawn in full red instead of grey.
    if (std::isnan(z)) return "#bbbbbb";
    const double t = std::max(-1.0, std::min(1.0, z / 2.5));
    const double white[3] = {247, 247, 247};
    const double blue[3] = {33, 102, 172};
    const double red[3] = {178, 24, 43};
    const double* end = t < 0 ? blue : red;
    // Share of the way from white to the end colour. For z = -1.25, t is -0.5 and f is 0.5, so the
    // parts become 140, 175 and 210 after rounding, which is "#8cafd2".
    const double f = std::fabs(t);
    char buffer[8];
    const int r = static_cast<int>(std::lround(white[0] + (end[0] - white[0]) * f));
    const int g = static_cast<int>(std::lround(white[1] + (end[1] - white[1]) * f));
    const int b = static_cast<int>(std::lround(white[2] + (end[2] - white[2]) * f));
    static const char hex[] = "0123456789abcdef";
    buffer[0] = '#';
    const int parts[3] = {r, g, b};
    for (int k = 0; k < 3; ++k) {
        // The upper four bits give the first hexadecimal digit and the lower four the second: 140
        // is 8 * 16 + 12, written "8c".
        buffer[1 + 2 * k] = hex[(parts[k] >> 4) & 15];
        buffer[2 + 2 * k] = hex[parts[k] & 15];
    }
    // The buffer has no terminating zero, so the length has to be given.
    return std::string(buffer, 7);
}

// A deterministic spread in -0.5..0.5 for point k (the golden-ratio sequence).
double Jitter(int k)
{
    // The fraction of k times the golden ratio's inverse spreads neighbouring k well apart: k = 1,
    // 2, 3 give about 0.118, -0.264 and 0.354. No random numbers are involved, so the same data
    // give the same drawing.
    const double v = k * 0.6180339887498949;
    return v - std::floor(v) - 0.5;
}

// Padded range of the finite values; a single value gets a unit-wide range.
std::pair<double, double> Range(const std::vector<double>& values)
{
    double lo = INFINITY;
    double hi = -INFINITY;
    for (const double v : values)
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    // `lo` is still infinite when no value was finite, and any usable axis will do then.
    if (!std::isfinite(lo)) return {0.0, 1.0};
    // Callers divide by hi - lo, so values that are equal, or nearly so for their size, must not
    // give an empty range. A constant 7 gives 6.5 to 7.5.
    if (hi - lo < 1e-12 * std::max(1.0, std::fabs(lo))) return {lo - 0.5, hi + 0.5};
    // Five per cent on either side keeps the outermost points off the frame: values from 2 to 12
    // give an axis from 1.5 to 12.5.
    const double pad = (hi - lo) * 0.05;
    return {lo - pad, hi + pad};
}

// One tested set as the page needs it. `number` and the entries of `rows` count from 1, as in the
// search; the position in the vector of sets counts from 0.
struct SetGenes {
    int number = 0;
    std::vector<int> rows;  // none for a set not found
    CWResultTables::SetMark mark;
};

std::vector<SetGenes> GenesOfSets(const CWSearch& search)
{
    const CWPTestedSets& tested = search.GetTestedSets();
    const std::vector<CWResultTables::SetMark> marks = CWResultTables::Marks(search);
    std::vector<SetGenes> sets;
    for (int i = 1; i <= tested.GetVectors(); ++i) {
        SetGenes s;
        s.number = i;
        // Marks are stored from index 0 while sets are numbered from 1.
        s.mark = marks[static_cast<size_t>(i) - 1];
        // A set that was not found keeps `rows` empty. FoundSentence relies on that to leave such
        // sets out of its count.
        if (s.mark.found)
            for (int j = 1; j <= tested.GetVectorLength(); ++j) s.rows.push_back(tested(i, j));
        sets.push_back(s);
    }
    return sets;
}

// The last of three or more sets from `first` on that stage 2 did not find,
// one after another, each `alike` the first (they are shown together, as the
// lists of sets in words name them: "sets 6 to 1000000"); else `first`.
template <class Alike>
std::size_t EndOfNotFound(const std::vector<SetGenes>& sets, std::size_t first, Alike alike)
{
    // `last` moves forward over neighbours that were not found. Each is compared with the first
    // set of the run, not with the one before it, so what is read from the first holds for the
    // whole run.
    std::size_t last = first;
    if (sets[first].mark.found) return last;
    while (last + 1 < sets.size() && !sets[last + 1].mark.found && alike(sets[first], sets[last + 1])) ++last;
    // Two sets in a row are not worth folding. From index 4, a run reaching index 6 returns 6,
    // while a run reaching 5 returns 4, and the caller then shows the sets one by one.
    return last >= first + 2 ? last : first;
}

// The form for places that show no count: being not found is enough for sets to be folded
// together.
std::size_t EndOfNotFound(const std::vector<SetGenes>& sets, std::size_t first)
{
    return EndOfNotFound(sets, first, [](const SetGenes&, const SetGenes&) { return true; });
}

std::string SetsTable(const CWSearch& search, const std::vector<SetGenes>& sets, const CWHtmlReport::Names& n)
{
    const CWPTestedSets& tested = search.GetTestedSets();
    const int m = tested.GetPermutations();
    std::string s =
        "<table><thead><tr><th>set</th><th>genes</th><th>rows</th><th>statistic</th><th>count</th>"
        "<th>p-value (count / permutations)</th><th>p-value (count + 1) / (permutations + "
        "1)</th></tr></thead><tbody>\n";
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const SetGenes& set = sets[k];
        // Sets not found one after another (a pool that ran out) with the same count share a row.
        const std::size_t last = EndOfNotFound(sets, k, [&](const SetGenes& a, const SetGenes& b) {
            // The folded row shows a single count, so it may stand only for sets that share it.
            return tested.GetCountsAt(a.number) == tested.GetCountsAt(b.number);
        });
        if (last > k) {
            const int count = tested.GetCountsAt(set.number);
            s += "<tr>" + Cell(std::to_string(set.number) + "&#8211;" + std::to_string(sets[last].number), true) +
                 Cell("<em>not found</em>") + Cell("") + Cell("&#8211;", true) +
                 CellOneLine(std::to_string(count) + " / " + std::to_string(m)) + CellOneLine("&#8211;") +
                 Cell("&#8211;", true) + "</tr>\n";
            // Together with the loop's ++k this continues at the set after the run.
            k = last;
            continue;
        }
        std::string names;
        std::string rows;
        for (const int g : set.rows) {
            // `rows` serves as the test for both lists: a row number is never an empty text,
            // whereas a name might be.
            if (!rows.empty()) names += ", ", rows += ", ";
            names += CWResultTables::DisplayName(search, n.symbols, g);
            rows += std::to_string(g);
        }
        // With count 0 and 999 permutations the first p-value reads as at most 1/1000. A count
        // above 0 shows the value of GetPValueAt, and a set not found or a run without
        // permutations shows a dash.
        const int count = tested.GetCountsAt(set.number);
        const bool found = set.mark.found;
        // This piece holds markup, so it is added after E has been applied to the names; escaping
        // the joined text would show the tags as letters. The names of the overlapping sets come
        // from SetsNamed.
        const std::string shares =
            set.mark.overlaps.empty()
                ? std::string()
                : "<br/><em>shares genes with " + CWResultTables::SetsNamed(set.mark.overlaps) + "</em>";
        // A set not found has no statistic and so no p-value.
        s += "<tr>" + Cell(std::to_string(set.number), true) + Cell(found ? E(names) + shares : "<em>not found</em>") +
             Cell(E(rows)) + Cell(found ? CWMarkup::Number(tested.GetStatisticAt(set.number), 7) : "&#8211;", true) +
             CellOneLine(std::to_string(count) + " / " + std::to_string(m)) +
             // No permutation reached the set: its p-value is at most 1 / (m + 1), not 0.
             CellOneLine(m <= 0 || !found ? "&#8211;"
                         : count == 0     ? "&#8804; 1/" + std::to_string(m + 1)
                                          : CWMarkup::Number(tested.GetPValueAt(set.number), 6)) +
             Cell(found ? CWMarkup::Number(CWResultTables::PValuePlus1(count, m), 6) : "&#8211;", true) + "</tr>\n";
    }
    return s + "</tbody></table>\n";
}

// One row per gene and one column per slide, group A first. The height grows with the number of
// genes, and the width stays the same. `samples` must hold a name for every slide, which Analysis
// ensures by filling up the list.
std::string Heatmap(const CWSearch& search, const SetGenes& set, const std::vector<std::string>& samples,
                    const CWHtmlReport::Names& n)
{
    // Slides 1 to a belong to group A and a + 1 to `slides` to group B. The bands, the dividing
    // line and the columns all rest on this order.
    const int a = search.GetSlidesA();
    const int slides = a + search.GetSlidesB();
    const double left = 180;
    const double right = 20;
    const double plotWidth = kWidth - left - right;
    // The 1000 units between the margins are shared by the slides. With 200 slides a cell is 5
    // wide, and `step` becomes ceil(9 / 5) = 2, so slides 1, 3, 5 and so on get a label.
    const double cellW = slides > 0 ? plotWidth / slides : plotWidth;
    const double cellH = 22;
    const double top = 46;
    // Column labels: every one when they fit, otherwise every step-th.
    const int step = std::max(1, static_cast<int>(std::ceil(9.0 / std::max(cellW, 1e-9))));
    // Capped at 14 because the labels are shortened to 14 bytes when they are drawn; the two
    // numbers have to change together.
    size_t longest = 1;
    for (const std::string& name : samples) longest = std::max(longest, std::min<size_t>(name.size(), 14));
    const double labelSize = std::min(11.0, std::max(8.0, cellW * 0.9));
    // The labels stand upright, so their length takes up height. A character is taken as 0.62 of
    // the font size: 14 characters at size 11 need 10 + 95.48 units.
    const double labels = 10 + longest * labelSize * 0.62;
    const double gridBottom = top + cellH * set.rows.size();
    const double height = gridBottom + labels + 60;
    CWSvg svg(kWidth, height, "Heatmap of the genes of set " + std::to_string(set.number));
    svg.Text(left, 16,
             "Set " + std::to_string(set.number) + ": expression over all slides (colour: z-score within gene)",
             "start", 13, 0, "font-weight=\"bold\"");
    // Group bands.
    if (a > 0) {
        svg.Rect(left, 24, cellW * a, 14, std::string("fill=\"") + kColourA + "\"");
        const std::string band = n.groupA + " (" + std::to_string(a) + ")";
        // The name is cut to what the coloured band can hold. A band 100 units wide has room for
        // (100 - 6) / 6.6, that is 14 bytes, and the whole name goes into the tooltip.
        const size_t fits = BandCharacters(cellW * a);
        svg.Text(left + cellW * a / 2, 35, Shorten(band, fits), "middle", 11, 0, "fill=\"#fff\"", TipIfCut(band, fits));
    }
    // The band of a group without slides is left out, here as for group A above.
    if (slides > a) {
        svg.Rect(left + cellW * a, 24, cellW * (slides - a), 14, std::string("fill=\"") + kColourB + "\"");
        const std::string band = n.groupB + " (" + std::to_string(slides - a) + ")";
        const size_t fits = BandCharacters(cellW * (slides - a));
        svg.Text(left + cellW * (a + (slides - a) / 2.0), 35, Shorten(band, fits), "middle", 11, 0, "fill=\"#fff\"",
                 TipIfCut(band, fits));
    }
    for (size_t r = 0; r < set.rows.size(); ++r) {
        const int g = set.rows[r];
        const std::string gene = CWResultTables::DisplayName(search, n.symbols, g);
        // Mean and standard deviation are taken over both groups together, so a difference between
        // the groups shows as a change of colour along the row.
        double sum = 0.0;
        for (int k = 1; k <= slides; ++k) sum += search.GetValueAt(g, k);
        const double mean = slides > 0 ? sum / slides : 0.0;
        double squares = 0.0;
        for (int k = 1; k <= slides; ++k)
            squares += (search.GetValueAt(g, k) - mean) * (search.GetValueAt(g, k) - mean);
        // The sample form with slides - 1, which needs at least two slides.
        const double sd = slides > 1 ? std::sqrt(squares / (slides - 1)) : 0.0;
        const double y = top + cellH * r;
        svg.Text(left - 6, y + cellH / 2 + 4, Shorten(gene, 24), "end", 11, 0, {}, TipIfCut(gene, 24));
        for (int k = 1; k <= slides; ++k) {
            const double v = search.GetValueAt(g, k);
            // A gene with the same value on all slides has no spread to divide by; it gets 0 and
            // so the pale middle of the scale.
            const double z = sd > 0 ? (v - mean) / sd : 0.0;
            // The extra 0.02 makes neighbouring cells overlap slightly, so that no thin seams show
            // between them when the drawing is scaled.
            svg.Rect(left + cellW * (k - 1), y, cellW + 0.02, cellH, "fill=\"" + Diverging(z) + "\"",
                     gene + ", " + samples[k - 1] + ": " + CWMarkup::Number(v, 6));
        }
    }
    // Marks the border between the groups, a little longer than the grid at both ends.
    svg.Line(left + cellW * a, top - 2, left + cellW * a, gridBottom + 2, "stroke=\"#222\" stroke-width=\"1.5\"");
    for (int k = 1; k <= slides; k += step) {
        const std::string& name = samples[k - 1];
        // Turned by -90 degrees and anchored at its end, the label finishes just below the grid
        // and extends downwards. The shift of 0.35 of the font size moves the baseline so that the
        // letters are centred under the column.
        svg.Text(left + cellW * (k - 0.5) + labelSize * 0.35, gridBottom + 6, Shorten(name, 14), "end", labelSize, -90,
                 {}, TipIfCut(name, 14));
    }
    // Legend of the colour scale.
    const double ly = gridBottom + labels + 18;
    svg.Text(left, ly + 12, "z-score within gene:", "start", 11);
    // Eleven boxes from -2.5 to 2.5 in steps of 0.5, the range at which Diverging clamps. Every
    // second box has a number, from -2.5 and -1.5 up to 2.5. They end at left + 428, just before
    // the text that starts at left + 440.
    for (int s = 0; s <= 10; ++s) {
        const double z = -2.5 + s * 0.5;
        svg.Rect(left + 120 + s * 28, ly, 28, 14, "fill=\"" + Diverging(z) + "\"");
        if (s % 2 == 0) svg.Text(left + 134 + s * 28, ly + 28, CWMarkup::Number(z, 2), "middle", 10);
    }
    svg.Text(left + 440, ly + 12, "slides (columns), group " + n.groupA + " then group " + n.groupB + "; genes (rows)",
             "start", 11);
    return svg.Finish();
}

// One panel per gene, side by side, each with its own value axis. Heights can therefore be
// compared within a panel but not between panels.
std::string StripPlot(const CWSearch& search, const SetGenes& set, const CWHtmlReport::Names& names, bool unlogged)
{
    const int a = search.GetSlidesA();
    const int slides = a + search.GetSlidesB();
    const int n = static_cast<int>(set.rows.size());
    // Up to five panels keep the full 236 units, as 5 * 236 = 1180 fills the usable width. Ten
    // genes get 118 each. The max guards the division for a set without genes.
    const double panelW = std::min(236.0, (kWidth - 20) / std::max(1, n));
    const double height = 300;
    const double top = 60;
    const double bottom = height - 40;
    CWSvg svg(kWidth, height, "Strip plots of the genes of set " + std::to_string(set.number));
    svg.Text(10, 16, "Set " + std::to_string(set.number) + ": values per gene by group (bar: group mean)", "start", 13,
             0, "font-weight=\"bold\"");
    svg.Circle(520, 12, 5, std::string("fill=\"") + kColourA + "\"");
    const std::string legendA = "group " + names.groupA + " (" + Slides(a) + ")";
    svg.Text(530, 16, Shorten(legendA, 30), "start", 11, 0, {}, TipIfCut(legendA, 30));
    svg.Circle(740, 12, 5, std::string("fill=\"") + kColourB + "\"");
    const std::string legendB = "group " + names.groupB + " (" + Slides(slides - a) + ")";
    svg.Text(750, 16, Shorten(legendB, 30), "start", 11, 0, {}, TipIfCut(legendB, 30));
    for (int p = 0; p < n; ++p) {
        const int g = set.rows[p];
        std::vector<double> values;
        for (int k = 1; k <= slides; ++k) values.push_back(search.GetValueAt(g, k));
        // The axis covers both groups of this gene. Range widens a constant gene's values, so the
        // divisions by hi - lo below have something to divide by.
        const auto [lo, hi] = Range(values);
        const double x0 = 10 + p * panelW;
        // The 52 units to the left of the axis hold its numbers and its upright title.
        const double axisX = x0 + 52;
        const double plotRight = x0 + panelW - 10;
        const std::string gene = CWResultTables::DisplayName(search, names.symbols, g);
        svg.Text((axisX + plotRight) / 2, 44, Shorten(gene, 26), "middle", 12, 0, {}, TipIfCut(gene, 26));
        std::vector<double> ticks = CWSvg::Ticks(lo, hi, 5);
        svg.AxisLeft(axisX, top, bottom, lo, hi, ticks);
        // A title given by the caller wins; otherwise it follows from whether the values look
        // unlogged.
        const std::string axis = !names.valueAxis.empty() ? names.valueAxis : unlogged ? "value" : "log2 expression";
        svg.Text(x0 + 12, (top + bottom) / 2, axis, "middle", 11, -90);
        const double groupW = (plotRight - axisX) / 2;
        for (int grp = 0; grp < 2; ++grp) {
            // For an empty group `first` is greater than `last`, so no points are drawn.
            const int first = grp == 0 ? 1 : a + 1;
            const int last = grp == 0 ? a : slides;
            // The groups are centred at a quarter and three quarters of the plot's width.
            const double cx = axisX + groupW * (grp + 0.5);
            double sum = 0.0;
            for (int k = first; k <= last; ++k) {
                const double v = search.GetValueAt(g, k);
                sum += v;
                // Vertical positions grow downwards, so values are measured up from `bottom`: lo
                // lies at 260, hi at 60 and the value halfway at 160.
                const double y = bottom - (v - lo) / (hi - lo) * (bottom - top);
                // The sideways shift depends on the slide's number alone, so a slide has the same
                // offset in each gene's panel. Points stay within 0.3 of groupW on either side of
                // the centre.
                svg.Circle(cx + Jitter(k) * groupW * 0.6, y, 3,
                           std::string("fill=\"") + (grp == 0 ? kColourA : kColourB) + "\" fill-opacity=\"0.7\"");
            }
            // Without slides there is no mean, and the division would be by 0.
            if (last >= first) {
                const double mean = sum / (last - first + 1);
                const double y = bottom - (mean - lo) / (hi - lo) * (bottom - top);
                svg.Line(cx - groupW * 0.4, y, cx + groupW * 0.4, y, "stroke=\"#000\" stroke-width=\"2\"");
            }
            const std::string& group = grp == 0 ? names.groupA : names.groupB;
            svg.Text(cx, bottom + 18, Shorten(group, 12), "middle", 12, 0, {}, TipIfCut(group, 12));
        }
        svg.Line(axisX, bottom, plotRight, bottom, "stroke=\"#333\"");
    }
    return svg.Finish();
}

// What was found, in one sentence: the sets whose p-value (count + 1) /
// (permutations + 1) is below 0.05, or that there is none.
std::string FoundSentence(const CWSearch& search, const std::vector<SetGenes>& sets)
{
    const CWPTestedSets& tested = search.GetTestedSets();
    const int m = tested.GetPermutations();
    std::vector<std::string> found;
    for (const SetGenes& set : sets) {
        const double p = CWResultTables::PValuePlus1(tested.GetCountsAt(set.number), m);
        // Sets that were not found carry a count as well, so the test on the rows is what keeps
        // them out.
        if (!set.rows.empty() && p < 0.05)
            found.push_back("set " + std::to_string(set.number) + " (" + CWMarkup::Number(p, 3) + ")");
    }
    const std::string measure = "a p-value (count + 1) / (permutations + 1) below 0.05";
    // All tested sets are counted here, including those not found.
    const std::string of = std::to_string(sets.size()) + " tested set" + (sets.size() == 1 ? "" : "s");
    if (found.empty()) {
        std::string s = "None of the " + of + " has " + measure + " after " + std::to_string(m) + " permutation" +
                        (m == 1 ? "" : "s");
        // With 19 permutations or fewer no set can reach it.
        if (m < 20) s += ", and none can: the smallest possible is 1/" + std::to_string(m + 1);
        return s + ".";
    }
    std::string list;
    for (size_t k = 0; k < found.size(); ++k) {
        // Before the last entry comes "and", before the others a comma: three sets read "a, b and
        // c".
        if (k > 0) list += k + 1 == found.size() ? " and " : ", ";
        list += found[k];
    }
    // The plural needs no test here: a p-value below 0.05 takes at least 20 permutations, since 1
    // / (19 + 1) is 0.05 itself.
    return std::to_string(found.size()) + " of the " + of + (found.size() == 1 ? " has " : " have ") + measure +
           " after " + std::to_string(m) + " permutations: " + list + ".";
}

// The descriptive effects of a set's genes.
std::string EffectsTable(const CWSearch& search, const SetGenes& set, const CWHtmlReport::Names& names, bool unlogged)
{
    // The difference is B minus A, as the heading says. `unlogged` changes the name of that column
    // but not the number in it.
    std::string s = "<table class=\"effects\"><thead><tr><th>gene</th><th>mean " + E(names.groupA) + "</th><th>mean " +
                    E(names.groupB) + "</th><th>" + (unlogged ? "difference" : "log2 fold change") + " (" +
                    E(names.groupB) + " &#8722; " + E(names.groupA) +
                    ")</th><th>Welch t</th><th>Welch p</th></tr></thead><tbody>\n";
    for (const int g : set.rows) {
        const CWResultTables::Effect effect = CWResultTables::Effects(search, g);
        // An undefined number gives an empty cell instead of the text of a NaN.
        const auto number = [](double v) { return std::isnan(v) ? std::string() : CWMarkup::Number(v, 4); };
        // Welch's test has its own flag for being undefined, so its two cells are tested apart
        // from the means and the fold change.
        s += "<tr>" + Cell(E(CWResultTables::DisplayName(search, names.symbols, g))) +
             Cell(number(effect.meanA), true) + Cell(number(effect.meanB), true) +
             Cell(number(effect.foldChange), true) +
             Cell(effect.welch.defined ? CWMarkup::Number(effect.welch.t, 4) : std::string(), true) +
             Cell(effect.welch.defined ? CWMarkup::Number(effect.welch.p, 3) : std::string(), true) + "</tr>\n";
    }
    return s + "</tbody></table>\n";
}

}  // namespace

// Draws two things on one horizontal axis: `nulls` as bars and each entry of `marks` as an upright
// line with its label. A mark that is not finite stands for a set without a statistic.
// `markLabels` may be shorter than `marks`.
std::string CWHtmlReport::Histogram(const std::vector<double>& nulls, const std::vector<double>& marks,
                                    const std::vector<std::string>& markLabels)
{
    const double left = 70;
    const double right = kWidth - 30;
    // Bins span the permutation statistics alone; the axis also reaches every mark.
    double nullLo = INFINITY;
    double nullHi = -INFINITY;
    int finite = 0;
    for (const double v : nulls)
        if (std::isfinite(v)) nullLo = std::min(nullLo, v), nullHi = std::max(nullHi, v), ++finite;
    // About the square root of the number of values, held between 10 and 40: 50 values give 10
    // bins, 400 give 20 and 10000 give 40.
    const int bins = std::max(10, std::min(40, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(finite))))));
    // When all values are equal the bins would have no width, and the division below would be by
    // 0. The range is widened by one unit around the value.
    if (finite > 0 && !(nullHi > nullLo)) nullLo -= 0.5, nullHi += 0.5;
    std::vector<int> counts(bins, 0);
    for (const double v : nulls) {
        if (!std::isfinite(v)) continue;
        // The largest value lands one past the end: with 10 bins over 0 to 10, the value 10 gives
        // index 10. The clamp in the next line puts it into the last bin.
        const int b = static_cast<int>((v - nullLo) / (nullHi - nullLo) * bins);
        counts[std::max(0, std::min(bins - 1, b))] += 1;
    }
    // The ends of the bins are added to the marks, so bars and marks both fit the axis. Range
    // passes over marks that are not finite, and gives 0 to 1 if nothing is left.
    std::vector<double> all = marks;
    if (finite > 0) all.push_back(nullLo), all.push_back(nullHi);
    const auto [lo, hi] = Range(all);
    // lo and hi are structured bindings, which a lambda could not capture directly before C++20;
    // the captures give them names of their own.
    auto xOf = [&, lo = lo, hi = hi](double v) { return left + (v - lo) / (hi - lo) * (right - left); };
    // The marks' labels, each on the lowest line where it overlaps none
    // placed there before it (left to right), so that marks falling together
    // keep readable labels; the plot moves down by the lines it needs.
    const size_t count = marks.size();
    std::vector<std::string> texts(count);
    std::vector<double> xs(count);
    std::vector<size_t> order(count);
    for (size_t k = 0; k < count; ++k) {
        const bool known = std::isfinite(marks[k]);
        // A mark without a statistic has no place on the axis and is put at its left edge.
        xs[k] = known ? xOf(marks[k]) : left;
        // A mark without a label of its own shows its position, counted from 1.
        texts[k] = k < markLabels.size() ? markLabels[k] : std::to_string(k + 1);
        if (!known) texts[k] += " (no set)";
        order[k] = k;
    }
    // Sorting the indexes leaves marks, texts and positions in step. The stable sort keeps marks
    // at the same position in the order given, so that S1 is placed before S2.
    std::stable_sort(order.begin(), order.end(), [&](size_t p, size_t q) { return xs[p] < xs[q]; });
    std::vector<int> lineOf(count, 0);
    std::vector<double> lineEnds;  // where each line's last label ends
    for (const size_t k : order) {
        // An estimate of 6.6 units per byte plus a gap of 6, so "S1" takes 19.2 units.
        const double width = 6.6 * texts[k].size() + 6;
        // Has to match how the label is anchored when it is drawn: in the middle of a known mark,
        // at the start of an unknown one.
        const double from = std::isfinite(marks[k]) ? xs[k] - width / 2 : xs[k];
        size_t line = 0;
        while (line < lineEnds.size() && lineEnds[line] > from) ++line;
        // No existing line had room, so a new one is opened; its end is set in the next statement.
        // With S1 at 500 and S2 at 510, S1 ends at 509.6 and S2 would start at 500.4, so S2 moves
        // to a second line.
        if (line == lineEnds.size()) lineEnds.push_back(0);
        lineEnds[line] = from + width;
        lineOf[k] = static_cast<int>(line);
    }
    // Three lines of labels fit into the 80 units above the plot. Each further line adds 13, the
    // same spacing as used when the labels are drawn.
    const double top = 80 + 13.0 * std::max<int>(0, static_cast<int>(lineEnds.size()) - 3);
    const double height = top + 300;
    const double bottom = height - 60;
    // There are at least 10 bins, so max_element has something to point at. The lower limit of 1
    // keeps the scale usable when all bins are empty.
    const int most = std::max(1, *std::max_element(counts.begin(), counts.end()));
    // With few permutations in the fullest bin fewer ticks are asked for, as the axis shows whole
    // numbers of them.
    const std::vector<double> yTicks = CWSvg::Ticks(0, most, std::min(most, 5));
    // The axis reaches the last tick if that lies above the highest bar, and bar heights are
    // scaled by this value, not by `most`.
    const double yHi = std::max<double>(most, yTicks.empty() ? most : yTicks.back());
    CWSvg svg(kWidth, height, "Histogram of the permutation statistics with the sets' statistics marked");
    svg.Text(left, 18, "Permutation statistics (the best statistic of each permutation) and the sets' statistics",
             "start", 13, 0, "font-weight=\"bold\"");
    // Legend.
    svg.Rect(right - 330, 8, 14, 12, "fill=\"#9ecae1\" stroke=\"#4a7fa8\"");
    svg.Text(right - 310, 18, "permutations (" + std::to_string(nulls.size()) + ")", "start", 11);
    svg.Line(right - 180, 8, right - 180, 22, "stroke=\"#b2182b\" stroke-width=\"2\"");
    svg.Text(right - 172, 18, "statistic of a set", "start", 11);
    for (int b = 0; b < bins && finite > 0; ++b) {
        if (counts[b] == 0) continue;
        const double h = counts[b] / yHi * (bottom - top);
        // The same division of the range as in the counting above, so a bar covers the values that
        // were counted into it.
        const double from = nullLo + (nullHi - nullLo) * b / bins;
        const double to = nullLo + (nullHi - nullLo) * (b + 1) / bins;
        svg.Rect(xOf(from), bottom - h, xOf(to) - xOf(from), h, "class=\"bar\" fill=\"#9ecae1\" stroke=\"#4a7fa8\"",
                 std::to_string(counts[b]) + " permutations in " + CWMarkup::Number(from, 5) + " .. " +
                     CWMarkup::Number(to, 5));
    }
    svg.AxisLeft(left, top, bottom, 0, yHi, yTicks);
    svg.AxisBottom(bottom, left, right, lo, hi, CWSvg::Ticks(lo, hi, 8));
    svg.Text((left + right) / 2, height - 14, "statistic (cross-validated energy distance)", "middle", 12);
    svg.Text(20, (top + bottom) / 2, "permutations", "middle", 12, -90);
    // Without permutations the frame and the marks are still drawn, and this text stands in the
    // empty plot.
    if (nulls.empty())
        svg.Text((left + right) / 2, (top + bottom) / 2, "no permutation has run", "middle", 14, 0, "fill=\"#777\"");
    for (size_t k = 0; k < count; ++k) {
        const bool known = std::isfinite(marks[k]);
        const double x = xs[k];
        // The line starts 6 units above the plot, towards its label. A dashed line tells the
        // reader that its position is no value.
        svg.Line(x, top - 6, x, bottom,
                 std::string("class=\"mark\" stroke=\"#b2182b\" stroke-width=\"2\"") +
                     (known ? "" : " stroke-dasharray=\"4 3\""));
        svg.Text(x, top - 10 - 13.0 * lineOf[k], texts[k], known ? "middle" : "start", 11, 0,
                 "class=\"mark-label\" fill=\"#b2182b\"");
    }
    return svg.Finish();
}

// For callers that have just the slides' names: the other fields of Names keep their defaults, and
// the work is done by the overload below.
std::string CWHtmlReport::Analysis(const CWSearch& search, const std::vector<double>& nulls,
                                   const std::vector<std::string>& sampleNames, const Brief& brief,
                                   const std::string& partial)
{
    Names names;
    names.samples = sampleNames;
    return Analysis(search, nulls, names, brief, partial);
}

std::string CWHtmlReport::Analysis(const CWSearch& search, const std::vector<double>& nulls, const Names& names,
                                   const Brief& brief, const std::string& partial)
{
    const std::vector<SetGenes> sets = GenesOfSets(search);
    const CWPTestedSets& tested = search.GetTestedSets();
    const int slidesA = search.GetSlidesA();
    const int slides = slidesA + search.GetSlidesB();
    // The check for unlogged values looks at the data as a whole, so all genes and slides are
    // copied into one list, which is then handed over. Its answer chooses the wording of the note,
    // the effects table and the strip plots' axis.
    std::vector<double> values;
    values.reserve(static_cast<size_t>(search.GetGenes()) * slides);
    for (int g = 1; g <= search.GetGenes(); ++g)
        for (int k = 1; k <= slides; ++k) values.push_back(search.GetValueAt(g, k));
    const bool unlogged = CWLogScale::LooksUnlogged(std::move(values));
    std::string page = PageStart("orvex: " + search.GetTitle());
    page += PartialLine(partial);
    // FoundSentence returns plain text, so it is escaped here, once.
    page += "<p class=\"found\">" + FoundSentence(search, sets) + "</p>\n";
    page += "<p class=\"note\">Groups: A is " + E(names.groupA) + " (" + Slides(slidesA) + "), B is " +
            E(names.groupB) + " (" + Slides(slides - slidesA) + ").</p>\n";
    if (!names.imported.empty()) page += "<p class=\"note import\">" + E(names.imported) + "</p>\n";
    if (unlogged)
        page +=
            "<p class=\"note\">The values look unlogged (their 99 % quantile is above 100, or they span more than 50 "
            "with a 25 % quantile above 0): they were imported as they are, so the fold changes below are "
            "differences of those values, not log2 fold changes (<code>orvex import --log2 yes</code> imports "
            "log2(value + 1)).</p>\n";
    page += BriefList(brief);
    page += "<h2>Tested sets</h2>\n" + SetsTable(search, sets, names);
    std::vector<CWResultTables::SetMark> marks;
    for (const SetGenes& set : sets) marks.push_back(set.mark);
    std::string inWords = CWResultTables::MarksInWords(marks);
    if (!inWords.empty()) {
        // The words begin a sentence here. The cast to unsigned char is needed because toupper is
        // undefined for negative values, which a plain char can hold.
        inWords[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(inWords[0])));
        page += "<p class=\"warning\">" + E(inWords) +
                ": its pool of candidate genes (the genes of stage 1's candidates) ran short, so these are not the "
                "disjoint sets stage 2 searches for. Fewer sets, a smaller set_size or more stage-1 subsamples "
                "give it enough genes.</p>\n";
    }
    page += "<h2>Permutation distribution</h2>\n";
    // The two lists are filled in step, one entry per mark, because Histogram pairs them by index.
    std::vector<double> statistics;
    std::vector<std::string> labels;
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const SetGenes& set = sets[k];
        // A placeholder's statistic is no score; its mark stands dashed at the
        // left edge, one for the sets not found one after another.
        statistics.push_back(set.mark.found ? tested.GetStatisticAt(set.number) : NAN);
        // Counts do not matter here, unlike in the table, so sets with different counts can share
        // one mark. Its label then reads like "S6 to S12".
        const std::size_t last = EndOfNotFound(sets, k);
        labels.push_back("S" + std::to_string(set.number) +
                         (last > k ? " to S" + std::to_string(sets[last].number) : std::string()));
        k = last;
    }
    page += "<div>" + Histogram(nulls, statistics, labels) + "</div>\n";
    page +=
        "<p class=\"note\">A set's count is the number of permutations whose best statistic reached its own; "
        "marks right of most bars are sets the permutations seldom reached.</p>\n";
    page += "<h2>Genes of the sets</h2>\n";
    page += "<p class=\"note\">Per gene, descriptive only (not the set's test): the " +
            std::string(unlogged ? "difference of the means" : "log2 fold change") + " mean " + E(names.groupB) +
            " &#8722; mean " + E(names.groupA) +
            " (up in B positive), and Welch's t and its two-sided p-value (empty when a group has fewer than 2 "
            "slides or both variances are 0).</p>\n";
    // Missing names are filled in by group and number, continuing after those given: with three
    // slides in A, two in B and no names, the list becomes A1, A2, A3, B1, B2. Heatmap indexes
    // this list for every slide.
    std::vector<std::string> samples = names.samples;
    for (int k = static_cast<int>(samples.size()) + 1; k <= slides; ++k)
        samples.push_back(k <= slidesA ? "A" + std::to_string(k) : "B" + std::to_string(k - slidesA));
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const SetGenes& set = sets[k];
        // Folds the sets just as the histogram does, so a run has one heading here and one mark
        // there.
        const std::size_t last = EndOfNotFound(sets, k);
        if (last > k) {
            page += "<h3>Sets " + std::to_string(set.number) + " to " + std::to_string(sets[last].number) +
                    "</h3>\n<p class=\"note\">Stage 2 did not find these sets: its pool of candidate genes ran "
                    "short.</p>\n";
            k = last;
            continue;
        }
        page += "<h3>Set " + std::to_string(set.number) + "</h3>\n";
        // Reached by single sets and pairs that were not found, which EndOfNotFound does not fold.
        // They have no genes, so the table and the plots are left out.
        if (!set.mark.found) {
            page += "<p class=\"note\">Stage 2 did not find this set: its pool of candidate genes ran short.</p>\n";
            continue;
        }
        if (!set.mark.overlaps.empty())
            page += "<p class=\"note\">This set shares genes with " + CWResultTables::SetsNamed(set.mark.overlaps) +
                    ".</p>\n";
        page += EffectsTable(search, set, names, unlogged);
        page += "<div>" + Heatmap(search, set, samples, names) + "</div>\n";
        page += "<div>" + StripPlot(search, set, names, unlogged) + "</div>\n";
    }
    return page + PageEnd();
}

// Takes the totals from `evaluation` and the course of the rates from `rows`. The rows have to be
// in ascending order of simulation, as the last one sets the length of the axis.
std::string CWHtmlReport::Simulation(const std::string& title, const CWSSimulation& evaluation,
                                     const std::vector<CWSimulationTable::Row>& rows, const Brief& brief,
                                     const std::string& partial)
{
    const int n = evaluation.GetSimulationCount();
    std::string page = PageStart("orvex simulation study: " + title);
    page += PartialLine(partial);
    page += BriefList(brief);
    page += "<h2>Recovery after " + std::to_string(n) + " simulations</h2>\n";

    // Bars: every planted set, then all sets and all genes.
    std::vector<std::pair<std::string, int>> bars;
    // The planted sets go in first; the colours of the chart tell them from the two totals by
    // their position. The summary table uses the same list, so chart and table show the same
    // counts.
    for (int l = 1; l <= evaluation.GetSetCount(); ++l)
        bars.emplace_back("set " + std::to_string(l), evaluation.GetSetRecoveredAt(l));
    bars.emplace_back("all sets", evaluation.GetAllSetsRecovered());
    bars.emplace_back("all genes", evaluation.GetAllGenesRecovered());
    {
        const double height = 320;
        const double left = 70;
        const double right = kWidth - 30;
        const double top = 40;
        const double bottom = height - 60;
        CWSvg svg(kWidth, height, "Recovery of the planted sets");
        svg.Text(left, 18, "Simulations in which each planted set was recovered (%)", "start", 13, 0,
                 "font-weight=\"bold\"");
        // The two totals are always in the list, so there is something to divide by even without
        // planted sets. Many sets make the slots narrow, and the bars take 70 % of a slot up to a
        // width of 80.
        const double slot = (right - left) / bars.size();
        const double barW = std::min(80.0, slot * 0.7);
        for (size_t k = 0; k < bars.size(); ++k) {
            const double p = evaluation.PercentOf(bars[k].second);
            // The plot is 220 units high, so 50 % gives a bar of 110.
            const double h = p / 100.0 * (bottom - top);
            const double x = left + slot * (k + 0.5);
            // Positions below the number of planted sets are sets; the two after them are the
            // totals.
            const bool planted = static_cast<int>(k) < evaluation.GetSetCount();
            svg.Rect(x - barW / 2, bottom - h, barW, h,
                     std::string("class=\"bar\" fill=\"") + (planted ? "#6baed6" : "#31a354") + "\"",
                     bars[k].first + ": " + std::to_string(bars[k].second) + " of " + std::to_string(n));
            svg.Text(x, bottom - h - 4, CWMarkup::Number(p, 4) + "%", "middle", 11);
            svg.Text(x, bottom + 18, bars[k].first, "middle", 11);
        }
        svg.AxisLeft(left, top, bottom, 0, 100, {0, 25, 50, 75, 100});
        svg.Text(20, (top + bottom) / 2, "% of simulations", "middle", 12, -90);
        svg.Rect(right - 260, 8, 14, 12, "fill=\"#6baed6\"");
        svg.Text(right - 240, 18, "planted set", "start", 11);
        svg.Rect(right - 150, 8, 14, 12, "fill=\"#31a354\"");
        svg.Text(right - 130, 18, "all at once", "start", 11);
        page += "<div>" + svg.Finish() + "</div>\n";
    }

    page += "<h2>False discovery rates over the simulations</h2>\n";
    {
        const double height = 340;
        const double left = 70;
        const double right = kWidth - 30;
        const double top = 40;
        const double bottom = height - 60;
        double most = 0.0;
        // Both rates share one vertical axis, so the larger of the two decides its height.
        for (const auto& r : rows) most = std::max({most, r.fdr1, r.fdr2});
        // A tenth of room above the highest rate, but not beyond 1: a highest rate of 0.2 gives
        // 0.22. If all rates are 0 the axis goes to 1, since the points are divided by this value.
        const double yHi = most > 0 ? std::min(1.0, most * 1.1) : 1.0;
        // At least 2, because the positions are divided by xHi - 1.
        const double xHi = std::max<double>(2, rows.empty() ? 2 : rows.back().simulation);
        CWSvg svg(kWidth, height, "False discovery rates over the simulations");
        svg.Text(left, 18, "Running false discovery rates (as in the summary) after each simulation", "start", 13, 0,
                 "font-weight=\"bold\"");
        svg.AxisLeft(left, top, bottom, 0, yHi, CWSvg::Ticks(0, yHi, 5));
        svg.AxisBottom(bottom, left, right, 1, xHi, CWSvg::Ticks(1, xHi, 8));
        svg.Text((left + right) / 2, height - 14, "simulation", "middle", 12);
        svg.Text(20, (top + bottom) / 2, "rate", "middle", 12, -90);
        const char* colours[2] = {"#b2182b", "#2166ac"};
        for (int which = 0; which < 2; ++which) {
            std::string points;
            for (const auto& r : rows) {
                // Simulation 1 lies on the left edge and the last one on the right edge.
                const double x = left + (r.simulation - 1) / (xHi - 1) * (right - left);
                const double y = bottom - (which == 0 ? r.fdr1 : r.fdr2) / yHi * (bottom - top);
                // The points are joined as "x,y x,y", with a blank between pairs but none at the
                // start.
                if (!points.empty()) points += ' ';
                points += CWSvg::N(x) + "," + CWSvg::N(y);
            }
            // A line needs two points. A single simulation is drawn as a dot at the left edge, and
            // without rows the plot stays empty.
            if (rows.size() > 1)
                svg.Polyline(points, std::string("fill=\"none\" stroke=\"") + colours[which] + "\" stroke-width=\"2\"");
            if (rows.size() == 1)
                svg.Circle(left, bottom - (which == 0 ? rows[0].fdr1 : rows[0].fdr2) / yHi * (bottom - top), 3,
                           std::string("fill=\"") + colours[which] + "\"");
        }
        svg.Line(right - 420, 14, right - 396, 14, "stroke=\"#b2182b\" stroke-width=\"2\"");
        svg.Text(right - 390, 18, "rate 1: false / all discovered genes", "start", 11);
        svg.Line(right - 180, 14, right - 156, 14, "stroke=\"#2166ac\" stroke-width=\"2\"");
        svg.Text(right - 150, 18, "rate 2: false / planted genes", "start", 11);
        page += "<div>" + svg.Finish() + "</div>\n";
    }

    page += "<h2>Summary</h2>\n<table><thead><tr><th>measure</th><th>value</th></tr></thead><tbody>\n";
    page += "<tr>" + Cell("simulations") + Cell(std::to_string(n), true) + "</tr>\n";
    // The percentage is computed by PercentOf here as in the chart, so a bar and its row agree.
    for (const auto& [name, count] : bars)
        page += "<tr>" + Cell(E(name) + " recovered") +
                Cell(std::to_string(count) + " (" + CWMarkup::Number(evaluation.PercentOf(count), 4) + "%)", true) +
                "</tr>\n";
    // The final rates come from the evaluation itself, not from the last of the rows, so they are
    // there even when no rows were passed.
    page += "<tr>" + Cell("false discovery rate 1") + Cell(CWMarkup::Number(evaluation.GetFdr1(), 6), true) + "</tr>\n";
    page += "<tr>" + Cell("false discovery rate 2") + Cell(CWMarkup::Number(evaluation.GetFdr2(), 6), true) + "</tr>\n";
    page += "</tbody></table>\n";
    return page + PageEnd();
}
