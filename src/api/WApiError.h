#ifndef ORVEX_API_WAPIERROR_H
#define ORVEX_API_WAPIERROR_H

#include <stdexcept>
#include <string>

// A run refused or failed: what() is the whole message (as the command line
// would print it, without the line end), Status() the exit status the
// command line ends with. Every refusal and failure of an API run reaches
// the caller as a CWApiError, or as a standard exception with a message
// (std::bad_alloc for a run larger than the memory it may use).
//
// One run at a time per process: the random stream, the default row budget
// and the stop request of the lower layers are the process's. A run started
// while another is in progress (on any thread) throws a CWApiError whose
// message is kAnotherRunMessage, status 1, and changes nothing.
class CWApiError : public std::runtime_error {
public:
    CWApiError(const std::string& message, int status = 1) : std::runtime_error(message), status(status) {}
    int Status() const { return status; }

    // Within a catch block: throws the exception being handled as the API
    // throws it. A stop becomes a CWRunStopped ("stopped by SIGINT before the
    // end of the <what>; nothing of it is kept"), the core's refusals and
    // failures a CWApiError with their message and status; anything else is
    // thrown on as it is.
    [[noreturn]] static void RethrowFromCore(const std::string& what);

    static constexpr const char* kAnotherRunMessage =
        "orvex: another run is already in progress in this process; orvex runs one at a time per process";

private:
    int status;
};

// A run ended by its stop token (CWRunContext::stop): status 130 after
// SIGINT (or a request without a signal), 143 after SIGTERM. Nothing of the
// stopped run is returned.
class CWRunStopped : public CWApiError {
public:
    explicit CWRunStopped(const std::string& message, int status = 130) : CWApiError(message, status) {}
};

#endif
