// The chip's side of basic access control (ICAO 9303-11 section 4.3; the EU
// licence's BAP is the same protocol): GET CHALLENGE, then EXTERNAL
// AUTHENTICATE, which proves the terminal knows the MRZ key and yields the
// 3DES session keys and the starting send sequence counter.
#pragma once

#include "test_chip_apdu.h"
#include "test_chip_profile.h"

#include <optional>

namespace testchip {

struct SessionKeys {
    Bytes ksEnc;  // 16 bytes, odd parity
    Bytes ksMac;  // 16 bytes, odd parity
    Bytes ssc;    // 8 bytes, as at the start of the session
};

class BacResponder {
public:
    Answer getChallenge(const Command& command, const Profile& profile, const Tamper* tamper);
    // On success fills `keys`; the challenge is used up either way.
    Answer externalAuthenticate(const Command& command, const Profile& profile, const Tamper* tamper,
                                std::optional<SessionKeys>& keys);
    void reset() { challenge_.reset(); }

private:
    std::optional<Bytes> challenge_;
};

// The basic access keys from the MRZ key text: K_seed = SHA-1(text)[0..16),
// then counters 1 (encryption) and 2 (MAC).
SessionKeys basicAccessKeys(const std::string& mrzKey);

}  // namespace testchip
