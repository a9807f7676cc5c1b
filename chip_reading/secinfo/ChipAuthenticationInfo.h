// ChipAuthenticationInfo (BSI TR-03110): a chip-authentication protocol the
// chip supports, with its version and optional key id.
#pragma once

#include <cstdint>
#include <string>

#include "chip_reading/secinfo/uSecurityInfo.h"

namespace sorvane {

class TChipAuthenticationInfo : public TSecurityInfo {
public:
    TChipAuthenticationInfo(std::string aOID, int32_t aVer, TBigInteger aKey);

    // id-CA-DH-3DES-CBC-CBC ... id-CA-ECDH-AES-CBC-CMAC-256.
    static bool checkForID(const std::string& oid);
    std::string getObjectIdentifier() const override { return oid; }

    std::string oid;
    int32_t version = 0;
    TBigInteger keyid;  // 0 when absent
};

}  // namespace sorvane
