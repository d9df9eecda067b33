#ifndef ORVEX_SUPPORT_WSHA256_H
#define ORVEX_SUPPORT_WSHA256_H

#include <memory>
#include <string>
#include <string_view>

// SHA-256 in lower-case hexadecimal (libcrypto).
std::string Sha256Hex(std::string_view bytes);
// Of a whole file's bytes, read a megabyte at a time; empty when the file
// cannot be read.
std::string Sha256OfFile(const std::string& fileName);

// SHA-256 of bytes given piece by piece: Hex() is Sha256Hex of all of them
// (empty when libcrypto failed); no piece may follow it.
class CWSha256 {
public:
    CWSha256();
    ~CWSha256();
    CWSha256(const CWSha256&) = delete;
    CWSha256& operator=(const CWSha256&) = delete;

    void Update(std::string_view bytes);
    std::string Hex();

private:
    struct Context;
    std::unique_ptr<Context> context;
    bool good = true;
};

#endif
