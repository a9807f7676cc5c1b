/*
 * Base secure-messaging provider: it copies the session keys and counter, hands out the shared
 * cipher suite for its algorithm, and wipes both keys when it is destroyed. Its wrap and unwrap
 * pass data through unchanged and report tetNotImplemented.
 */
#include "chip_reading/access/uSMProvider.h"

#include <openssl/crypto.h>

namespace sorvane {

TSMProvider::TSMProvider(std::span<const uint8_t> aKSEnc, std::span<const uint8_t> aKSMac,
                         std::span<const uint8_t> aSSC, TSMAlgos algo)
    : ksenc(aKSEnc.begin(), aKSEnc.end()),
      ksmac(aKSMac.begin(), aKSMac.end()),
      ssc(aSSC.begin(), aSSC.end()),
      usealgo(algo),
      usepadding(algo == smaAES ? 16 : 8)
{
}

TSMProvider::~TSMProvider()
{
    // Only the two keys are wiped, not ssc. Empty buffers are skipped.
    for (TEncData* secret : {&ksenc, &ksmac})
        if (!secret->empty()) OPENSSL_cleanse(secret->data(), secret->size());
}

const TSMCipherSuite& TSMProvider::cipherSuite() const
{
    // Function-local statics are built on first use and shared by every provider. Keys and counter
    // are passed in on each suite call.
    static const TSMDesSuite des;
    static const TSMAesSuite aes;
    if (usealgo == smaAES) return aes;
    return des;
}

std::unique_ptr<TISO7816APDU> TSMProvider::wrap(const TISO7816APDU& apdu, TTagError& error)
{
    error = newTagError(tetNotImplemented, "no secure messaging to protect the command with", -1, -1);
    return std::make_unique<TISO7816APDU>(apdu);
}

std::unique_ptr<TResponseAPDU> TSMProvider::unwrap(std::unique_ptr<TResponseAPDU> apdu, TTagError& error)
{
    error = newTagError(tetNotImplemented, "no secure messaging to read the answer with", -1, -1);
    return apdu;
}

}  // namespace sorvane
