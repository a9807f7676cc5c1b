#include "chip_reading/image/ImageInfo.h"

#include <algorithm>
#include <new>
#include <utility>

#include "chip_reading/image/ISO781611.h"
#include "picture_sandbox/picture_process.h"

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

using TClock = std::chrono::steady_clock;

thread_local std::optional<TImageDecodeDeadline::TTimePoint> tDecodeDeadline;
// Outside a read, each picture may have as many pixels as a picture may.
thread_local uint64_t tPixelsLeft = kMaxImagePixels;
// Outside a read, each picture may take its own time (kPictureWallClockMs).
thread_local TClock::duration tPictureTimeLeft = TClock::duration::max();
thread_local TImagePictureGroup* tPictureGroup = nullptr;
thread_local TImageDecodeDeadline* tReadScope = nullptr;
thread_local TPictureDecoder tDecoder = nullptr;
thread_local TPictureClock tClock = nullptr;

TClock::time_point now()
{
    return tClock ? tClock() : TClock::now();
}

TDecodedImage notDecoded(TImageDecodeResult why, std::string reason)
{
    TDecodedImage image;
    image.result = why;
    image.error = std::move(reason);
    return image;
}

}  // namespace

void setPictureDecoder(TPictureDecoder decoder, TPictureClock clock)
{
    tDecoder = decoder;
    tClock = clock;
}

TImageDecodeDeadline::TImageDecodeDeadline(std::optional<TTimePoint> deadline)
    : fOuter(tDecodeDeadline),
      fOuterPixels(tPixelsLeft),
      fOuterTime(tPictureTimeLeft),
      fOuterScope(tReadScope)
{
    tDecodeDeadline = deadline;
    tPixelsLeft = kMaxPixelsPerRead;
    tPictureTimeLeft = std::chrono::milliseconds(kPictureReadTimeMs);
    tReadScope = this;
}

TImageDecodeDeadline::~TImageDecodeDeadline()
{
    tDecodeDeadline = fOuter;
    tPixelsLeft = fOuterPixels;
    tPictureTimeLeft = fOuterTime;
    tReadScope = fOuterScope;
}

std::vector<TPictureFault> TImageDecodeDeadline::takeFaults()
{
    if (!tReadScope) return {};
    return std::exchange(tReadScope->fFaults, {});
}

TImagePictureGroup::TImagePictureGroup()
    : fOuter(tPictureGroup), fDeadline(now() + std::chrono::milliseconds(kPictureGroupTimeMs))
{
    tPictureGroup = this;
}

TImagePictureGroup::~TImagePictureGroup()
{
    tPictureGroup = fOuter;
}

bool TImageDecodeDeadline::passed()
{
    return tDecodeDeadline && now() >= *tDecodeDeadline;
}

