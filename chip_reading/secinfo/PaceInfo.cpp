/*
 * Works out what a PACE info's protocol identifier and parameter id imply, and builds a mapping
 * key on those parameters. Protocol data comes from one table keyed by the identifier's suffix
 * below the PACE arc. Each to* lookup goes through findProtocol and answers an empty or zero
 * default on a miss. The parameter id goes through a second table to a spec, which is a MODP group
 * index for DH or a curve NID for ECDH. createMappingKey chooses the generator by the protocol's
 * agreement and passes it that spec.
 */
#include "chip_reading/secinfo/PaceInfo.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <array>
#include <string_view>
#include <utility>

namespace sorvane {

namespace {

constexpr std::string_view kPaceArc = "0.4.0.127.0.7.2.2.4.";

struct TPaceProtocol {
    std::string_view suffix;  // below kPaceArc
    std::string_view name;    // names as this system has always shown them
    TPaceMappingType mapping;
    std::string_view agreement;
    std::string_view cipher;
    std::string_view digest;
    int32_t keyLength;
};

constexpr std::array<TPaceProtocol, 19> kProtocols{{
    {"1.1", "id-PACE-DH-GM-3DES-CBC-CBC", pmGM, "DH", "DESede", "SHA-1", 128},
    {"1.2", "id-PACE-DH-GM-AES-CBC-CMAC-128", pmGM, "DH", "AES", "SHA-1", 128},
    {"1.3", "id-PACE-DH-GM-AES-CBC-CMAC-192", pmGM, "DH", "AES", "SHA-256", 192},
    {"1.4", "id-PACE-DH-GM-AES-CBC-CMAC-256", pmGM, "DH", "AES", "SHA-256", 256},
    {"2.1", "id-PACE-ECDH-GM-3DES-CBC-CBC", pmGM, "ECDH", "DESede", "SHA-1", 128},
    {"2.2", "id-PACE-ECDH-GM-AES-CBC-CMAC-128", pmGM, "ECDH", "AES", "SHA-1", 128},
    {"2.3", "id-PACE-ECDH-GM-AES-CBC-CMAC-192", pmGM, "ECDH", "AES", "SHA-256", 192},
    {"2.4", "id-PACE-ECDH-GM-AES-CBC-CMAC-256", pmGM, "ECDH", "AES", "SHA-256", 256},
    {"3.1", "id-PACE-DH-IM-3DES-CBC-CBC", pmIM, "DH", "DESede", "SHA-1", 128},
    {"3.2", "id-PACE-DH-IM-AES-CBC-CMAC-128", pmIM, "DH", "AES", "SHA-1", 128},
    {"3.3", "id-PACE-DH-IM-AES-CBC-CMAC-192", pmIM, "DH", "AES", "SHA-256", 192},
    {"3.4", "id-PACE_DH-IM-AES-CBC-CMAC-256", pmIM, "DH", "AES", "SHA-256", 256},
    {"4.1", "id-PACE-ECDH-IM_3DES-CBC-CBC", pmIM, "ECDH", "DESede", "SHA-1", 128},
    {"4.2", "id-PACE-ECDH-IM-AES-CBC-CMAC-128", pmIM, "ECDH", "AES", "SHA-1", 128},
    {"4.3", "id-PACE-ECDH-IM-AES-CBC-CMAC-192", pmIM, "ECDH", "AES", "SHA-256", 192},
    {"4.4", "id-PACE-ECDH-IM-AES-CBC-CMAC-256", pmIM, "ECDH", "AES", "SHA-256", 256},
    {"6.2", "id-PACE-ECDH-CAM-AES-CBC-CMAC-128", pmCAM, "ECDH", "AES", "SHA-1", 128},
    {"6.3", "id-PACE-ECDH-CAM-AES-CBC-CMAC-192", pmCAM, "ECDH", "AES", "SHA-256", 192},
    {"6.4", "id-PACE-ECDH-CAM-AES-CBC-CMAC-256", pmCAM, "ECDH", "AES", "SHA-256", 256},
}};

const TPaceProtocol* findProtocol(std::string_view oid)
{
    // Identifiers no longer than the arc, or with another prefix, are refused before the scan.
    // Example: "0.4.0.127.0.7.2.2.4.2.2" leaves suffix "2.2", the ECDH generic-mapping AES row
    // with SHA-1 and key length 128. A domain-parameter identifier such as "0.4.0.127.0.7.2.2.4.2"
    // leaves a one-number suffix that no row has.
    if (oid.size() <= kPaceArc.size() || oid.substr(0, kPaceArc.size()) != kPaceArc) return nullptr;
    const std::string_view suffix = oid.substr(kPaceArc.size());
    for (const auto& row : kProtocols)
        if (row.suffix == suffix) return &row;
    return nullptr;
}

// Standardized domain parameters (ICAO Doc 9303-11 §9.5.1): the MODP groups
// of RFC 5114 by index, the curves by OpenSSL NID.
struct TPaceParameter {
    int32_t id;
    int32_t spec;
    std::string_view name;
};

// spec indexes kModpGroups in the first three rows and is a curve NID in the rest.
constexpr std::array<TPaceParameter, 14> kParameters{{
    {0, 0, "1024-bit MODP Group with 160-bit Prime Order Subgroup"},
    {1, 1, "2048-bit MODP Group with 224-bit Prime Order Subgroup"},
    {2, 2, "2048-bit MODP Group with 256-bit Prime Order Subgroup"},
    {8, 409, "prime192v1"},
    {9, 923, "brainpoolP192r1"},
    {10, 713, "secp224r1"},
    {11, 925, "brainpoolP224r1"},
    {12, 415, "prime256v1"},
    {13, 927, "brainpoolP256r1"},
    {14, 929, "brainpoolP320r1"},
    {15, 715, "secp384r1"},
    {16, 931, "brainpoolP384r1"},
    {17, 933, "brainpoolP512r1"},
    {18, 716, "secp521r1"},
}};

const TPaceParameter* findParameter(const TBigInteger& paramId)
{
    // An id of more than eight bytes cannot be in the table and counts as unknown. A negative id
    // fits in 64 bits but matches no row.
    const std::optional<int64_t> id = paramId.toInt64();
    if (!id) return nullptr;
    for (const auto& row : kParameters)
        if (row.id == *id) return &row;
    return nullptr;
}

// The RFC 5114 groups as OpenSSL names them, by index.
constexpr std::array<const char*, 3> kModpGroups{"dh_1024_160", "dh_2048_224", "dh_2048_256"};

TEvpPKeyPtr generateDh(int32_t spec)
{
    // Only specs 0 to 2 index kModpGroups. A curve NID or the -1 of an unknown id ends here with
    // no key. Example: paramID 13 under a DH protocol gives spec 927 and is refused.
    if (spec < 0 || spec >= static_cast<int32_t>(kModpGroups.size())) return nullptr;
    // X9.42 DH: the RFC 5114 groups carry their subgroup order q.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_from_name(nullptr, "DHX", nullptr), &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0) return nullptr;
    // A buffer size of 0 makes OpenSSL measure the group name itself.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME,
                                         const_cast<char*>(kModpGroups[static_cast<std::size_t>(spec)]), 0),
        OSSL_PARAM_construct_end()};
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_CTX_set_params(ctx.get(), params) <= 0 || EVP_PKEY_generate(ctx.get(), &key) <= 0)
        return nullptr;
    return TEvpPKeyPtr(key);
}

