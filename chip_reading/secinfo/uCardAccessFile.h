// EF.CardAccess (file 011C, readable without access control): the
// SecurityInfos a chip announces before access control, PACE among them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chip_reading/secinfo/PaceInfo.h"
#include "chip_reading/secinfo/uSecurityInfo.h"

namespace sorvane {

class TCardAccessFile {
public:
    // Keeps the bytes and decodes them: when they hold exactly one top-level
    // element and it is a SET, every child that getInstance knows becomes an
    // info, in file order. Anything else leaves no infos. Never raises for
    // malformed bytes.
    explicit TCardAccessFile(std::vector<uint8_t> data);

    // The PACE infos in file order; the file keeps owning them.
    std::vector<TPaceInfo*> getPaceInfos() const;

    std::vector<std::unique_ptr<TSecurityInfo>> securityinfos;
    std::vector<uint8_t> rawBytes;
};

// Every info of a SecurityInfos SET given as the bytes of one element;
// nothing unless the bytes are exactly one SET. Shared with DG14.
std::vector<std::unique_ptr<TSecurityInfo>> decodeSecurityInfos(std::span<const uint8_t> data);

}  // namespace sorvane
