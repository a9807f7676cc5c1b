// The chip's side of ICAO 9303 secure messaging: unprotects a command (DO87 or
// DO85, DO97, DO8E over the send sequence counter) and protects the answer
// (DO87 or DO85, DO99, DO8E). The framing is one; the suite's row
// (test_chip_suites.h) gives the block, the cipher, the IV rule, the MAC and
// the counter's length: 3DES with the retail MAC after BAC or PACE, AES with
// CMAC after PACE.
#pragma once

#include "test_chip_apdu.h"
#include "test_chip_profile.h"
#include "test_chip_suites.h"

#include <memory>
#include <optional>

namespace testchip {

class SecureChannel {
public:
    // Keys of the suite's length (longer ones are cut to it), the counter's
    // start of the suite's length.
    SecureChannel(const suites::Suite& suite, Bytes ksEnc, Bytes ksMac, Bytes ssc,
                  uint8_t oddInsResponseDo = 0x85);
    virtual ~SecureChannel() = default;

    // The plain command inside a protected one, or nullopt on any secure-
    // messaging fault (missing or malformed objects, wrong MAC, bad padding).
    std::optional<Command> unprotect(const Command& command);
    // The protected response to `inner` carrying `answer`; `tamper` (may be
    // null) bends it as a faulty chip would.
    Bytes protect(const Command& inner, const Answer& answer, const Tamper* tamper);
    // The bytes the protected response to `inner` carrying `answer` takes
    // (status word not counted).
    std::size_t protectedSize(const Command& inner, const Answer& answer) const;
    // Counts a response that went out without protection.
    void countBareResponse() { crypto::increment(ssc_); }

    const suites::Suite& suite() const { return suite_; }
    const Bytes& ssc() const { return ssc_; }
    const Bytes& encKey() const { return ksEnc_; }
    const Bytes& macKey() const { return ksMac_; }

private:
    std::size_t blockSize() const { return suite_.blockBytes; }
    Bytes iv() const;
    Bytes encrypt(ByteView plainPadded) const;
    Bytes decrypt(ByteView cryptogram) const;
    // The 8-byte MAC over the unpadded MAC input (counter first).
    Bytes mac(ByteView input) const;

    const suites::Suite& suite_;
    Bytes ksEnc_;
    Bytes ksMac_;
    Bytes ssc_;
    uint8_t oddInsResponseDo_;
};

// The secure messaging after BAC: 3DES with the counter the key exchange made.
class DesSecureChannel : public SecureChannel {
public:
    DesSecureChannel(Bytes ksEnc, Bytes ksMac, Bytes ssc, uint8_t oddInsResponseDo = 0x85)
        : SecureChannel(suites::kDes3, std::move(ksEnc), std::move(ksMac), std::move(ssc), oddInsResponseDo)
    {
    }
};

// BER length octets as the chip writes them (1 to 4 bytes).
void appendBerLength(Bytes& out, std::size_t length);

}  // namespace testchip
