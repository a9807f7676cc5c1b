// A displayed image (displayed portrait, displayed signature or usual mark),
// as ICAO DG7 holds it and as the EU driving licence's signature (DG5) is
// kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "chip_reading/image/ImageInfo.h"
#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

inline constexpr int32_t kDisplayTagPortrait = 0x5F40;
inline constexpr int32_t kDisplayTagSignature = 0x5F43;

class TDisplayImageInfo : public TImageInfo {
public:
    // An empty image.
    TDisplayImageInfo() = default;
    // Reads one displayed image (display tag, length, value) from the
    // stream. A tag other than 5F40 or 5F43 raises std::runtime_error
    // "Unsupported / Unexpedted Display tag : " + the tag in decimal.
    explicit TDisplayImageInfo(TTLVStream& tlvStream);

    // Sets imagetype and, for the types 0 to 3, the title.
    void Setimagetype(int32_t aType) override;
    // The size of the image's data object: display tag, length and value
    // (a type without a display tag counts no tag bytes).
    int32_t getRecordLength() const override;
    std::string_view className() const override { return "TDisplayImageInfo"; }

    // A new displayed image of the given type, MIME type, size and bytes;
    // the title replaces the one the type gave.
    static std::unique_ptr<TDisplayImageInfo> fromInfoD(int32_t aType, std::string aMime, uint32_t aWidth,
                                                        uint32_t aHeight, TTLVByteArray data,
                                                        std::string aTitle);
};

// The display tag of a displayed-image type (0 portrait, 1 signature); 0 for
// the types that have none.
int32_t displayTagForType(int32_t aType);
// The MIME type of a displayed-image type: 0, 1 "image/jpeg", 2 "x-wsq", else "".
std::string_view displayMimeForType(int32_t aType);

}  // namespace sorvane
