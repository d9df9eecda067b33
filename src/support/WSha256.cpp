/*
 * Hashes bytes through libcrypto's EVP interface and spells the digest in hexadecimal; a failing
 * step gives an empty string, which callers must tell from a digest.
 */
#include "support/WSha256.h"

#include <openssl/evp.h>

#include <memory>

#include "support/WAtomicFile.h"

std::string Sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The deleter frees the context on every return path.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int k = 0; k < length; ++k) {
        // High half first: byte 0x2f becomes "2f", so 32 bytes give 64 characters.
        text += hex[digest[k] >> 4];
        text += hex[digest[k] & 0xf];
    }
    return text;
}

std::string Sha256OfFile(const std::string& fileName)
{
    std::string bytes;
    if (!ReadWholeFile(fileName, bytes)) return std::string();
    return Sha256Hex(bytes);
}
