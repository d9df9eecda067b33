#ifndef ORVEX_SUPPORT_WSHA256_H
#define ORVEX_SUPPORT_WSHA256_H

#include <string>
#include <string_view>

// SHA-256 in lower-case hexadecimal (libcrypto).
std::string Sha256Hex(std::string_view bytes);
// Of a whole file's bytes; empty when the file cannot be read.
std::string Sha256OfFile(const std::string& fileName);

#endif
