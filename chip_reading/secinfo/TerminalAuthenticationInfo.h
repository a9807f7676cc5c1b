// TerminalAuthenticationInfo (BSI TR-03110): terminal authentication is
// supported; the optional third element names EF.CVCA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chip_reading/secinfo/uSecurityInfo.h"

namespace sorvane {

class TTerminalAuthenticationInfo : public TSecurityInfo {
public:
    static constexpr const char* kTerminalAuthenticationOid = "0.4.0.127.0.7.2.2.2";

    TTerminalAuthenticationInfo(std::string aOID, int32_t aVersion, std::vector<uint8_t> aCVCA);

    static bool checkForID(const std::string& oid);
    std::string getObjectIdentifier() const override { return oid; }

    std::string oid;
    int32_t version = 0;
    // The whole encoding (tag and length included) of the element naming
    // EF.CVCA; empty when absent.
    std::vector<uint8_t> efCVCABytes;
};

}  // namespace sorvane
