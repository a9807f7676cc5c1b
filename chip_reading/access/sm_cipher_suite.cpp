/*
 * Implements the two secure-messaging suites around the shared mac, which puts the counter block
 * in front of the data, runs the suite's full MAC and keeps 8 bytes. The DES suite ignores the
 * counter when encrypting; the AES suite encrypts the counter block to get its CBC IV.
 */
#include "chip_reading/access/sm_cipher_suite.h"

#include "chip_reading/access/uMac.h"

namespace sorvane {

TCipherBytes TSMCipherSuite::mac(std::span<const uint8_t> key, std::span<const uint8_t> ssc,
                                 std::span<const uint8_t> data) const
{
    TCipherBytes n = counterBlock(ssc);
    n.insert(n.end(), data.begin(), data.end());
    TCipherBytes cc = fullMac(key, n);
    if (cc.size() < 8) throw ECipherError("no MAC for the secure-messaging key");
    // A longer MAC is cut to its first 8 bytes.
    cc.resize(8);
    return cc;
}

TCipherBytes TSMDesSuite::counterBlock(std::span<const uint8_t> ssc) const
{
    return TCipherBytes(ssc.begin(), ssc.end());
}

TCipherBytes TSMDesSuite::encrypt(std::span<const uint8_t> key, std::span<const uint8_t>,
                                  std::span<const uint8_t> data) const
{
    return des3Cbc(key, data, true);
}

TCipherBytes TSMDesSuite::decrypt(std::span<const uint8_t> key, std::span<const uint8_t>,
                                  std::span<const uint8_t> data) const
{
    return des3Cbc(key, data, false);
}

TCipherBytes TSMDesSuite::fullMac(std::span<const uint8_t> key, std::span<const uint8_t> message) const
{
    return smMacDes(key, message);  // pads by itself
}

TCipherBytes TSMAesSuite::counterBlock(std::span<const uint8_t> ssc) const
{
    // Left-pads with zeros to 16 bytes: an 8-byte counter 00..01 becomes eight 00 bytes followed
    // by the counter, and a counter of 16 or more bytes passes through unchanged.
    TCipherBytes block(ssc.size() < 16 ? 16 - ssc.size() : 0, 0x00);
    block.insert(block.end(), ssc.begin(), ssc.end());
    return block;
}

TCipherBytes TSMAesSuite::encrypt(std::span<const uint8_t> key, std::span<const uint8_t> ssc,
                                  std::span<const uint8_t> data) const
{
    // The IV depends on the counter, so it changes with each increment of the counter.
    return aesCbc(key, aesBlock(key, counterBlock(ssc)), data, true);
}

TCipherBytes TSMAesSuite::decrypt(std::span<const uint8_t> key, std::span<const uint8_t> ssc,
                                  std::span<const uint8_t> data) const
{
    return aesCbc(key, aesBlock(key, counterBlock(ssc)), data, false);
}

TCipherBytes TSMAesSuite::fullMac(std::span<const uint8_t> key, std::span<const uint8_t> message) const
{
    return smMacAes(key, smPad(message, 16));
}

void smIncrementCounter(std::span<uint8_t> counter)
{
    // Works from the last byte and stops at the first byte that does not wrap: 00 FF FF becomes 01
    // 00 00, and all FF becomes all 00.
    for (std::size_t i = counter.size(); i-- > 0;)
        if (++counter[i] != 0) break;
}

}  // namespace sorvane
