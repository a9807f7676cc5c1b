/*
 * Checks an active-authentication info's signature algorithm identifier against a fixed table of
 * six plain ECDSA identifiers, each paired with a digest name. getAlgo and getDigest both go
 * through findPlain, so any identifier outside the table gives "?" from both, including an empty
 * one.
 */
#include "chip_reading/secinfo/ActiveAuthenticationInfo.h"

#include <array>
#include <utility>

namespace sorvane {

namespace {

// BSI TR-03111 plain ECDSA signatures (ecdsa-plain-signatures 0.4.0.127.0.7.1.1.4.1).
struct TEcdsaPlain {
    const char* oid;
    const char* digest;
};
constexpr std::array<TEcdsaPlain, 6> kEcdsaPlain{{
    {"0.4.0.127.0.7.1.1.4.1.1", "SHA1"},
    {"0.4.0.127.0.7.1.1.4.1.2", "SHA224"},
    {"0.4.0.127.0.7.1.1.4.1.3", "SHA256"},
    {"0.4.0.127.0.7.1.1.4.1.4", "SHA384"},
    {"0.4.0.127.0.7.1.1.4.1.5", "SHA512"},
    {"0.4.0.127.0.7.1.1.4.1.6", "RIPEMD160"},
}};

// The text must match exactly and the first matching row wins. nullptr on a miss is what the
// getters turn into "?".
const TEcdsaPlain* findPlain(const std::string& oid)
{
    for (const auto& row : kEcdsaPlain)
        if (oid == row.oid) return &row;
    return nullptr;
}

}  // namespace

TActiveAuthenticationInfo::TActiveAuthenticationInfo(std::string aOID, int32_t aVer, std::string aAlgo)
    : OID(std::move(aOID)), Version(aVer), SignatureAlgorithm(std::move(aAlgo))
{
}

bool TActiveAuthenticationInfo::checkForID(const std::string& oid)
{
    return oid == kActiveAuthenticationOid;
}

std::string TActiveAuthenticationInfo::getAlgo() const
{
    return findPlain(SignatureAlgorithm) ? "ECDSA" : "?";
}

std::string TActiveAuthenticationInfo::getDigest() const
{
    const TEcdsaPlain* row = findPlain(SignatureAlgorithm);
    return row ? row->digest : "?";
}

}  // namespace sorvane
