/*
 * Checks and unpacks the signed container. A file verifies when its header and all three chunks
 * are present and the SHA-256 of the constant, the SDSL data and the SDDT data as stored equals
 * SDSG's bytes. Verify and signeddata each call validSigDataFile first, so the getChunk results
 * they read are never null, and each sets fZipped from the header's content kind. signeddata does
 * not check the digest; a caller runs Verify before it.
 */
#include "chip_reading/Authentication/uBrelmSignedDataFile.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cctype>
#include <memory>

namespace sorvane {

bool isWellFormedFileConstant(const std::string& constant)
{
    if (constant.size() != kFileConstantLength || constant.front() != '{' || constant.back() != '}')
        return false;
    // Walks only the 36 characters between the braces: indexes 9, 14, 19 and 24 must be hyphens
    // and every other one a hexadecimal digit, which gives the 8-4-4-4-12 grouping.
    for (std::size_t i = 1; i + 1 < constant.size(); ++i) {
        const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        const char c = constant[i];
        // The cast keeps a char with the high bit set from reaching isxdigit as a negative value.
        if (hyphen ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

TBrelmSignedDataFile::TBrelmSignedDataFile(std::string fileConstant) : fFileConstant(std::move(fileConstant))
{
}

bool TBrelmSignedDataFile::validSigDataFile() const
{
    return isValid() && hasChunk("SDSL") && hasChunk("SDSG") && hasChunk("SDDT");
}

std::vector<uint8_t> TBrelmSignedDataFile::digestOf(const std::string& fileConstant,
                                                    const std::vector<uint8_t>& salt,
                                                    const std::vector<uint8_t>& storedPayload)
{
    if (!isWellFormedFileConstant(fileConstant)) return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The buffer fits any digest; it is cut below to the 32 bytes that SHA-256 writes.
    std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    // No context or any failing step gives the empty result, which Verify treats as not verified.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), fileConstant.data(), fileConstant.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), salt.data(), salt.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), storedPayload.data(), storedPayload.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1)
        return {};
    digest.resize(length);
    return digest;
}

bool TBrelmSignedDataFile::Verify()
{
    if (!validSigDataFile()) return false;
    fZipped = Header().SUBID == makeZEKTID("VYQZ");
    const std::vector<uint8_t> expected =
        digestOf(fFileConstant, getChunk("SDSL")->Data, getChunk("SDDT")->Data);
    const std::vector<uint8_t>& stored = getChunk("SDSG")->Data;
    // CRYPTO_memcmp compares in constant time; the length test runs first, so a short SDSG is
    // never read past its end.
    return !expected.empty() && stored.size() == expected.size() &&
           CRYPTO_memcmp(stored.data(), expected.data(), expected.size()) == 0;
}

std::vector<uint8_t> TBrelmSignedDataFile::signeddata()
{
    if (!validSigDataFile()) return {};
    fZipped = Header().SUBID == makeZEKTID("VYQZ");
    const std::vector<uint8_t>& stored = getChunk("SDDT")->Data;
    return fZipped ? decompress(stored) : stored;
}

}  // namespace sorvane
