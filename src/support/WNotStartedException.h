#ifndef ORVEX_SUPPORT_WNOTSTARTEDEXCEPTION_H
#define ORVEX_SUPPORT_WNOTSTARTEDEXCEPTION_H

#include "support/WException.h"

// A search engine that cannot start a run (fewer free genes than the set size).
class CWNotStartedException : public CWException {
public:
    explicit CWNotStartedException(const char* message) : CWException(message) {}
    CWNotStartedException(const CWNotStartedException& other) = default;
};

std::ostream& operator<<(std::ostream& os, const CWNotStartedException& e);

#endif
