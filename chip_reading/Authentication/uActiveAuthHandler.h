// Active authentication: a fresh random challenge goes to the chip in
// INTERNAL AUTHENTICATE, and the chip's signature over it is checked with the
// public key of DG15 (passports, identity cards) or DG13 (EU driving
// licences), by RSA message recovery or ECDSA with the digest DG14's
// ActiveAuthenticationInfo names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "chip_reading/Authentication/auth_session.h"
#include "chip_reading/Authentication/uActiveAuthParams.h"
#include "chip_reading/result/uDocumentResultData.h"

namespace sorvane {

class TBasicAuthenticator;

// count random bytes; fewer when no random bytes could be had.
using TChallengeSource = std::function<std::vector<uint8_t>(std::size_t count)>;
// The cryptographic generator (RAND_bytes): a challenge a clone could predict
// would let it replay a recorded answer.
std::vector<uint8_t> randomChallenge(std::size_t count);

inline constexpr std::size_t kAAChallengeLength = 8;

class TActiveAuthHandler {
public:
    // Derives the parameters at once from the data groups read so far.
    TActiveAuthHandler(TMRTDDocType aDocType, TAuthReader& aReader, TAuthSessionResult& aResults,
                       const TAuthSettings& aConfig, TBasicAuthenticator& authenti,
                       TChallengeSource challengeSource = randomChallenge);
    ~TActiveAuthHandler();
    TActiveAuthHandler(const TActiveAuthHandler&) = delete;
    TActiveAuthHandler& operator=(const TActiveAuthHandler&) = delete;

    // Runs the challenge and response and sets the active-authentication
    // status. A reader error (no parameters, failed exchange) comes back in
    // error; a signature that does not verify is a failed status plus an
    // authentication error given to the authenticator.
    void performAA(TAuthReaderError& error);

    // None when the key or its algorithm could not be found.
    const TActiveAuthParams* params() const { return fParams.get(); }

private:
    void deriveParams();
    void checkResponse(const std::vector<uint8_t>& challenge, const std::vector<uint8_t>& response,
                       TAuthError& authErr);

    TMRTDDocType docType;
    TAuthReader& reader;
    TAuthSessionResult& readSessResults;
    const TAuthSettings& config;
    TBasicAuthenticator& authenticator;
    TChallengeSource fChallengeSource;
    std::unique_ptr<TActiveAuthParams> fParams;
};

}  // namespace sorvane
