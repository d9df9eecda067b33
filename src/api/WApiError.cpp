#include "api/WApiError.h"

#include <csignal>
#include <string>

#include "support/WException.h"
#include "support/WOutput.h"
#include "support/WStop.h"

namespace {

// The core's exception texts name the class and operation that threw
// ("CWISJump::RemoveGenes::Too few genes!"); a user is told only the last part.
std::string Plain(const std::string& message)
{
    const std::size_t at = message.rfind("::");
    return at == std::string::npos ? message : message.substr(at + 2);
}

constexpr const char* kFatalPrefix = "CWBrantSearch::";

}  // namespace

void CWApiError::RethrowFromCore(const std::string& what)
{
    try {
        throw;
    } catch (const CWStopped&) {
        const int signal = StopSignal();
        throw CWRunStopped(std::string("orvex: stopped by ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                               " before the end of the " + what + "; nothing of it is kept",
                           signal == SIGTERM ? 143 : 130);
    } catch (const CWFatalStop& stop) {
        // An engine that could not start in stage 1 on the data as labelled.
        if (stop.message.rfind(kFatalPrefix, 0) == 0)
            throw CWApiError(
                "orvex: the search could not start on the data as labelled: stage 1 found no set of "
                "set_size genes to begin with; check that set_size is below the number of genes and "
                "that each group keeps slides in the draws (used_slides_A, used_slides_B)",
                stop.status);
        throw CWApiError(stop.message, stop.status);
    } catch (const CWException& e) {
        throw CWApiError("orvex: the " + what + " failed: " + Plain(e.GetMessage()), 1);
    }
}
