/*
 * Stores the exception's text, with null becoming an empty message, and prints it between
 * asterisks.
 */
#include "support/WException.h"

CWException::CWException(const char* text) : message(text ? text : "") {}

std::ostream& operator<<(std::ostream& os, const CWException& e)
{
    os << "   *** Exception occurred: " << e.GetMessage() << " ***   ";
    return os;
}
