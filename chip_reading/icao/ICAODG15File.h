// DG15 of ICAO Doc 9303-10 (outer tag 0x6F): the active-authentication public
// key as a SubjectPublicKeyInfo.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "chip_reading/asn1/uBrelmPubKey.h"
#include "chip_reading/lds/Datagroup.h"

namespace sorvane {

class TICAODG15File : public TDataGroup {
public:
    static constexpr int32_t kTag = 0x6F;

    static std::unique_ptr<TICAODG15File> Create(TTLVByteArray data);
    TICAODG15File(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TICAODG15File"; }

    // Over every byte of the value; a value that holds no element gives a
    // key with an empty algorithm and key. Never none: a file whose value
    // could not be read holds such an empty key too.
    std::unique_ptr<TPublicKey> fPubKey;

protected:
    void afterCreate() override;
    void readContents(TTLVStream& tlvStream) override;
};

}  // namespace sorvane
