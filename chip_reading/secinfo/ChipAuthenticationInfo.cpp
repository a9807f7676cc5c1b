/*
 * Holds a chip-authentication info's identifier, version and key id, and recognises the eight
 * accepted protocol identifiers by exact text comparison.
 */
#include "chip_reading/secinfo/ChipAuthenticationInfo.h"

#include <array>
#include <string_view>
#include <utility>

namespace sorvane {

TChipAuthenticationInfo::TChipAuthenticationInfo(std::string aOID, int32_t aVer, TBigInteger aKey)
    : oid(std::move(aOID)), version(aVer), keyid(std::move(aKey))
{
}

bool TChipAuthenticationInfo::checkForID(const std::string& oid)
{
    // id-CA-DH-* (.3.1.x) and id-CA-ECDH-* (.3.2.x), x = 1 to 4.
    static constexpr std::array<std::string_view, 8> kIds{
        "0.4.0.127.0.7.2.2.3.1.1", "0.4.0.127.0.7.2.2.3.1.2", "0.4.0.127.0.7.2.2.3.1.3",
        "0.4.0.127.0.7.2.2.3.1.4", "0.4.0.127.0.7.2.2.3.2.1", "0.4.0.127.0.7.2.2.3.2.2",
        "0.4.0.127.0.7.2.2.3.2.3", "0.4.0.127.0.7.2.2.3.2.4",
    };
    // This is a linear scan of eight entries. An identifier with extra arcs or a trailing dot
    // matches none of them and is refused.
    for (std::string_view id : kIds)
        if (oid == id) return true;
    return false;
}

}  // namespace sorvane
