// PACEInfo (ICAO Doc 9303-11 §9.2.1): a PACE protocol the chip supports and
// its standardized domain parameters, with what PACE derives from them:
// mapping, key agreement, cipher, digest, key length, the parameter set
// (an OpenSSL curve NID, or the MODP group index 0 to 2) and a
// fresh mapping key pair on those parameters.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>

#include "chip_reading/secinfo/uSecurityInfo.h"

namespace sorvane {

enum TPaceMappingType : int32_t { pmUnknown = 0, pmGM = 1, pmIM = 2, pmCAM = 3 };

// "Unknown", "GM", "IM" or "CAM".
std::string mappingTypeText(TPaceMappingType mapping);

struct TEvpPKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using TEvpPKeyPtr = std::unique_ptr<EVP_PKEY, TEvpPKeyFree>;

class TPaceInfo : public TSecurityInfo {
public:
    TPaceInfo(std::string oid, int32_t ver, TBigInteger par);

    // The 19 PACE protocol identifiers.
    static bool checkForID(const std::string& oid);
    std::string getObjectIdentifier() const override { return protOID; }
    std::string getProtocolOIDString() const override { return getProtocolString(); }

    const std::string& ProtocolOID() const { return protOID; }
    int32_t ProtoolVersion() const { return version; }
    const TBigInteger& ParameterID() const { return paramID; }

    TPaceMappingType getMapping() const { return toMappingType(protOID); }
    // "DH", "ECDH" or "".
    std::string getKeyAgreementAlgo() const { return toKeyAgreementAlgo(protOID); }
    // "DESede", "AES" or "".
    std::string getCipherAlgo() const { return toCipherAlgo(protOID); }
    // "SHA-1", "SHA-256" or "".
    std::string getDigestAlgo() const { return toDigestAlgo(protOID); }
    // 128, 192, 256 or 0.
    int32_t getKeyLength() const { return toKeyLength(protOID); }
    // The protocol name ("id-PACE-ECDH-GM-AES-CBC-CMAC-128"), or the
    // identifier itself when unknown.
    std::string getProtocolString() const { return toProtocolOIDString(protOID); }
    // The curve NID or MODP group index, -1 when the id is not standardized.
    int32_t getParamSpec() const { return toParamSpec(paramID); }
    // "brainpoolP256r1", "1024-bit MODP Group with 160-bit Prime Order Subgroup", or "".
    std::string getParamSpecName() const { return toParamSpecName(paramID); }
    // A fresh key pair on the standardized parameters; none for parameters
    // that are not standardized or an agreement that is neither DH nor ECDH.
    TEvpPKeyPtr createMappingKey() const;

    static TPaceMappingType toMappingType(const std::string& oid);
    static std::string toKeyAgreementAlgo(const std::string& oid);
    static std::string toCipherAlgo(const std::string& oid);
    static std::string toDigestAlgo(const std::string& oid);
    static int32_t toKeyLength(const std::string& oid);
    static std::string toProtocolOIDString(const std::string& oid);
    static int32_t toParamSpec(const TBigInteger& paramId);
    static std::string toParamSpecName(const TBigInteger& paramId);

    std::string protOID;
    int32_t version = 0;
    TBigInteger paramID;  // 0 when absent
};

}  // namespace sorvane
