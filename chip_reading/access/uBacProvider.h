// Basic Access Control (ICAO Doc 9303-11, 4.3): terminal and chip prove to
// each other that they know keys derived from the key MRZ text, agree on
// session keys, and 3DES secure messaging is installed in the channel. One
// provider per attempt; it talks to the chip only through the channel.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "chip_reading/access/access_channel.h"
#include "chip_reading/access/uAccessKeySource.h"
#include "chip_reading/access/uSMProvider.h"
#include "chip_reading/core/uTagError.h"

namespace sorvane {

using TBaseDigest = std::array<uint8_t, 8>;

class TBacProvider {
public:
    explicit TBacProvider(TAccessChannel& aChannel) : fChannel(aChannel) {}
    virtual ~TBacProvider();
    TBacProvider(const TBacProvider&) = delete;
    TBacProvider& operator=(const TBacProvider&) = delete;

    // Runs the protocol. Success: a new TSecureMessaging is installed in the
    // channel (replacing any provider in force) and Error holds none. A status word other than 90 00 leaves
    // Send's error; a wrong response MAC is 24; an answer too short to
    // hold the cryptogram and its MAC is 3; challenges that do not come back
    // as sent are 23. Nothing is installed on any error. Returns the
    // channel's provider in force. accessInfo is the caller's to update.
    TSMProvider* performBAC(const TAccessKeySource& accessKey, TAccessControlInfo& accessInfo,
                            TTagError& Error);

    // Two-key 3DES, CBC, zero IV; data a multiple of 8 bytes.
    static std::vector<uint8_t> Des3Enc(std::span<const uint8_t> data, std::span<const uint8_t> key);
    static std::vector<uint8_t> Des3Dec(std::span<const uint8_t> data, std::span<const uint8_t> key);
    // The retail MAC (smMacDes).
    static TBaseDigest DesMAC(std::span<const uint8_t> key, std::span<const uint8_t> data);
    // Adds one to a big-endian counter in place (smIncrementCounter).
    static void IncSSC(std::span<uint8_t> ssc);
    // The first 16 seed bytes and the big-endian counter through SHA-1; the
    // first 16 digest bytes parity-adjusted, the 20-byte array returned.
    static std::vector<uint8_t> deriveBacKey(std::span<const uint8_t> seed, uint32_t counter);

protected:
    TAccessChannel& fChannel;
    std::vector<uint8_t> ksEnc, ksMac;
    std::array<uint8_t, 8> RndIFD{};
    std::array<uint8_t, 16> KIFD{};
    std::array<uint8_t, 16> KICC{};
    std::array<uint8_t, 8> RndICC{};
    std::array<uint8_t, 32> SCat{};
    std::array<uint8_t, 32> EIFD{};
    TBaseDigest MIFD{};
    std::array<uint8_t, 40> AuthMSG{};
    std::array<uint8_t, 32> DECRespAuthMSG{};
    bool RndIFDOK = false, RndICCOK = false;
    std::vector<uint8_t> KSeedSess, KEncSESS, KMacSESS;
    std::array<uint8_t, 8> SSC{};
};

}  // namespace sorvane
