/*
 * Runs Basic Access Control over the channel. performBAC hashes the key MRZ text into a seed and
 * derives 3DES encryption and MAC keys from it with deriveBacKey. It then exchanges challenges and
 * a mutual-authentication cryptogram with the chip and checks the chip's MAC and echoed
 * challenges. Finally it derives session keys and the send sequence counter for a new
 * TSecureMessaging. The static helpers wrap the shared cipher and MAC routines. Secret
 * intermediates live in members so the destructor can wipe them whatever path the run took.
 */
#include "chip_reading/access/uBacProvider.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <bit>

#include "chip_reading/access/sm_cipher.h"
#include "chip_reading/access/uMac.h"
#include "chip_reading/access/uSecureMessaging.h"
#include "chip_reading/crypto/uDigestManager.h"
#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

namespace {

template <typename C>
void wipe(C& c)
{
    if (!c.empty()) OPENSSL_cleanse(c.data(), c.size());
}

}  // namespace

TBacProvider::~TBacProvider()
{
    wipe(ksEnc);
    wipe(ksMac);
    wipe(KIFD);
    wipe(KICC);
    wipe(SCat);
    wipe(DECRespAuthMSG);
    wipe(KSeedSess);
    wipe(KEncSESS);
    wipe(KMacSESS);
}

std::vector<uint8_t> TBacProvider::Des3Enc(std::span<const uint8_t> data, std::span<const uint8_t> key)
{
    return des3Cbc(key, data, true);
}

std::vector<uint8_t> TBacProvider::Des3Dec(std::span<const uint8_t> data, std::span<const uint8_t> key)
{
    return des3Cbc(key, data, false);
}

TBaseDigest TBacProvider::DesMAC(std::span<const uint8_t> key, std::span<const uint8_t> data)
{
    const std::vector<uint8_t> mac = smMacDes(key, data);
    TBaseDigest digest;
    // copy_n reads 8 bytes, so the MAC that smMacDes returns must hold at least 8.
    std::copy_n(mac.begin(), digest.size(), digest.begin());
    return digest;
}

void TBacProvider::IncSSC(std::span<uint8_t> ssc)
{
    smIncrementCounter(ssc);
}

std::vector<uint8_t> TBacProvider::deriveBacKey(std::span<const uint8_t> seed, uint32_t counter)
{
    // At most 16 seed bytes are used. With seed S and counter 1, the hash input is S || 00 00 00
    // 01.
    std::vector<uint8_t> input(seed.begin(), seed.begin() + std::min<std::size_t>(16, seed.size()));
    for (int shift = 24; shift >= 0; shift -= 8) input.push_back(static_cast<uint8_t>(counter >> shift));
    std::vector<uint8_t> key = digestManager().processByName("SHA-1", input);
    wipe(input);
    for (std::size_t i = 0; i < 16 && i < key.size(); ++i)
        if (std::popcount(key[i]) % 2 == 0) key[i] ^= 0x01;
    return key;
}

