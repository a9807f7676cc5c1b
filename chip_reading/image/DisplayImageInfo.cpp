/*
 * Maps displayed-image types to display tags, MIME types and titles. It builds TDisplayImageInfo
 * either by reading one display data object from a stream or from given values through fromInfoD.
 * Type 0 is the portrait (5F40) and type 1 the signature (5F43). The MIME type follows the type
 * and is replaced by JPEG 2000 when the bytes carry its signature. getRecordLength recomputes the
 * encoded size from imagetype and imageLen.
 */
#include "chip_reading/image/DisplayImageInfo.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "chip_reading/asn1/Asn1Utils.h"
#include "chip_reading/lds/uTagLDSFile.h"
#include "chip_reading/tlv/chip_data_error.h"

namespace sorvane {

namespace {

// Enough bytes to hold the JP2 signature box.
constexpr std::size_t kMinJpeg2000Sniff = 9;

}  // namespace

int32_t displayTagForType(int32_t aType)
{
    switch (aType) {
        case 0:
            return kDisplayTagPortrait;
        case 1:
            return kDisplayTagSignature;
        default:
            // Types 2 and up, and negative types, have no display tag, so getRecordLength counts
            // no tag bytes for them.
            return 0;
    }
}

std::string_view displayMimeForType(int32_t aType)
{
    switch (aType) {
        case 0:
        case 1:
            return kMimeJpeg;
        case 2:
            return "x-wsq";
        default:
            return {};
    }
}

TDisplayImageInfo::TDisplayImageInfo(TTLVStream& tlvStream)
{
    const int32_t tag = tlvStream.readTag();
    if (tag != kDisplayTagPortrait && tag != kDisplayTagSignature)
        throw EChipDataError("Unsupported / Unexpedted Display tag : " + std::to_string(tag));
    // Only the two accepted tags get this far, so the type is always 0 or 1.
    const int32_t type = tag == kDisplayTagPortrait ? 0 : 1;
    Setimagetype(type);
    mimetype = displayMimeForType(type);
    // imageLen keeps the declared length, while imageBytes holds what readValue returns;
    // getRecordLength uses imageLen.
    imageLen = static_cast<uint32_t>(readLDSLength(tlvStream));
    imageBytes = tlvStream.readValue();
    // The size test stops hasJpeg2000Signature from looking at fewer than nine bytes; shorter data
    // keeps image/jpeg.
    if (imageBytes.size() >= kMinJpeg2000Sniff && hasJpeg2000Signature(imageBytes)) mimetype = kMimeJpeg2000;
}

void TDisplayImageInfo::Setimagetype(int32_t aType)
{
    imagetype = aType;
    switch (aType) {
        case 0:
            title = "feat_img_portrait";
            break;
        case 1:
            title = "feat_img_signature";
            break;
        case 2:
            title = "feat_img_finger";
            break;
        case 3:
            title = "feat_img_iris";
            break;
        // Other types keep the title they already had.
        default:
            break;
    }
}

int32_t TDisplayImageInfo::getRecordLength() const
{
    const int32_t tag = displayTagForType(imagetype);
    // Worked example with BER sizes: type 0 with imageLen 1000 gives 2 tag bytes for 5F40, 3
    // length bytes (82 03 E8) and 1000 value bytes, 1005 in all.
    const int64_t size = (tag ? asn1TagSize(static_cast<uint32_t>(tag)) : 0) + asn1LengthSize(imageLen) +
                         static_cast<int64_t>(imageLen);
    // The sum is taken in 64 bits and capped at INT32_MAX, so a huge imageLen cannot wrap to a
    // negative length.
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

std::unique_ptr<TDisplayImageInfo> TDisplayImageInfo::fromInfoD(int32_t aType, std::string aMime,
                                                                uint32_t aWidth, uint32_t aHeight,
                                                                TTLVByteArray data, std::string aTitle)
{
    auto info = std::make_unique<TDisplayImageInfo>();
    info->Setimagetype(aType);
    info->mimetype = std::move(aMime);
    info->width = aWidth;
    info->height = aHeight;
    info->imageBytes = std::move(data);
    // Here imageLen is the size of the bytes given, not a declared length.
    info->imageLen = static_cast<uint32_t>(info->imageBytes.size());
    // Set after Setimagetype, so it replaces the title the type chose.
    info->title = std::move(aTitle);
    return info;
}

}  // namespace sorvane