const TDecodedImage& TImageInfo::decoded() const
{
    const std::span<const uint8_t> stream = imageStream();
    if (fDecoded && fDecoded->data == stream.data() && fDecoded->size == stream.size() &&
        fDecoded->mimetype == mimetype)
        return fDecoded->image;
    fDecoded.reset();
    DecodedCopy copy{stream.data(), stream.size(), mimetype, {}, {}};
    if (mimetype != kMimeJpeg && mimetype != kMimeJpeg2000) {
        copy.image.error = "not a decoded image type";
    } else if (TImageDecodeDeadline::passed()) {
        copy.image.result = TImageDecodeResult::skipped;
        copy.image.error = "not decoded: the read's time limit has passed";
    } else if (tPictureGroup && tPictureGroup->fLeft <= 0) {
        copy.image =
            notDecoded(TImageDecodeResult::overBudget, "over the " + std::to_string(kMaxPicturesPerGroup) +
                                                           " pictures a data group may decode");
    } else if (tPictureGroup && now() >= tPictureGroup->fDeadline) {
        copy.image =
            notDecoded(TImageDecodeResult::overBudget, "past the " + std::to_string(kPictureGroupTimeMs) +
                                                           " ms a data group may spend decoding");
    } else if (tPictureTimeLeft <= TClock::duration::zero()) {
        copy.image =
            notDecoded(TImageDecodeResult::overBudget, "past the " + std::to_string(kPictureReadTimeMs) +
                                                           " ms a read may spend decoding pictures");
    } else if (tPixelsLeft == 0) {
        copy.image =
            notDecoded(TImageDecodeResult::overBudget,
                       "over the " + std::to_string(kMaxPixelsPerRead) + " pixels a read may decode");
    } else {
        // The smallest of the picture's own limit, the read's time limit and
        // picture time, and the data group's time.
        const TClock::time_point start = now();
        TClock::time_point deadline = start + std::chrono::milliseconds(kPictureWallClockMs);
        if (tPictureTimeLeft < deadline - start) deadline = start + tPictureTimeLeft;
        if (tDecodeDeadline) deadline = std::min(deadline, *tDecodeDeadline);
        if (tPictureGroup) {
            deadline = std::min(deadline, tPictureGroup->fDeadline);
            --tPictureGroup->fLeft;
        }
        copy.image = (tDecoder ? tDecoder : decodeInPictureHelper)(
            mimetype == kMimeJpeg ? TPictureKind::jpeg : TPictureKind::jpeg2000, stream, deadline,
            tPixelsLeft);
        if (tPictureTimeLeft != TClock::duration::max()) tPictureTimeLeft -= now() - start;
        const TBitmap& bitmap = copy.image.bitmap;
        tPixelsLeft -= std::min<uint64_t>(tPixelsLeft, uint64_t{bitmap.width} * bitmap.height);
        if (!bitmap.empty()) copy.jpeg = encodeJpeg(bitmap);
    }
    fDecoded = std::move(copy);
    return fDecoded->image;
}

std::string TImageInfo::decodeReason() const
{
    if (mimetype != kMimeJpeg && mimetype != kMimeJpeg2000) return {};
    const TDecodedImage& image = decoded();
    return image.result == TImageDecodeResult::ok ? std::string() : image.error;
}

std::optional<TImageDecodeResult> TImageInfo::decodeResult() const
{
    if (mimetype != kMimeJpeg && mimetype != kMimeJpeg2000) return std::nullopt;
    return decoded().result;
}

const TDecodedImage* TImageInfo::decodedPixels() const
{
    const TDecodedImage& img = decoded();
    return img.result == TImageDecodeResult::ok || img.result == TImageDecodeResult::damaged ? &img : nullptr;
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
        case TImageDecodeResult::overBudget:
            return TImageDecodeState::notDecoded;
        case TImageDecodeResult::failed:
        case TImageDecodeResult::stopped:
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
    if (mimetype != kMimeJpeg && mimetype != kMimeJpeg2000) return nullptr;
    const TDecodedImage* img = decodedPixels();
    if (!img || fDecoded->jpeg.empty()) return nullptr;
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->data = fDecoded->jpeg;
    jpeg->width = img->bitmap.width;
    jpeg->height = img->bitmap.height;
    return jpeg;
} catch (const std::bad_alloc&) {
    return nullptr;
}

void addImageDecodeFault(TTagLDSFile& file, const TImageInfo& image, std::string_view kind, int32_t index,
                         int32_t typeNumber)
{
    const std::string prefix(kind);
    std::string format;
    int32_t p2 = 0;
    switch (image.decodeState()) {
        case TImageDecodeState::decoded:
            return;
        case TImageDecodeState::damaged:
            format = prefix + " %d is damaged";
            break;
        case TImageDecodeState::undecodable:
            format = image.decodeResult() == TImageDecodeResult::stopped
                         ? prefix + " %d does not decode: the picture decoder " + image.decodeReason()
                         : prefix + " %d does not decode";
            break;
        case TImageDecodeState::notDecoded:
            if (image.decodeResult() == TImageDecodeResult::overBudget) {
                format = prefix + " %d is not decoded: " + image.decodeReason();
            } else {
                format = prefix + " %d of type %d is not decoded";
                p2 = typeNumber;
            }
            break;
    }
    file.addError(lfeReadError, format, index, p2);
    if (tReadScope) tReadScope->fFaults.push_back({fillNumbers(format, index, p2), index});
}

}  // namespace sorvane