TEvpPKeyPtr generateEc(int32_t nid)
{
    // The nid > 0 test turns both -1 and MODP index 0 into no key. OBJ_nid2sn gives null for a NID
    // it does not know.
    const char* curve = nid > 0 ? OBJ_nid2sn(nid) : nullptr;
    if (!curve) return nullptr;
    return TEvpPKeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve));
}

}  // namespace

std::string mappingTypeText(TPaceMappingType mapping)
{
    // The default covers pmUnknown and any value cast into the enum that names no member.
    switch (mapping) {
        case pmGM:
            return "GM";
        case pmIM:
            return "IM";
        case pmCAM:
            return "CAM";
        default:
            return "Unknown";
    }
}

TPaceInfo::TPaceInfo(std::string oid, int32_t ver, TBigInteger par)
    : protOID(std::move(oid)), version(ver), paramID(std::move(par))
{
}

bool TPaceInfo::checkForID(const std::string& oid)
{
    return findProtocol(oid) != nullptr;
}

TPaceMappingType TPaceInfo::toMappingType(const std::string& oid)
{
    const TPaceProtocol* row = findProtocol(oid);
    return row ? row->mapping : pmUnknown;
}

std::string TPaceInfo::toKeyAgreementAlgo(const std::string& oid)
{
    const TPaceProtocol* row = findProtocol(oid);
    return row ? std::string(row->agreement) : std::string();
}

std::string TPaceInfo::toCipherAlgo(const std::string& oid)
{
    const TPaceProtocol* row = findProtocol(oid);
    return row ? std::string(row->cipher) : std::string();
}

std::string TPaceInfo::toDigestAlgo(const std::string& oid)
{
    const TPaceProtocol* row = findProtocol(oid);
    return row ? std::string(row->digest) : std::string();
}

int32_t TPaceInfo::toKeyLength(const std::string& oid)
{
    const TPaceProtocol* row = findProtocol(oid);
    return row ? row->keyLength : 0;
}

std::string TPaceInfo::toProtocolOIDString(const std::string& oid)
{
    const TPaceProtocol* row = findProtocol(oid);
    // Unlike the other lookups, a miss returns the identifier itself rather than an empty string.
    return row ? std::string(row->name) : oid;
}

int32_t TPaceInfo::toParamSpec(const TBigInteger& paramId)
{
    const TPaceParameter* row = findParameter(paramId);
    return row ? row->spec : -1;
}

std::string TPaceInfo::toParamSpecName(const TBigInteger& paramId)
{
    const TPaceParameter* row = findParameter(paramId);
    return row ? std::string(row->name) : std::string();
}

TEvpPKeyPtr TPaceInfo::createMappingKey() const
{
    // The agreement comes from the protocol identifier and the spec from the parameter id, so both
    // must be known. Example: an ECDH protocol with paramID 13 calls generateEc(927). With paramID
    // 0 it calls generateEc(0) and gets no key.
    const std::string agreement = getKeyAgreementAlgo();
    TEvpPKeyPtr key;
    if (agreement == "DH")
        key = generateDh(getParamSpec());
    else if (agreement == "ECDH")
        key = generateEc(getParamSpec());
    // A refused parameter set leaves OpenSSL errors that are not the caller's.
    if (!key) ERR_clear_error();
    return key;
}

}  // namespace sorvane
