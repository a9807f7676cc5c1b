/*
 * Holds a terminal-authentication info and accepts only the single terminal-authentication
 * identifier.
 */
#include "chip_reading/secinfo/TerminalAuthenticationInfo.h"

#include <utility>

namespace sorvane {

TTerminalAuthenticationInfo::TTerminalAuthenticationInfo(std::string aOID, int32_t aVersion,
                                                         std::vector<uint8_t> aCVCA)
    : oid(std::move(aOID)), version(aVersion), efCVCABytes(std::move(aCVCA))
{
}

bool TTerminalAuthenticationInfo::checkForID(const std::string& oid)
{
    return oid == kTerminalAuthenticationOid;
}

}  // namespace sorvane
