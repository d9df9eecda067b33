/*
 * Computes SHA-256 through libcrypto's EVP interface. Both free functions drive a CWSha256, whose
 * good flag records any failure along the way, so that callers see it once, as an empty string
 * from Hex().
 */
#include "support/WSha256.h"

#include <openssl/evp.h>

#include <fstream>
#include <vector>

#include "support/WInputFile.h"

struct CWSha256::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

CWSha256::CWSha256() : context(std::make_unique<Context>())
{
    good = context->md && EVP_DigestInit_ex(context->md.get(), EVP_sha256(), nullptr) == 1;
}

CWSha256::~CWSha256() = default;

void CWSha256::Update(std::string_view bytes)
{
    // After a failure the short circuit keeps libcrypto from being called again.
    good = good && EVP_DigestUpdate(context->md.get(), bytes.data(), bytes.size()) == 1;
}

std::string CWSha256::Hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    good = good && EVP_DigestFinal_ex(context->md.get(), digest, &length) == 1;
    if (!good) return std::string();
    // The digest is finished, so a second Hex() gives an empty string and later pieces are
    // ignored.
    good = false;
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int k = 0; k < length; ++k) {
        // High half first: byte 0xaf becomes "af".
        text += hex[digest[k] >> 4];
        text += hex[digest[k] & 0xf];
    }
    return text;
}

std::string Sha256Hex(std::string_view bytes)
{
    CWSha256 sha;
    sha.Update(bytes);
    return sha.Hex();
}

std::string Sha256OfFile(const std::string& fileName)
{
    std::ifstream in = CWInputFile::Open(fileName, std::ios::binary);
    if (!in) return std::string();
    CWSha256 sha;
    std::vector<char> buffer(std::size_t{1} << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and fails the stream, yet its gcount() bytes still
        // count: a file of 1048586 bytes gives 1048576, then 10.
        sha.Update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) return std::string();
    return sha.Hex();
}
