// The chip's side of ICAO 9303 secure messaging: unprotects a command (DO87 or
// DO85, DO97, DO8E over the send sequence counter) and protects the answer
// (DO87 or DO85, DO99, DO8E). The framing is shared; a cipher suite supplies
// block size, encryption and MAC: 3DES with the retail MAC after BAC or
// PACE, AES with CMAC after PACE.
#pragma once

#include "test_chip_apdu.h"
#include "test_chip_profile.h"

#include <memory>
#include <optional>

namespace testchip {

class SecureChannel {
public:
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

    const Bytes& ssc() const { return ssc_; }
    const Bytes& encKey() const { return ksEnc_; }
    const Bytes& macKey() const { return ksMac_; }

protected:
    SecureChannel(Bytes ksEnc, Bytes ksMac, Bytes ssc, uint8_t oddInsResponseDo);

    virtual std::size_t blockSize() const = 0;
    virtual Bytes encrypt(ByteView plainPadded) const = 0;
    virtual Bytes decrypt(ByteView cryptogram) const = 0;
    // The 8-byte MAC over the unpadded MAC input (SSC block first).
    virtual Bytes mac(ByteView input) const = 0;
    // The SSC as it enters the MAC input.
    virtual Bytes sscBlock() const { return ssc_; }

    Bytes ksEnc_;
    Bytes ksMac_;
    Bytes ssc_;
    uint8_t oddInsResponseDo_;
};

class DesSecureChannel : public SecureChannel {
public:
    // Keys of 16 bytes (or longer: the first 16 are used), an 8-byte SSC.
    DesSecureChannel(Bytes ksEnc, Bytes ksMac, Bytes ssc, uint8_t oddInsResponseDo = 0x85);

protected:
    std::size_t blockSize() const override { return 8; }
    Bytes encrypt(ByteView plainPadded) const override;
    Bytes decrypt(ByteView cryptogram) const override;
    Bytes mac(ByteView input) const override;
};

class AesSecureChannel : public SecureChannel {
public:
    // AES-128/192/256 by key length. The SSC is one 16-byte block, starting at
    // zero; each IV is the SSC encrypted under KS.enc.
    AesSecureChannel(Bytes ksEnc, Bytes ksMac, uint8_t oddInsResponseDo = 0x85);

protected:
    std::size_t blockSize() const override { return 16; }
    Bytes encrypt(ByteView plainPadded) const override;
    Bytes decrypt(ByteView cryptogram) const override;
    // CMAC over the input padded to the block, cut to 8 bytes.
    Bytes mac(ByteView input) const override;
};

// BER length octets as the chip writes them (1 to 4 bytes).
void appendBerLength(Bytes& out, std::size_t length);

}  // namespace testchip
