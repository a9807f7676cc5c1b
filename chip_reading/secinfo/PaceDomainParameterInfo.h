// PACEDomainParameterInfo (ICAO Doc 9303-11): explicit domain parameters for
// PACE, as an algorithm identifier, with an optional parameter id.
#pragma once

#include <string>

#include "chip_reading/asn1/uAlgorithmIdentifier.h"
#include "chip_reading/secinfo/uSecurityInfo.h"

namespace sorvane {

class TPaceDomainParameterInfo : public TSecurityInfo {
public:
    // Keeps the values only when checkForID accepts aOid.
    TPaceDomainParameterInfo(std::string aOid, TAlgorithmIdentifier aParameter, TBigInteger aParamID);

    // id-PACE-DH-GM, -ECDH-GM, -DH-IM, -ECDH-IM, -ECDH-CAM.
    static bool checkForID(const std::string& oid);
    std::string getObjectIdentifier() const override { return oid; }

    std::string oid;
    TAlgorithmIdentifier domainParameters;
    TBigInteger parameterID;  // 0 when absent
};

}  // namespace sorvane
