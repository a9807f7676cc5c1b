#include "chip_reading/image/ImageInfo.h"

#include <algorithm>
#include <new>
#include <utility>

namespace sorvane {

TImageInfo::TImageInfo(int32_t aType, std::string sMime, uint32_t aWidth, uint32_t aHeight,
                       TTLVByteArray aData)
    : imageLen(static_cast<uint32_t>(aData.size())),
      imagetype(aType),
      imageBytes(std::move(aData)),
      width(aWidth),
      height(aHeight),
      mimetype(std::move(sMime))
{
}

void TImageInfo::Setimagetype(int32_t aType)
{
    imagetype = aType;
}

int32_t TImageInfo::getRecordLength() const
{
    return 0;
}

std::span<const uint8_t> TImageInfo::imageStream() const
{
    const std::size_t n = std::min<std::size_t>(imageLen, imageBytes.size());
    return std::span<const uint8_t>(imageBytes.data(), n);
}

TDecodedImage TImageInfo::decode() const
{
    if (mimetype == kMimeJpeg) return decodeJpeg(imageStream());
    if (mimetype == kMimeJpeg2000) return decodeJpeg2000(imageStream());
    TDecodedImage none;
    none.error = "not a decoded image type";
    return none;
}

TImageDecodeState TImageInfo::decodeState() const
try {
    if (mimetype != kMimeJpeg && mimetype != kMimeJpeg2000) return TImageDecodeState::notDecoded;
    switch (decode().result) {
        case TImageDecodeResult::ok:
            return TImageDecodeState::decoded;
        case TImageDecodeResult::damaged:
            return TImageDecodeState::damaged;
        case TImageDecodeResult::failed:
            break;
    }
    return TImageDecodeState::undecodable;
} catch (const std::bad_alloc&) {
    return TImageDecodeState::undecodable;
}

std::unique_ptr<TBitmap> TImageInfo::asBitmap() const
try {
    if (mimetype == kMimeJpeg) {
        // A JPEG that does not decode still gives a bitmap, an empty one.
        TDecodedImage img = decodeJpeg(imageStream());
        if (img.result == TImageDecodeResult::failed) return std::make_unique<TBitmap>();
        return std::make_unique<TBitmap>(std::move(img.bitmap));
    }
    if (mimetype == kMimeJpeg2000) {
        TDecodedImage img = decodeJpeg2000(imageStream());
        if (img.result == TImageDecodeResult::failed) return nullptr;
        return std::make_unique<TBitmap>(std::move(img.bitmap));
    }
    return nullptr;
} catch (const std::bad_alloc&) {
    // Out of memory: no picture, as for one that does not decode.
    return nullptr;
}

std::unique_ptr<TJPEGImage> TImageInfo::asJpeg() const
try {
    if (mimetype == kMimeJpeg) {
        // The picture keeps the chip's bytes: re-encoding would only lose
        // quality.
        const std::span<const uint8_t> stream = imageStream();
        TDecodedImage img = decodeJpeg(stream);
        if (img.result == TImageDecodeResult::failed) return nullptr;
        auto jpeg = std::make_unique<TJPEGImage>();
        jpeg->data.assign(stream.begin(), stream.end());
        jpeg->width = img.bitmap.width;
        jpeg->height = img.bitmap.height;
        return jpeg;
    }
    if (mimetype == kMimeJpeg2000) {
        std::unique_ptr<TBitmap> bmp = asBitmap();
        if (!bmp || bmp->empty()) return nullptr;
        auto jpeg = std::make_unique<TJPEGImage>();
        jpeg->data = encodeJpeg(*bmp);
        if (jpeg->data.empty()) return nullptr;
        jpeg->width = bmp->width;
        jpeg->height = bmp->height;
        return jpeg;
    }
    return nullptr;
} catch (const std::bad_alloc&) {
    return nullptr;
}

void addImageDecodeFault(TTagLDSFile& file, const TImageInfo& image, std::string_view kind, int32_t index,
                         int32_t typeNumber)
{
    const std::string prefix(kind);
    switch (image.decodeState()) {
        case TImageDecodeState::decoded:
            return;
        case TImageDecodeState::damaged:
            file.addError(lfeReadError, prefix + " %d is damaged", index, 0);
            return;
        case TImageDecodeState::undecodable:
            file.addError(lfeReadError, prefix + " %d does not decode", index, 0);
            return;
        case TImageDecodeState::notDecoded:
            file.addError(lfeReadError, prefix + " %d of type %d is not decoded", index, typeNumber);
            return;
    }
}

}  // namespace sorvane
