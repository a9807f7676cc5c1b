/*
 * Computes the secure-messaging MACs. smPad applies 80 00.. padding, and smMacDes runs the DES
 * retail MAC over the padded data using the shared desBlock primitive. smMacAes runs OpenSSL's
 * CMAC over unpadded data, and smMac picks between the two by a numeric code.
 */
#include "chip_reading/access/uMac.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>

#include "chip_reading/access/sm_cipher.h"

namespace sorvane {

std::vector<uint8_t> smPad(std::span<const uint8_t> data, std::size_t blockSize)
{
    std::vector<uint8_t> out(data.begin(), data.end());
    out.push_back(0x80);
    while (out.size() % blockSize != 0) out.push_back(0x00);
    return out;
}

std::vector<uint8_t> smMacDes(std::span<const uint8_t> key, std::span<const uint8_t> data)
{
    if (key.size() < 16) throw ECipherError("MAC key shorter than 16 bytes");
    const std::vector<uint8_t> padded = smPad(data, 8);  // sized by the message
    const auto k1 = key.first(8), k2 = key.subspan(8, 8);
    TCipherBytes h(8, 0);
    // A CBC chain under K1 alone from a zero start. Only the final block is then decrypted under
    // K2 and encrypted again under K1.
    for (std::size_t i = 0; i < padded.size(); i += 8) {
        for (std::size_t j = 0; j < 8; ++j) h[j] ^= padded[i + j];
        h = desBlock(k1, h, true);
    }
    return desBlock(k1, desBlock(k2, h, false), true);
}

std::vector<uint8_t> smMacAes(std::span<const uint8_t> key, std::span<const uint8_t> data)
{
    const char* cipher = nullptr;
    switch (key.size()) {
        case 16:
            cipher = "AES-128-CBC";
            break;
        case 24:
            cipher = "AES-192-CBC";
            break;
        case 32:
            cipher = "AES-256-CBC";
            break;
        default:
            // An unsupported key length returns an empty MAC instead of throwing, so callers must
            // check the size.
            return {};
    }
    struct MacFree {
        void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
    };
    struct CtxFree {
        void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
    };
    std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "CMAC", nullptr));
    if (!mac) return {};
    std::unique_ptr<EVP_MAC_CTX, CtxFree> ctx(EVP_MAC_CTX_new(mac.get()));
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, const_cast<char*>(cipher), 0),
        OSSL_PARAM_construct_end(),
    };
    std::vector<uint8_t> out(16);
    std::size_t outLen = 0;
    // Any OpenSSL failure also yields an empty result. CMAC pads internally, which is why the data
    // goes in unpadded.
    if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1 ||
        EVP_MAC_update(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_MAC_final(ctx.get(), out.data(), &outLen, out.size()) != 1)
        return {};
    out.resize(outLen);
    return out;
}

std::vector<uint8_t> smMac(int32_t algorithm, std::span<const uint8_t> key, std::span<const uint8_t> data)
{
    switch (algorithm) {
        case 0:
            return smMacDes(key, data);
        case 1:
            return smMacAes(key, data);
        default:
            return {};
    }
}

}  // namespace sorvane
