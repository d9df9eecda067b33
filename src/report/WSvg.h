#ifndef ORVEX_REPORT_WSVG_H
#define ORVEX_REPORT_WSVG_H

#include <string>
#include <string_view>
#include <vector>

// An inline SVG picture in polyglot markup: the namespace on the element,
// every element closed by an end tag, every text escaped (CWMarkup).
class CWSvg {
public:
    CWSvg(double width, double height, std::string_view label);

    // `attributes` are written as given after the geometry: the caller's own
    // fixed markup (class, fill, stroke), never text from the data.
    void Rect(double x, double y, double w, double h, std::string_view attributes, std::string_view tip = {});
    void Line(double x1, double y1, double x2, double y2, std::string_view attributes);
    // `points` as "x,y x,y ...", from N.
    void Polyline(const std::string& points, std::string_view attributes);
    void Circle(double cx, double cy, double r, std::string_view attributes, std::string_view tip = {});
    // Text from anywhere (escaped); anchor start, middle or end; rotate in
    // degrees about (x, y); `tip` a tooltip (the whole of a cut text).
    void Text(double x, double y, std::string_view text, std::string_view anchor = "start", double size = 12,
              double rotate = 0, std::string_view attributes = {}, std::string_view tip = {});
    // A vertical (or horizontal) axis with ticks and tick labels.
    void AxisLeft(double x, double top, double bottom, double lo, double hi, const std::vector<double>& ticks);
    void AxisBottom(double y, double left, double right, double lo, double hi, const std::vector<double>& ticks);

    std::string Finish() const { return text + "</svg>\n"; }

    // About `count` round tick values between lo and hi.
    static std::vector<double> Ticks(double lo, double hi, int count = 5);
    static std::string N(double v);

private:
    std::string text;
};

#endif
