// ICAO Doc 9303-11 secure messaging (section 9.8): command data encrypted
// in DO87 (DO85 for an odd INS, whose data is BER-TLV), the expected length
// in DO97, the response status in DO99, and a DO8E MAC over the send
// sequence counter and the other objects. 3DES with the retail MAC, or AES
// with CMAC.
#pragma once

#include "chip_reading/access/uSMProvider.h"

namespace sorvane {

class TSecureMessaging : public TSMProvider {
public:
    using TSMProvider::TSMProvider;
    ~TSecureMessaging() override;

    // Raises EAPDUError when the protected body does not fit a short APDU.
    std::unique_ptr<TISO7816APDU> wrap(const TISO7816APDU& apdu, TTagError& error) override;
    // Every object is checked against the bytes present; a response that
    // fails a check comes back as given with the error: 7 for a malformed
    // cryptogram object, 9 for a missing or malformed DO99 or DO8E or a
    // plaintext without its padding, 8 for a MAC that is not exactly 8
    // bytes or does not match (compared in constant time).
    std::unique_ptr<TResponseAPDU> unwrap(std::unique_ptr<TResponseAPDU> apdu, TTagError& error) override;
    void adjustSMError() override;
};

}  // namespace sorvane
