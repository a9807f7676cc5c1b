/*
 * Holds a chip-authentication public key info and accepts exactly two key-protocol identifiers.
 * The security-info decoder fills in subjectPublicKeyInfo after construction.
 */
#include "chip_reading/secinfo/ChipAuthenticationPublicKeyInfo.h"

#include <utility>

namespace sorvane {

TChipAuthenticationPublicKeyInfo::TChipAuthenticationPublicKeyInfo(std::string aOID,
                                                                   std::unique_ptr<TPublicKey> aPubKey,
                                                                   TBigInteger aID)
    : oid(std::move(aOID)), keyID(std::move(aID)), pubKey(std::move(aPubKey))
{
}

bool TChipAuthenticationPublicKeyInfo::checkForID(const std::string& oid)
{
    // id-PK-DH, id-PK-ECDH.
    return oid == "0.4.0.127.0.7.2.2.1.1" || oid == "0.4.0.127.0.7.2.2.1.2";
}

}  // namespace sorvane
