/*
 * Computes digests through OpenSSL. Each provider fetches its EVP_MD once in the constructor and
 * keeps it in a unique_ptr released by EVP_MD_free. process runs EVP_Digest with it and throws
 * std::runtime_error when the algorithm is missing or the call fails.
 */
#include "chip_reading/crypto/uDigestProviders.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <stdexcept>
#include <string>

namespace sorvane {

namespace {

std::string lastOpenSslError()
{
    char buf[256] = {};
    // ERR_get_error takes the earliest queued error of this thread, and the text is cut to fit the
    // zeroed 256-byte buffer.
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    return buf;
}

}  // namespace

void TEvpDigestProvider::MdFree::operator()(EVP_MD* md) const
{
    EVP_MD_free(md);
}

// Clearing the queue keeps the failed fetch's error from surfacing later in lastOpenSslError for
// an unrelated digest.
TEvpDigestProvider::TEvpDigestProvider(const char* evpName) : fMd(EVP_MD_fetch(nullptr, evpName, nullptr))
{
    // A failed fetch is reported by process, where the caller can handle it.
    if (!fMd) ERR_clear_error();
}

TDigestData TEvpDigestProvider::process(const TDigestData& data) const
{
    if (!fMd) throw std::runtime_error(name() + " is not available");
    // The output is sized from OpenSSL, e.g. 32 bytes for SHA2-256, and then trimmed to the length
    // EVP_Digest reports.
    TDigestData out(static_cast<std::size_t>(EVP_MD_get_size(fMd.get())));
    unsigned int outLen = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &outLen, fMd.get(), nullptr) != 1)
        throw std::runtime_error(name() + " digest failed: " + lastOpenSslError());
    out.resize(outLen);
    return out;
}

void registerStandardDigests(TDigestManager& manager)
{
    // The identifiers differ, so each registration is taken.
    manager.registerDigest(std::make_unique<TSHA1Provider>());
    manager.registerDigest(std::make_unique<TSHA256Provider>());
    manager.registerDigest(std::make_unique<TSHA224Provider>());
    manager.registerDigest(std::make_unique<TSHA384Provider>());
    manager.registerDigest(std::make_unique<TSHA512Provider>());
}

}  // namespace sorvane
