// What the access protocols need from a chip session: one exchange at a
// time (protected once secure messaging is in force), random bytes for the
// terminal's challenges and key shares, a step log, the provider in force,
// and the session's error list. The document reader implements it; the
// protocols never see the reader itself.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "chip_reading/access/uAPDUs.h"
#include "chip_reading/access/uSMProvider.h"
#include "chip_reading/core/uTagError.h"

namespace sorvane {

class TAccessChannel {
public:
    virtual ~TAccessChannel() = default;

    // One exchange. Success: the (unprotected) response and no error; any
    // failure: none, and error tells why.
    virtual std::unique_ptr<TResponseAPDU> transmit(const TISO7816APDU& apdu, TTagError& error) = 0;
    // Fills the whole span; raises when no random bytes can be had.
    virtual void fillRandom(std::span<uint8_t> out) = 0;
    // A step line for the session log. Never key material, the key MRZ text
    // or a terminal random.
    virtual void logStep(const std::string& location, const std::string& status, const std::string& data) = 0;
    // Takes provider as the one in force (it replaces any earlier one).
    virtual void installSecureMessaging(std::unique_ptr<TSMProvider> provider) = 0;
    virtual TSMProvider* secureMessagingInForce() const = 0;
    // Adds a record to the session's error list (not breaking the read).
    virtual void reportError(const TTagError& error) = 0;
};

}  // namespace sorvane
