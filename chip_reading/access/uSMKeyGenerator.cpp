/*
 * Derives a secure-messaging key from a seed: deriveKey appends the optional nonce and a
 * big-endian 32-bit counter to the seed, hashes the result with the digest that digestFor picks
 * from the cipher name and key length, and cuts the digest down to the key. The four-argument form
 * calls the six-argument one with an empty nonce. Both the hash input and the digest are wiped
 * before the call returns.
 */
#include "chip_reading/access/uSMKeyGenerator.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>

#include "chip_reading/crypto/uDigestManager.h"

namespace sorvane {

namespace {

std::string lower(std::string s)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Names are matched exactly and case-sensitively, unlike the lowercase AES test in deriveKey. An
// empty result makes deriveKey return an empty key.
std::string digestFor(const std::string& cipherName, int32_t keyLen)
{
    if (cipherName == "DESede" || cipherName == "AES-128" || (cipherName == "AES" && keyLen == 128))
        return "SHA-1";
    if (cipherName == "AES-192" || cipherName == "AES-256" ||
        (cipherName == "AES" && (keyLen == 192 || keyLen == 256)))
        return "SHA-256";
    return "";
}

}  // namespace

std::vector<uint8_t> SMKeyGenerator::deriveKey(std::span<const uint8_t> keySeed,
                                               const std::string& cipherName, int32_t keyLen, int32_t mode)
{
    return deriveKey(keySeed, cipherName, keyLen, {}, mode, 0);
}

std::vector<uint8_t> SMKeyGenerator::deriveKey(std::span<const uint8_t> keySeed,
                                               const std::string& cipherName, int32_t keyLen,
                                               std::span<const uint8_t> nonce, int32_t mode,
                                               int32_t /*paceKeyRef*/)
{
    const std::string digest = digestFor(cipherName, keyLen);
    if (digest.empty()) return {};
    std::vector<uint8_t> data(keySeed.begin(), keySeed.end());
    data.insert(data.end(), nonce.begin(), nonce.end());
    // The counter goes most significant byte first, so mode 2 appends 00 00 00 02.
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(mode >> shift));
    std::vector<uint8_t> d = digestManager().processByName(digest, data);
    OPENSSL_cleanse(data.data(), data.size());

    std::vector<uint8_t> key;
    // SHA-1 gives 20 bytes. The key is bytes 0..15 followed by bytes 0..7 again: 24 bytes, K1 K2
    // K1.
    if (cipherName == "DESede" && (keyLen == 112 || keyLen == 128) && d.size() >= 16) {
        key.assign(d.begin(), d.begin() + 16);
        key.insert(key.end(), d.begin(), d.begin() + 8);
    } else if (lower(cipherName).starts_with("aes") && (keyLen == 128 || keyLen == 192 || keyLen == 256) &&
               d.size() >= static_cast<std::size_t>(keyLen / 8)) {
        // AES-256 takes all 32 SHA-256 bytes and AES-192 the first 24. "AES-128" with keyLen 256
        // meets SHA-1's 20 bytes and gives an empty key.
        key.assign(d.begin(), d.begin() + keyLen / 8);
    }
    OPENSSL_cleanse(d.data(), d.size());
    return key;
}

}  // namespace sorvane