TSMProvider* TBacProvider::performBAC(const TAccessKeySource& accessKey, TAccessControlInfo&,
                                      TTagError& Error)
{
    Error = noTagError();
    fChannel.logStep("start BAC", "", "");

    TAccessKey kmrz = accessKey.asBytes();
    std::vector<uint8_t> seed = digestManager().processByName("SHA-1", kmrz);
    // The plain key bytes are wiped right after hashing. Only the first 16 digest bytes form the
    // seed.
    wipe(kmrz);
    seed.resize(16);
    ksEnc = deriveBacKey(seed, 1);
    ksMac = deriveBacKey(seed, 2);
    wipe(seed);

    fChannel.fillRandom(RndIFD);
    fChannel.fillRandom(KIFD);
    // The terminal's random stays out of the log: with the chip's it makes the counter.
    fChannel.logStep("Local Challenge RndIFD drawn", "", "");

    std::unique_ptr<TResponseAPDU> challenge =
        fChannel.transmit(TISO7816APDU(0x00, 0x84, 0x00, 0x00, {}, 8), Error);
    if (Error.isError()) {
        Error.msg = "GET CHALLENGE: " + Error.msg;
        // Nothing has been installed on this path, so the channel's provider already in force is
        // returned unchanged.
        return fChannel.secureMessagingInForce();
    }
    // A short challenge leaves the rest zero; the MAC check then fails.
    std::copy_n(challenge->data.begin(), std::min<std::size_t>(8, challenge->data.size()), RndICC.begin());
    fChannel.logStep("Remote Challenge RndICC: ", "", hexDump(RndICC));

    // SCat is RndIFD || RndICC || KIFD at offsets 0, 8 and 16. It is encrypted to the 32-byte EIFD
    // and MACed to MIFD, giving the 40-byte AuthMSG EIFD || MIFD.
    std::copy(RndIFD.begin(), RndIFD.end(), SCat.begin());
    std::copy(RndICC.begin(), RndICC.end(), SCat.begin() + 8);
    std::copy(KIFD.begin(), KIFD.end(), SCat.begin() + 16);
    const std::vector<uint8_t> e = Des3Enc(SCat, ksEnc);
    std::copy(e.begin(), e.end(), EIFD.begin());
    MIFD = DesMAC(ksMac, EIFD);
    std::copy(EIFD.begin(), EIFD.end(), AuthMSG.begin());
    std::copy(MIFD.begin(), MIFD.end(), AuthMSG.begin() + 32);
    fChannel.logStep("Auth Send Data: ", "", hexDump(AuthMSG));

    std::unique_ptr<TResponseAPDU> answer =
        fChannel.transmit(TISO7816APDU(0x00, 0x82, 0x00, 0x00, AuthMSG, 0x28), Error);
    if (Error.isError()) {
        // 63 00 is the chip's word for a key that does not open it: the MRZ
        // read is not this chip's, or the chip refused this try.
        if (Error.error == tetResponseError && Error.p1 == 0x63 && Error.p2 == 0x00)
            Error.msg = "EXTERNAL AUTHENTICATE refused (63 00): the key from the MRZ does not open this chip";
        else
            Error.msg = "EXTERNAL AUTHENTICATE: " + Error.msg;
        return fChannel.secureMessagingInForce();
    }
    const std::vector<uint8_t>& r = answer->data;
    // Checked before slicing, because first(32) and the MAC bytes at offsets 32..39 need all 40.
    if (r.size() < 40) {
        Error = newTagError(
            tetInvalidResponse,
            "the answer to EXTERNAL AUTHENTICATE has " + std::to_string(r.size()) + " bytes, not 40", -1, -1);
        return fChannel.secureMessagingInForce();
    }
    const TBaseDigest respMac = DesMAC(ksMac, std::span<const uint8_t>(r).first(32));
    const bool macOk = CRYPTO_memcmp(respMac.data(), r.data() + 32, 8) == 0;
    fChannel.logStep("Mac OK : ", macOk ? "True" : "False", "");
    if (!macOk) {
        Error = newTagError(
            tetInvalidResponseMac,
            "the answer to EXTERNAL AUTHENTICATE does not carry the MAC of the key from the MRZ", -1, -1);
        return fChannel.secureMessagingInForce();
    }

    // Decrypted, the answer should read RndICC || RndIFD || KICC, with the chip's challenge first.
    std::vector<uint8_t> dec = Des3Dec(std::span<const uint8_t>(r).first(32), ksEnc);
    std::copy(dec.begin(), dec.end(), DECRespAuthMSG.begin());
    wipe(dec);  // holds K.ICC
    RndICCOK = std::equal(RndICC.begin(), RndICC.end(), DECRespAuthMSG.begin());
    RndIFDOK = std::equal(RndIFD.begin(), RndIFD.end(), DECRespAuthMSG.begin() + 8);
    fChannel.logStep("Resp IFD OK: ", RndIFDOK ? "True" : "False", "");
    fChannel.logStep("Resp ICC OK: ", RndICCOK ? "True" : "False", "");
    if (!RndICCOK || !RndIFDOK) {
        // The chip did not prove it knows the keys: BAC failed.
        Error =
            newTagError(tetBacFailed,
                        "the chip's answer to EXTERNAL AUTHENTICATE does not return the challenges", -1, -1);
        return fChannel.secureMessagingInForce();
    }

    // The session seed is KIFD XOR KICC. The session keys come from it with counters 1 and 2, as
    // the first keys came from the MRZ seed.
    std::copy(DECRespAuthMSG.begin() + 16, DECRespAuthMSG.end(), KICC.begin());
    KSeedSess.resize(16);
    for (std::size_t i = 0; i < 16; ++i) KSeedSess[i] = KIFD[i] ^ KICC[i];
    KEncSESS = deriveBacKey(KSeedSess, 1);
    KMacSESS = deriveBacKey(KSeedSess, 2);
    // The SSC is the last four bytes of RndICC followed by the last four of RndIFD. RndICC ending
    // 11 22 33 44 and RndIFD ending 55 66 77 88 give 11 22 33 44 55 66 77 88.
    std::copy(RndICC.begin() + 4, RndICC.end(), SSC.begin());
    std::copy(RndIFD.begin() + 4, RndIFD.end(), SSC.begin() + 4);
    fChannel.logStep("Session keys and counter set", "", "");
    fChannel.installSecureMessaging(std::make_unique<TSecureMessaging>(KEncSESS, KMacSESS, SSC, smaDES));
    return fChannel.secureMessagingInForce();
}

}  // namespace sorvane
