// The interface of a secure-messaging provider: the document reader's Send
// calls wrap before every transmission, unwrap for a 90 00 response and
// adjustSMError for any other status word, so the counter stays in step
// with the chip. The working provider is TSecureMessaging; the cipher work
// is the suite's of the provider's algorithm (sm_cipher_suite).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "chip_reading/access/sm_cipher_suite.h"
#include "chip_reading/access/uAPDUs.h"
#include "chip_reading/core/uTagError.h"

namespace sorvane {

using TEncData = std::vector<uint8_t>;
using TSMBytes = std::vector<uint8_t>;

enum TSMAlgos : int32_t {
    smaDES = 0,
    smaAES = 1,
};

class TSMProvider {
public:
    // Copies the keys and the counter; the block size follows the algorithm
    // (16 for AES, else 8).
    TSMProvider(std::span<const uint8_t> aKSEnc, std::span<const uint8_t> aKSMac,
                std::span<const uint8_t> aSSC, TSMAlgos algo);
    // Key material is wiped when the provider goes.
    virtual ~TSMProvider();
    TSMProvider(const TSMProvider&) = delete;
    TSMProvider& operator=(const TSMProvider&) = delete;

    // The protected form of apdu (a new command; apdu stays its caller's).
    // Base: a copy of apdu, with error tetNotImplemented.
    virtual std::unique_ptr<TISO7816APDU> wrap(const TISO7816APDU& apdu, TTagError& error);
    // The plain form of a protected response, or the given response with
    // error set when it does not check out. Base: the given response, with
    // error tetNotImplemented.
    virtual std::unique_ptr<TResponseAPDU> unwrap(std::unique_ptr<TResponseAPDU> apdu, TTagError& error);
    // Called for a response whose status word is not 90 00.
    virtual void adjustSMError() {}

    // The cipher suite of usealgo (AES for smaAES, else 3DES).
    const TSMCipherSuite& cipherSuite() const;

    TEncData ksenc;
    TEncData ksmac;
    TEncData ssc;
    TSMAlgos usealgo = smaDES;
    int32_t usepadding = 8;
};

}  // namespace sorvane
