/*
 * Formats a failed start as three indented lines ending in CR LF and returns the stream.
 */
#include "support/WNotStartedException.h"

std::ostream& operator<<(std::ostream& os, const CWNotStartedException& e)
{
    os << "   *** Exception occurred  *** \r\n"
       << "   The process was terminated at the beginning. \r\n"
       << "   Message: " << e.GetMessage() << "\r\n";
    return os;
}
