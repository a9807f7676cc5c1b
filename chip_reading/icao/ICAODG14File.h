// DG14 of ICAO Doc 9303-10 (outer tag 0x6E): the SecurityInfos for chip and
// active authentication. The EU driving licence's DG14 derives from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "chip_reading/lds/Datagroup.h"
#include "chip_reading/secinfo/uSecurityInfo.h"

namespace sorvane {

class TICAODG14File : public TDataGroup {
public:
    static constexpr int32_t kTag = 0x6E;

    static std::unique_ptr<TICAODG14File> Create(TTLVByteArray data);
    TICAODG14File(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TICAODG14File"; }

    // The infos in file order; none unless the content is exactly one SET.
    const std::vector<std::unique_ptr<TSecurityInfo>>& securityInfos() const { return fsecurityInfos; }

    std::vector<std::unique_ptr<TSecurityInfo>> fsecurityInfos;

protected:
    // For subclasses with their own accepted tags.
    TICAODG14File(TLDSCreateKey key, std::vector<int32_t> acceptedTags, TTLVByteArray data);
    void afterCreate() override;
    void readContents(TTLVStream& tlvStream) override;
};

}  // namespace sorvane
