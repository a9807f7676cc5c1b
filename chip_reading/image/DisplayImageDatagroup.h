// A displayed-image data group: a count and that many displayed images
// (ICAO DG7 under its own tag).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "chip_reading/image/DisplayImageInfo.h"
#include "chip_reading/lds/Datagroup.h"

namespace sorvane {

class TDisplayImageDatagroup : public TDataGroup {
public:
    static std::unique_ptr<TDisplayImageDatagroup> Create(int32_t dgTag, TTLVByteArray data);
    TDisplayImageDatagroup(TLDSCreateKey key, int32_t dgTag, TTLVByteArray data);

    std::string_view className() const override { return "TDisplayImageDatagroup"; }

    std::vector<std::unique_ptr<TDisplayImageInfo>> imageInfos;

protected:
    void afterCreate() override;
    // Raises std::runtime_error for a count that is not 02 01 n and for an
    // image whose display tag is not known. An image that does not decode
    // cleanly is noted with addError; the images stay.
    void readContents(TTLVStream& tlvStream) override;

private:
    void reportImages();
};

}  // namespace sorvane
