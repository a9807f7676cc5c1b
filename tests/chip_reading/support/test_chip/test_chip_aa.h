// Active authentication as a chip does it: INTERNAL AUTHENTICATE signs the
// terminal's challenge with the chip's private key, RSA with ISO/IEC 9796-2
// scheme 1 message recovery or ECDSA with the plain r || s signature format.
#pragma once

#include "test_chip_apdu.h"
#include "test_chip_crypto.h"

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace testchip {

enum class AaSigning {
    RsaSha1,    // trailer BC
    RsaSha256,  // trailer 34 CC
    Ecdsa,      // r || s over the challenge with the key's `ecdsaDigest`
};

// The chip's active-authentication key: the public half goes into DG15
// (DG13 on a licence), and DG14 names the ECDSA digest.
struct ActiveAuthKey {
    std::shared_ptr<EVP_PKEY> key;
    AaSigning signing = AaSigning::RsaSha1;
    std::string ecdsaDigest = "SHA256";  // SHA1, SHA224, SHA256, SHA384, SHA512
};

// The signature over a challenge, as the chip sends it (no status word).
// Throws std::runtime_error when OpenSSL refuses a step.
Bytes aaSign(EVP_PKEY* key, AaSigning signing, const std::string& ecdsaDigest, ByteView challenge);

// INTERNAL AUTHENTICATE (00 88 00 00, an 8-byte challenge, Le): the signature.
Answer internalAuthenticate(const Command& command, const ActiveAuthKey& key);

}  // namespace testchip
