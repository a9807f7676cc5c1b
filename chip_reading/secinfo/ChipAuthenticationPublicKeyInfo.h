// ChipAuthenticationPublicKeyInfo (BSI TR-03110): the chip's static
// chip-authentication key as a SubjectPublicKeyInfo, with an optional key id.
#pragma once

#include <memory>
#include <string>

#include "chip_reading/asn1/uBrelmPubKey.h"
#include "chip_reading/asn1/uSubjectPublicKeyInfo.h"
#include "chip_reading/secinfo/uSecurityInfo.h"

namespace sorvane {

class TChipAuthenticationPublicKeyInfo : public TSecurityInfo {
public:
    // aPubKey may be none.
    TChipAuthenticationPublicKeyInfo(std::string aOID, std::unique_ptr<TPublicKey> aPubKey, TBigInteger aID);

    // id-PK-DH, id-PK-ECDH.
    static bool checkForID(const std::string& oid);
    std::string getObjectIdentifier() const override { return oid; }

    std::string oid;
    TBigInteger keyID;  // 0 when absent
    // The key over the whole SubjectPublicKeyInfo; none when the info holds
    // no key bytes.
    std::unique_ptr<TPublicKey> pubKey;
    // The SubjectPublicKeyInfo's parts as read (algorithm identifier and the
    // BIT STRING's content, unused-bits byte included).
    TSubjectPublicKeyInfo subjectPublicKeyInfo;
};

}  // namespace sorvane
