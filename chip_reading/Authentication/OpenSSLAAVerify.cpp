#include "chip_reading/Authentication/OpenSSLAAVerify.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

namespace sorvane {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

PkeyPtr publicKeyOf(const TRawPubKey& key)
{
    const unsigned char* p = key.raw.data();
    return PkeyPtr(key.raw.empty() ? nullptr : d2i_PUBKEY(nullptr, &p, static_cast<long>(key.raw.size())));
}

// The chip's digest names (ActiveAuthenticationInfo) as OpenSSL fetches them.
std::string openSslDigestName(const std::string& name)
{
    static const std::pair<const char*, const char*> names[] = {
        {"SHA1", "SHA1"},       {"SHA224", "SHA2-224"}, {"SHA256", "SHA2-256"},
        {"SHA384", "SHA2-384"}, {"SHA512", "SHA2-512"}, {"RIPEMD160", "RIPEMD-160"},
    };
    for (const auto& [chip, openssl] : names)
        if (name == chip) return openssl;
    return {};
}

}  // namespace

bool checkEcdsaSignature(const TRawPubKey& key, const std::vector<uint8_t>& signature,
                         const std::vector<uint8_t>& message, const std::string& digestName)
{
    const std::string mdName = openSslDigestName(digestName);
    if (mdName.empty() || signature.size() < 2) return false;
    PkeyPtr pkey = publicKeyOf(key);
    if (!pkey || !EVP_PKEY_is_a(pkey.get(), "EC")) return false;

    // r and s are the two halves; an odd last byte is ignored.
    const std::size_t h = signature.size() / 2;
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
    BIGNUM* r = BN_bin2bn(signature.data(), static_cast<int>(h), nullptr);
    BIGNUM* s = BN_bin2bn(signature.data() + h, static_cast<int>(h), nullptr);
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(sig.get(), &der);
    if (derLength <= 0) return false;
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> derOwner(
        der, [](unsigned char* p) { OPENSSL_free(p); });

    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, mdName.c_str(), nullptr),
                                                       EVP_MD_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return md && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, md.get(), nullptr, pkey.get()) == 1 &&
           EVP_DigestVerifyUpdate(ctx.get(), message.data(), message.size()) == 1 &&
           EVP_DigestVerifyFinal(ctx.get(), der, static_cast<std::size_t>(derLength)) == 1;
}

bool checkRsaSignature(const TRawPubKey& key, const std::vector<uint8_t>& signature,
                       const std::vector<uint8_t>& message)
{
    PkeyPtr pkey = publicKeyOf(key);
    if (!pkey || !EVP_PKEY_is_a(pkey.get(), "RSA") || signature.empty()) return false;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) != 1)
        return false;
    std::size_t length = 0;
    if (EVP_PKEY_verify_recover(ctx.get(), nullptr, &length, signature.data(), signature.size()) != 1)
        return false;
    std::vector<uint8_t> block(length);
    if (EVP_PKEY_verify_recover(ctx.get(), block.data(), &length, signature.data(), signature.size()) != 1)
        return false;
    block.resize(length);
    if (block.size() != signature.size()) return false;

    const TRSAMessageInfo info = recoverRsaMessage(block);
    if (!info.digest) return false;
    std::vector<uint8_t> input = info.msg;
    input.insert(input.end(), message.begin(), message.end());
    const TDigestData digest = info.digest->process(input);
    return digest.size() == info.hash.size() && std::equal(digest.begin(), digest.end(), info.hash.begin());
}

TRSAMessageInfo recoverRsaMessage(const std::vector<uint8_t>& block)
{
    TRSAMessageInfo info;
    const std::size_t n = block.size();
    if (n < 2) return info;

    const uint8_t trailer = block[n - 1];
    std::size_t trailerLength = 0;
    int32_t hashID = 0x33;
    if (trailer == 0xBC) {
        trailerLength = 1;
    } else if (trailer == 0xCC) {
        trailerLength = 2;
        hashID = block[n - 2];
    } else {
        return info;
    }
    info.hashID = hashID;
    if ((block[0] & 0xC0) != 0x40 || (block[0] & 0x20) == 0) return info;

    // The header and padding end at the first byte whose low half is 0xA.
    const auto mark = std::find_if(block.begin(), block.end(), [](uint8_t b) { return (b & 0x0F) == 0x0A; });
    if (mark == block.end()) return info;
    const std::size_t i = static_cast<std::size_t>(mark - block.begin());

    const TDigestProvider* digest = digestManager().digestByISO10118(hashID);
    if (!digest) return info;
    const std::size_t size = static_cast<std::size_t>(digest->size());
    // Header mark, hash and trailer must all fit before any message byte.
    if (n < i + 1 + size + trailerLength) return info;

    const std::size_t msgLength = n - trailerLength - size - i - 1;
    info.msg.assign(block.begin() + static_cast<std::ptrdiff_t>(i + 1),
                    block.begin() + static_cast<std::ptrdiff_t>(i + 1 + msgLength));
    info.hash.assign(block.end() - static_cast<std::ptrdiff_t>(trailerLength + size),
                     block.end() - static_cast<std::ptrdiff_t>(trailerLength));
    info.digest = digest;
    return info;
}

}  // namespace sorvane
