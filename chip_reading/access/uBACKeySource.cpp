/*
 * Supplies the BAC key as the stored key MRZ text's bytes and wipes that text on destruction.
 */
#include "chip_reading/access/uBACKeySource.h"

#include <openssl/crypto.h>

namespace sorvane {

TBacKeySource::~TBacKeySource()
{
    // OPENSSL_cleanse zeroes the buffer in a way the compiler does not drop.
    if (!fKMRZ.empty()) OPENSSL_cleanse(fKMRZ.data(), fKMRZ.size());
}

std::string TBacKeySource::getAlgo() const
{
    return "BAC";
}

TAccessKey TBacKeySource::getKey() const
{
    return TAccessKey(fKMRZ.begin(), fKMRZ.end());
}

}  // namespace sorvane
