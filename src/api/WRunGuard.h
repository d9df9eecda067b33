#ifndef ORVEX_API_WRUNGUARD_H
#define ORVEX_API_WRUNGUARD_H

#include <memory>

#include "api/WRunContext.h"

class CWRunScope;

// A run's context installed for the duration of the run (support's
// CWRunScope): Out() and Messages() reach the context's sinks, the searches
// read its stop token, and its poll is called while the run works.
//
// One run at a time per process: the random stream, the default row budget,
// the reader's gene counter and the fast-path switch of the lower layers are
// the process's. Constructing a guard while another run is installed throws
// CWApiError(CWApiError::kAnotherRunMessage) and changes nothing.
class CWRunGuard {
public:
    explicit CWRunGuard(CWRunContext& context);
    ~CWRunGuard();
    CWRunGuard(const CWRunGuard&) = delete;
    CWRunGuard& operator=(const CWRunGuard&) = delete;

private:
    std::unique_ptr<CWRunScope> scope;
};

#endif
