#ifndef ORVEX_SUPPORT_WEXCEPTION_H
#define ORVEX_SUPPORT_WEXCEPTION_H

#include <ostream>
#include <string>

// Failure report of the whole system: a message naming class, operation and
// what went wrong, e.g. "CWODJump::TryToJump::Too few genes!".
class CWException {
public:
    explicit CWException(const char* message);
    CWException(const CWException& other) = default;
    CWException& operator=(const CWException& other) = default;
    ~CWException() = default;

    const std::string& GetMessage() const { return message; }

private:
    std::string message;
};

std::ostream& operator<<(std::ostream& os, const CWException& e);

#endif
