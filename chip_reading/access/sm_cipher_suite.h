// The cipher suites of secure messaging, one class each: 3DES with the
// retail MAC, AES with CMAC. A suite says how data is encrypted, how the
// 8-byte MAC is made and how the send sequence counter enters both; the
// provider keeps the keys and the counter and hands them in. The counter's
// increment lives here too.
#pragma once

#include <cstdint>
#include <span>

#include "chip_reading/access/sm_cipher.h"

namespace sorvane {

class TSMCipherSuite {
public:
    virtual ~TSMCipherSuite() = default;
    // The counter as the MAC input (and, for AES, the IV) see it.
    virtual TCipherBytes counterBlock(std::span<const uint8_t> ssc) const = 0;
    // Data already padded to the block size.
    virtual TCipherBytes encrypt(std::span<const uint8_t> key, std::span<const uint8_t> ssc,
                                 std::span<const uint8_t> data) const = 0;
    virtual TCipherBytes decrypt(std::span<const uint8_t> key, std::span<const uint8_t> ssc,
                                 std::span<const uint8_t> data) const = 0;
    // The 8-byte MAC over the counter block and the (unpadded) data. Raises
    // ECipherError when the key makes none.
    TCipherBytes mac(std::span<const uint8_t> key, std::span<const uint8_t> ssc,
                     std::span<const uint8_t> data) const;

protected:
    // The suite's whole MAC over the unpadded message.
    virtual TCipherBytes fullMac(std::span<const uint8_t> key, std::span<const uint8_t> message) const = 0;
};

// Two-key 3DES in CBC mode with a zero IV, the retail MAC; the counter as it is.
class TSMDesSuite final : public TSMCipherSuite {
public:
    TCipherBytes counterBlock(std::span<const uint8_t> ssc) const override;
    TCipherBytes encrypt(std::span<const uint8_t> key, std::span<const uint8_t> ssc,
                         std::span<const uint8_t> data) const override;
    TCipherBytes decrypt(std::span<const uint8_t> key, std::span<const uint8_t> ssc,
                         std::span<const uint8_t> data) const override;

protected:
    TCipherBytes fullMac(std::span<const uint8_t> key, std::span<const uint8_t> message) const override;
};

// AES in CBC mode with the IV E(K.enc, counter block), CMAC over the padded
// message; the counter one 16-byte block.
class TSMAesSuite final : public TSMCipherSuite {
public:
    TCipherBytes counterBlock(std::span<const uint8_t> ssc) const override;
    TCipherBytes encrypt(std::span<const uint8_t> key, std::span<const uint8_t> ssc,
                         std::span<const uint8_t> data) const override;
    TCipherBytes decrypt(std::span<const uint8_t> key, std::span<const uint8_t> ssc,
                         std::span<const uint8_t> data) const override;

protected:
    TCipherBytes fullMac(std::span<const uint8_t> key, std::span<const uint8_t> message) const override;
};

// Adds one to a big-endian counter in place (wraps to zero).
void smIncrementCounter(std::span<uint8_t> counter);

}  // namespace sorvane
