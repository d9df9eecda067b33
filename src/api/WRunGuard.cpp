/*
 * Holds a CWRunScope for the guard's lifetime and turns the scope's runtime_error into the API's
 * another-run error.
 */
#include "api/WRunGuard.h"

#include <stdexcept>

#include "api/WApiError.h"
#include "support/WRunScope.h"
#include "support/WRunSinks.h"

CWRunGuard::CWRunGuard(CWRunContext& context)
{
    CWRunSinks sinks;
    sinks.out = context.classicOut;
    sinks.messages = context.messages;
    sinks.poll = context.poll;
    try {
        scope = std::make_unique<CWRunScope>(std::move(sinks), context.stop);
    } catch (const std::runtime_error&) {
        throw CWApiError(CWApiError::kAnotherRunMessage, 1);
    }
}

// Defaulted here, where CWRunScope is complete, because unique_ptr must delete it.
CWRunGuard::~CWRunGuard() = default;
