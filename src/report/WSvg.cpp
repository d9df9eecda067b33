/*
 * Builds an SVG picture as one growing string. The constructor writes the opening tag and each
 * drawing call appends its element, so later shapes are painted over earlier ones. Labels, tips
 * and text content are escaped, but attributes, anchors and polyline points go in as given and
 * must already be well-formed. The axis methods map data values to positions and draw through Line
 * and Text, for tick values such as Ticks computes.
 */
#include "report/WSvg.h"

#include <cmath>

#include "report/WMarkup.h"

// Two decimals are kept, so 12.3456 becomes 1235 / 100 = 12.35.
std::string CWSvg::N(double v) { return CWMarkup::Number(std::round(v * 100.0) / 100.0, 8); }

CWSvg::CWSvg(double width, double height, std::string_view label)
{
    text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + N(width) + "\" height=\"" + N(height) +
           "\" viewBox=\"0 0 " + N(width) + " " + N(height) + "\" role=\"img\" aria-label=\"" +
           CWMarkup::Escape(label) + "\">\n";
}

void CWSvg::Rect(double x, double y, double w, double h, std::string_view attributes, std::string_view tip)
{
    text += "<rect x=\"" + N(x) + "\" y=\"" + N(y) + "\" width=\"" + N(w) + "\" height=\"" + N(h) + "\" ";
    text += attributes;
    text += ">";
    // Browsers show a title child as a tooltip. It has to sit inside the shape, which is why the
    // element has a separate closing tag.
    if (!tip.empty()) text += "<title>" + CWMarkup::Escape(tip) + "</title>";
    text += "</rect>\n";
}

void CWSvg::Line(double x1, double y1, double x2, double y2, std::string_view attributes)
{
    text += "<line x1=\"" + N(x1) + "\" y1=\"" + N(y1) + "\" x2=\"" + N(x2) + "\" y2=\"" + N(y2) + "\" ";
    text += attributes;
    text += "></line>\n";
}

void CWSvg::Polyline(const std::string& points, std::string_view attributes)
{
    text += "<polyline points=\"" + points + "\" ";
    text += attributes;
    text += "></polyline>\n";
}

void CWSvg::Circle(double cx, double cy, double r, std::string_view attributes, std::string_view tip)
{
    text += "<circle cx=\"" + N(cx) + "\" cy=\"" + N(cy) + "\" r=\"" + N(r) + "\" ";
    text += attributes;
    text += ">";
    if (!tip.empty()) text += "<title>" + CWMarkup::Escape(tip) + "</title>";
    text += "</circle>\n";
}

void CWSvg::Text(double x, double y, std::string_view content, std::string_view anchor, double size, double rotate,
                 std::string_view attributes, std::string_view tip)
{
    text += "<text x=\"" + N(x) + "\" y=\"" + N(y) + "\" font-size=\"" + N(size) + "\" text-anchor=\"";
    text += anchor;
    text += "\"";
    // Turns the text about its own anchor point; without the centre, SVG would rotate it about the
    // origin and move it away.
    if (rotate != 0) text += " transform=\"rotate(" + N(rotate) + " " + N(x) + " " + N(y) + ")\"";
    if (!attributes.empty()) {
        text += " ";
        text += attributes;
    }
    text += ">";
    if (!tip.empty()) text += "<title>" + CWMarkup::Escape(tip) + "</title>";
    text += CWMarkup::Escape(content) + "</text>\n";
}

void CWSvg::AxisLeft(double x, double top, double bottom, double lo, double hi, const std::vector<double>& ticks)
{
    Line(x, top, x, bottom, "stroke=\"#333\"");
    for (const double t : ticks) {
        // SVG's y grows downward, so lo lies at bottom and hi at top. With top 20, bottom 220 and
        // a range of 0 to 10, tick 5 lands at 220 - 0.5 * 200 = 120. The range must not be empty,
        // as its width is the divisor.
        const double y = bottom - (t - lo) / (hi - lo) * (bottom - top);
        Line(x - 5, y, x, y, "stroke=\"#333\"");
        // y is the text's baseline, so the shift by 4 roughly centres the label on its mark.
        Text(x - 8, y + 4, CWMarkup::Number(t, 4), "end", 11);
    }
}

void CWSvg::AxisBottom(double y, double left, double right, double lo, double hi, const std::vector<double>& ticks)
{
    Line(left, y, right, y, "stroke=\"#333\"");
    for (const double t : ticks) {
        // The same mapping without the flip: with left 50, right 250 and a range of 0 to 10, tick
        // 5 lands at 150.
        const double x = left + (t - lo) / (hi - lo) * (right - left);
        Line(x, y, x, y + 5, "stroke=\"#333\"");
        Text(x, y + 18, CWMarkup::Number(t, 4), "middle", 11);
    }
}

std::vector<double> CWSvg::Ticks(double lo, double hi, int count)
{
    std::vector<double> ticks;
    // The negated comparison also catches NaN. An empty, reversed or infinite range gets no ticks,
    // since the logarithm and the loop below need a finite positive width.
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi)) return ticks;
    const double raw = (hi - lo) / count;
    // Picks the smallest round step not below raw. For 0 to 87 with count 5, raw is 17.4 and the
    // magnitude 10; 1 * 10 is too small, 2 * 10 fits, and the ticks are 0, 20, 40, 60 and 80.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (const double f : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        step = f * magnitude;
        if (step >= raw) break;
    }
    // Each tick is a multiple of step, not a running sum, so rounding errors do not build up. The
    // small slack keeps a tick at hi when the product lands slightly above it.
    for (double k = std::ceil(lo / step); k * step <= hi + step * 1e-9; k += 1.0) {
        const double t = k * step;
        // Makes a tick near zero exactly 0, including the negative zero that ceil returns for a lo
        // of -5 with step 10.
        ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
    }
    return ticks;
}
