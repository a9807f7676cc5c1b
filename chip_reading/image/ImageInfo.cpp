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

namespace {

thread_local std::optional<TImageDecodeDeadline::TTimePoint> tDecodeDeadline;

}  // namespace

TImageDecodeDeadline::TImageDecodeDeadline(std::optional<TTimePoint> deadline) : fOuter(tDecodeDeadline)
{
    tDecodeDeadline = deadline;
}

TImageDecodeDeadline::~TImageDecodeDeadline()
{
    tDecodeDeadline = fOuter;
}

bool TImageDecodeDeadline::passed()
{
    return tDecodeDeadline && std::chrono::steady_clock::now() >= *tDecodeDeadline;
}

const TDecodedImage& TImageInfo::decoded() const
{
    const std::span<const uint8_t> stream = imageStream();
    if (fDecoded && fDecoded->data == stream.data() && fDecoded->size == stream.size() &&
        fDecoded->mimetype == mimetype)
        return fDecoded->image;
    fDecoded.reset();
    DecodedCopy copy{stream.data(), stream.size(), mimetype, {}};
    if (mimetype != kMimeJpeg && mimetype != kMimeJpeg2000) {
        copy.image.error = "not a decoded image type";
    } else if (TImageDecodeDeadline::passed()) {
        copy.image.result = TImageDecodeResult::skipped;
        copy.image.error = "not decoded: the read's time limit has passed";
    } else {
        copy.image = mimetype == kMimeJpeg ? decodeJpeg(stream) : decodeJpeg2000(stream);
    }
    fDecoded = std::move(copy);
    return fDecoded->image;
}

const TDecodedImage* TImageInfo::decodedPixels() const
{
    const TDecodedImage& img = decoded();
    if (img.result == TImageDecodeResult::failed || img.result == TImageDecodeResult::skipped) return nullptr;
    return &img;
}

TImageDecodeState TImageInfo::decodeState() const
try {
    if (mimetype != kMimeJpeg && mimetype != kMimeJpeg2000) return TImageDecodeState::notDecoded;
    switch (decoded().result) {
        case TImageDecodeResult::ok:
            return TImageDecodeState::decoded;
        case TImageDecodeResult::damaged:
            return TImageDecodeState::damaged;
        case TImageDecodeResult::skipped:
            return TImageDecodeState::notDecoded;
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
        const TDecodedImage* img = decodedPixels();
        return img ? std::make_unique<TBitmap>(img->bitmap) : std::make_unique<TBitmap>();
    }
    if (mimetype == kMimeJpeg2000) {
        const TDecodedImage* img = decodedPixels();
        return img ? std::make_unique<TBitmap>(img->bitmap) : nullptr;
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
        const TDecodedImage* img = decodedPixels();
        if (!img) return nullptr;
        auto jpeg = std::make_unique<TJPEGImage>();
        jpeg->data.assign(stream.begin(), stream.end());
        jpeg->width = img->bitmap.width;
        jpeg->height = img->bitmap.height;
        return jpeg;
    }
    if (mimetype == kMimeJpeg2000) {
        const TDecodedImage* img = decodedPixels();
        if (!img || img->bitmap.empty()) return nullptr;
        auto jpeg = std::make_unique<TJPEGImage>();
        jpeg->data = encodeJpeg(img->bitmap);
        if (jpeg->data.empty()) return nullptr;
        jpeg->width = img->bitmap.width;
        jpeg->height = img->bitmap.height;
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
