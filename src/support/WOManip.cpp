#include "support/WOManip.h"

std::ostream& ff(std::ostream& os, stwidth_precision value)
{
    os.width(value.width);
    os.precision(value.precision);
    os.setf(std::ios::fixed, std::ios::floatfield);
    return os;
}

// put() is the stream's unformatted insertion: it skips the character when the
// stream is not good, sets badbit when the buffer refuses it, and neither uses
// nor resets the field width.
std::ostream& frc(std::ostream& os, repeatedchar value)
{
    for (int i = 0; i < value.count; ++i) os.put(value.character);
    return os;
}

std::ostream& fc(std::ostream& os, pagewidth_stwidth value)
{
    const int blanks = (value.pagewidth - value.stwidth) / 2;
    for (int i = 0; i < blanks; ++i) os.put(' ');
    return os;
}
