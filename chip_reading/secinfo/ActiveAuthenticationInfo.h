// ActiveAuthenticationInfo (ICAO Doc 9303-11): the signature algorithm of an
// ECDSA active authentication, announced in DG14.
#pragma once

#include <cstdint>
#include <string>

#include "chip_reading/secinfo/uSecurityInfo.h"

namespace sorvane {

class TActiveAuthenticationInfo : public TSecurityInfo {
public:
    static constexpr const char* kActiveAuthenticationOid = "2.23.136.1.1.5";

    TActiveAuthenticationInfo(std::string aOID, int32_t aVer, std::string aAlgo);

    static bool checkForID(const std::string& oid);
    std::string getObjectIdentifier() const override { return OID; }

    // "ECDSA" for the six plain ECDSA identifiers of BSI TR-03111, else "?".
    std::string getAlgo() const;
    // "SHA1", "SHA224", "SHA256", "SHA384", "SHA512" or "RIPEMD160" for those
    // six, else "?".
    std::string getDigest() const;

    std::string OID;
    int32_t Version = 0;
    // Dotted identifier; empty when absent.
    std::string SignatureAlgorithm;
};

}  // namespace sorvane
