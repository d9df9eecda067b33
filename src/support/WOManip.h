#ifndef ORVEX_SUPPORT_WOMANIP_H
#define ORVEX_SUPPORT_WOMANIP_H

#include <ostream>

// Output manipulators behind every column layout.
//   format(w, p)      next item right-aligned in w columns; fixed notation with
//                     p decimals stays in force for later floating-point output.
//   repeatchar(n, c)  writes c n times (nothing when n <= 0).
//   center(t, page)   writes (page - t) / 2 blanks (nothing when <= 0).

struct stwidth_precision {
    int width;
    int precision;
};

struct pagewidth_stwidth {
    int pagewidth;
    int stwidth;
};

struct repeatedchar {
    int count;
    char character;
};

std::ostream& ff(std::ostream& os, stwidth_precision value);
std::ostream& fc(std::ostream& os, pagewidth_stwidth value);
std::ostream& frc(std::ostream& os, repeatedchar value);

template <class V>
struct omanip {
    std::ostream& (*function)(std::ostream&, V);
    V value;
};

using omanip_stwidth_precision = omanip<stwidth_precision>;
using omanip_pagewidth_stwidth = omanip<pagewidth_stwidth>;
using omanip_repeatedchar = omanip<repeatedchar>;

template <class V>
std::ostream& operator<<(std::ostream& os, const omanip<V>& m)
{
    return m.function(os, m.value);
}

inline omanip_stwidth_precision format(int width, int precision) { return {ff, {width, precision}}; }

inline omanip_repeatedchar repeatchar(int count, char c) { return {frc, {count, c}}; }

inline omanip_pagewidth_stwidth center(int textWidth, int pageWidth) { return {fc, {pageWidth, textWidth}}; }

#endif
