// EU driving licence DG5 (outer tag 0x67): the holder's signature, an image
// type (ISO/IEC 18013-2 code) and the image bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "chip_reading/image/DisplayImageInfo.h"
#include "chip_reading/lds/Datagroup.h"

namespace sorvane {

class TEUDLDG5File : public TDataGroup {
public:
    static std::unique_ptr<TEUDLDG5File> Create(TTLVByteArray data);
    TEUDLDG5File(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TEUDLDG5File"; }

    // 3 JPEG, 4 JPEG 2000, 63 WSQ.
    int32_t ImageType = 0;
    std::string mimeType;
    TTLVByteArray sigData;
    // The signature as a displayed image; none until decoded.
    std::unique_ptr<TDisplayImageInfo> dispImage;

protected:
    void afterCreate() override;
    void readContents(TTLVStream& tlvStream) override;
};

}  // namespace sorvane
