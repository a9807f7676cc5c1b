// EU driving licence DG13 (outer tag 0x6F): the active-authentication public
// key, a DER SubjectPublicKeyInfo as in ICAO DG15.
#pragma once

#include <memory>
#include <string_view>

#include "chip_reading/asn1/uBrelmPubKey.h"
#include "chip_reading/lds/Datagroup.h"

namespace sorvane {

class TEUDLDG13File : public TDataGroup {
public:
    static std::unique_ptr<TEUDLDG13File> Create(TTLVByteArray data);
    TEUDLDG13File(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TEUDLDG13File"; }

    // Never null once created: a file without a readable key holds an empty one.
    std::unique_ptr<TPublicKey> fPubKey;

protected:
    void afterCreate() override;
    void readContents(TTLVStream& tlvStream) override;
};

}  // namespace sorvane
