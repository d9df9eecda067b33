#ifndef ORVEX_SUPPORT_WEXCEPTION_H
#define ORVEX_SUPPORT_WEXCEPTION_H

#include <exception>
#include <ostream>
#include <string>

// Failure report of the whole system: a message naming class, operation and
// what went wrong, e.g. "CWODJump::TryToJump::Too few genes!" (also what(),
// for front ends that show any std::exception).
class CWException : public std::exception {
public:
    explicit CWException(const char* message);
    CWException(const CWException& other) = default;
    CWException& operator=(const CWException& other) = default;
    ~CWException() override = default;

    const std::string& GetMessage() const { return message; }
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

std::ostream& operator<<(std::ostream& os, const CWException& e);

#endif
