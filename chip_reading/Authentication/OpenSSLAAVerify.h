// The two signature checks of active authentication over libcrypto: RSA with
// ISO/IEC 9796-2 scheme 1 message recovery, and ECDSA over the plain r || s
// signature a chip answers.
//
// Key, signature and recovered block all come from the chip, so every length
// is checked before it is used; a malformed answer is a failed check, never a
// crash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chip_reading/asn1/uBrelmPubKey.h"
#include "chip_reading/crypto/uDigestManager.h"

namespace sorvane {

// What ISO/IEC 9796-2 message recovery finds in a decrypted block.
struct TRSAMessageInfo {
    std::vector<uint8_t> msg;                 // the recovered message part M1
    int32_t hashID = 0x33;                    // ISO/IEC 10118-3 identifier from the trailer
    std::vector<uint8_t> hash;                // the hash carried in the block
    const TDigestProvider* digest = nullptr;  // none: the block is not well formed
};

// ECDSA with the digest the chip announces ("SHA1", "SHA224", "SHA256",
// "SHA384", "SHA512", "RIPEMD160"); false for any other name, a key that is
// not EC, or a signature that does not verify.
bool checkEcdsaSignature(const TRawPubKey& key, const std::vector<uint8_t>& signature,
                         const std::vector<uint8_t>& message, const std::string& digestName);
// RSA: the raw public operation, message recovery, then the recovered hash
// against digest(M1 || message), with the digest the trailer names.
bool checkRsaSignature(const TRawPubKey& key, const std::vector<uint8_t>& signature,
                       const std::vector<uint8_t>& message);
// Scheme 1 recovery; digest stays none for a block that breaks any rule.
TRSAMessageInfo recoverRsaMessage(const std::vector<uint8_t>& block);

}  // namespace sorvane
