/*
 * Holds explicit PACE domain parameters under one of five identifiers. The constructor checks that
 * identifier itself before keeping anything.
 */
#include "chip_reading/secinfo/PaceDomainParameterInfo.h"

#include <utility>

namespace sorvane {

TPaceDomainParameterInfo::TPaceDomainParameterInfo(std::string aOid, TAlgorithmIdentifier aParameter,
                                                   TBigInteger aParamID)
{
    // When the identifier is refused, every field keeps its default: empty oid, default parameters
    // and parameter id 0.
    if (!checkForID(aOid)) return;
    oid = std::move(aOid);
    domainParameters = std::move(aParameter);
    parameterID = std::move(aParamID);
}

bool TPaceDomainParameterInfo::checkForID(const std::string& oid)
{
    // id-PACE-DH-GM (.4.1), -ECDH-GM (.4.2), -DH-IM (.4.3), -ECDH-IM (.4.4), -ECDH-CAM (.4.6).
    return oid == "0.4.0.127.0.7.2.2.4.1" || oid == "0.4.0.127.0.7.2.2.4.2" ||
           oid == "0.4.0.127.0.7.2.2.4.3" || oid == "0.4.0.127.0.7.2.2.4.4" || oid == "0.4.0.127.0.7.2.2.4.6";
}

}  // namespace sorvane
