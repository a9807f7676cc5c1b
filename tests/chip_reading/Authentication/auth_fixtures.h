// Shared pieces of the authentication tests: a signed trust-store container
// writer, a read-session stand-in that records the errors added to it, and a
// chip stand-in that answers INTERNAL AUTHENTICATE as a real chip does.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chip_reading/Authentication/auth_session.h"
#include "chip_reading/Authentication/uActiveAuthHandler.h"
#include "test_chip_aa.h"

namespace authtest {

using Bytes = std::vector<uint8_t>;

// A well-formed file constant for the tests' containers.
inline constexpr const char* kTestConstant = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";

struct ContainerSpec {
    std::string payload;  // the PEM text
    std::string constant = kTestConstant;
    bool zip = true;  // content kind "VYQZ" and a compressed payload
    Bytes salt = Bytes(16, 0x5A);
};
// A whole signed data file whose digest matches.
Bytes signedContainer(const ContainerSpec& spec);

// The read session and its error list.
class FakeSession : public sorvane::TAuthSessionResult {
public:
    sorvane::TAuthenticationResultData results;
    std::map<int32_t, Bytes> raw;
    sorvane::TComDGList com;
    sorvane::TComDGList supported{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<std::pair<sorvane::TAuthReaderError, bool>> errors;  // with "breaking"

    sorvane::TAuthenticationResultData& authenticationResults() override { return results; }
    const std::map<int32_t, Bytes>& rawDGS() const override { return raw; }
    sorvane::TComDGList comDGs() const override { return com; }
    bool hasSuppDG(int32_t dg) const override;
    void addError(const sorvane::TAuthReaderError& error, bool breaking) override;

    // The authentication error types (p1) of the tetAuthError entries, in order.
    std::vector<int32_t> authErrorTypes() const;
};

// How the chip stand-in answers INTERNAL AUTHENTICATE (the test chip's signing).
using ChipSigning = testchip::AaSigning;

class AAChip : public sorvane::TAuthReader {
public:
    AAChip(EVP_PKEY* key, ChipSigning signing, std::string ecdsaDigest = "SHA256");

    Bytes transmit(const Bytes& command, sorvane::TAuthReaderError& error) override;

    // The signature the chip computes over a challenge (no status word).
    Bytes sign(const Bytes& challenge) const;

    bool replay = false;   // answer every challenge with the first answer given
    bool corrupt = false;  // flip one bit of the signature
    Bytes statusWord{0x90, 0x00};
    std::vector<Bytes> commands;  // every command received

private:
    EVP_PKEY* fKey;
    ChipSigning fSigning;
    std::string fDigest;
    Bytes fFirstAnswer;
};

// Challenges 01..08, then 11..18, ... (a new one each call, also across copies).
sorvane::TChallengeSource countingChallenges();

}  // namespace authtest
