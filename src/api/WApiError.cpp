/*
 * Turns the exception being handled into the API's own error types, with message and exit status
 * chosen by the type caught.
 */
#include "api/WApiError.h"

#include <csignal>
#include <sstream>

#include "support/WException.h"
#include "support/WNotStartedException.h"
#include "support/WOutput.h"
#include "support/WStop.h"

void CWApiError::RethrowFromCore(const std::string& what)
{
    try {
        // With no exception in flight a bare throw ends the process through std::terminate.
        throw;
    } catch (const CWStopped&) {
        // Whatever is not SIGTERM counts as SIGINT; 143 is 128 plus SIGTERM's number, 15.
        const int signal = StopSignal();
        throw CWRunStopped(std::string("orvex: stopped by ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                               " before the end of the " + what + "; nothing of it is kept",
                           signal == SIGTERM ? 143 : 130);
    } catch (const CWFatalStop& stop) {
        throw CWApiError(stop.message, stop.status);
    } catch (const CWNotStartedException& e) {
        std::ostringstream text;
        text << e;
        throw CWApiError(text.str(), 1);
    } catch (const CWException& e) {
        std::ostringstream text;
        text << e;
        throw CWApiError(text.str(), 1);
    }
}
