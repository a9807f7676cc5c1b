// The chip's side of PACE (ICAO 9303-11 section 4.4) with generic mapping on
// the standardized curves (parameter ids 8 to 18) and 3DES or AES-128/192/256
// (test_chip_suites.h gives each protocol's suite):
// MSE:Set AT names the protocol, then four GENERAL AUTHENTICATE steps give the
// encrypted nonce, the mapping, the ephemeral key agreement on the mapped
// curve and the authentication tokens. The chip-authentication mapping (AES
// only) runs the same steps and adds its encrypted chip data (8A) to the last
// answer.
// Written on OpenSSL's EC arithmetic alone (no EVP keys), so that it checks
// the reading library rather than sharing its road.
#pragma once

#include "test_chip_apdu.h"
#include "test_chip_bac.h"
#include "test_chip_profile.h"
#include "test_chip_secure_channel.h"

#include <memory>
#include <optional>

namespace testchip {

class PaceResponder {
public:
    PaceResponder();
    ~PaceResponder();

    Answer setAuthenticationTemplate(const Command& command, const Profile& profile);
    // On success of the last step fills `keys` and `channel` (the secure
    // messaging that starts with the next command).
    Answer generalAuthenticate(const Command& command, const Profile& profile, const Tamper* tamper,
                               std::optional<SessionKeys>& keys, std::unique_ptr<SecureChannel>& channel);
    void reset();

    struct Run;

private:
    std::unique_ptr<Run> run_;
};

}  // namespace testchip
