// What the chip's secure messaging and PACE run on, as rows of the standard's
// tables (ICAO Doc 9303-11: the PACE object identifiers, the key derivation
// and the secure-messaging section): one row a suite, one row a PACE
// protocol. The chip looks a protocol up here and does what its row says;
// nothing else in the chip picks a cipher, a MAC, a key length or an IV.
#pragma once

#include "test_chip_crypto.h"

#include <cstddef>
#include <cstdint>

namespace testchip::suites {

enum class Mac {
    Retail,  // ISO/IEC 9797-1 MAC algorithm 3 over DES, padding method 2
    Cmac,    // CMAC over the suite's block cipher, cut to 8 bytes
};

enum class Iv {
    Zero,              // every CBC run starts from zero
    EncryptedCounter,  // the send sequence counter encrypted under KS.enc
};

struct Suite {
    const char* name;        // the standard's name of the suite
    const char* cbcCipher;   // OpenSSL's name of the cipher in CBC mode
    const char* ecbCipher;   // and of its single-block (ECB) form
    const char* kdfDigest;   // OpenSSL's name of the key derivation's hash
    std::size_t keyBytes;    // of KS.enc and KS.mac (and of PACE's K.pi)
    std::size_t blockBytes;  // the padding and cryptogram block
    Mac mac;
    Iv iv;
    std::size_t counterBytes;  // the send sequence counter
};

// 3DES-CBC-CBC: two-key 3DES, the retail MAC, an 8-byte counter (after BAC
// or PACE with a DESede protocol).
extern const Suite kDes3;
// AES-CBC-CMAC-128/192/256, a 16-byte counter (PACE).
extern const Suite kAes128;
extern const Suite kAes192;
extern const Suite kAes256;

enum class Mapping { Generic, Integrated, ChipAuthentication };

struct PaceProtocol {
    const char* name;  // the standard's name, id-PACE-...
    const char* oid;   // in dotted form
    bool ellipticCurve;
    Mapping mapping;
    const Suite* suite;
};

// The row of a PACE protocol given as DER content, or null when the
// standard names no such protocol.
const PaceProtocol* paceProtocol(ByteView oid);

// The key derivation of secure messaging and PACE: the suite's hash over
// seed || 32-bit big-endian counter (1: KS.enc, 2: KS.mac, 3: K.pi), its
// first keyBytes bytes.
Bytes deriveKey(const Suite& suite, ByteView seed, uint32_t counter);

}  // namespace testchip::suites
