// An image taken from a chip (face, displayed portrait, signature): its
// bytes with type, MIME type, size and title, and its conversion to a bitmap
// or to a JPEG picture. JPEG and JPEG 2000 are decoded; WSQ and anything
// else is kept as bytes only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "chip_reading/image/image_codecs.h"
#include "chip_reading/lds/uTagLDSFile.h"
#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

inline constexpr std::string_view kMimeJpeg = "image/jpeg";
inline constexpr std::string_view kMimeJpeg2000 = "image/jp2";

// Whether an image's bytes can be shown, as a data group reports it.
enum class TImageDecodeState {
    decoded,      // decodes cleanly
    damaged,      // decodes, but over corrupt or missing data
    undecodable,  // JPEG or JPEG 2000 that does not decode (or is too large)
    notDecoded,   // a kind that is never decoded (WSQ, unknown MIME type)
};

class TImageInfo {
public:
    // Every field empty; imagetype -1.
    TImageInfo() = default;
    // Every field set; imageLen is the size of aData.
    TImageInfo(int32_t aType, std::string sMime, uint32_t aWidth, uint32_t aHeight, TTLVByteArray aData);
    virtual ~TImageInfo() = default;
    TImageInfo(const TImageInfo&) = delete;
    TImageInfo& operator=(const TImageInfo&) = delete;

    virtual void Setimagetype(int32_t aType);
    // The size of the image's encoded data object; 0 for this class.
    virtual int32_t getRecordLength() const;
    virtual std::string_view className() const { return "TImageInfo"; }

    // The image stream: imageBytes limited to imageLen bytes.
    std::span<const uint8_t> imageStream() const;

    // "image/jpeg": a new bitmap (empty when the JPEG does not decode);
    // "image/jp2": a new bitmap, or none when it does not decode; any other
    // MIME type: none. Never raises.
    std::unique_ptr<TBitmap> asBitmap() const;
    // "image/jpeg": the JPEG itself once it decodes (its bytes unchanged);
    // "image/jp2": the decoded bitmap re-encoded as JPEG; none when the image
    // does not decode and for any other MIME type. Never raises.
    std::unique_ptr<TJPEGImage> asJpeg() const;

    // Decodes the image and tells how that went.
    TImageDecodeState decodeState() const;

    uint32_t imageLen = 0;
    int32_t imagetype = -1;
    TTLVByteArray imageBytes;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string mimetype;
    std::string title;

private:
    struct DecodedCopy {
        const uint8_t* data = nullptr;
        std::size_t size = 0;
        std::string mimetype;
        TDecodedImage image;
    };
    // The picture is decoded once: the data group's check, asBitmap and
    // asJpeg share that decode for as long as the image's bytes and MIME
    // type stay the same. One that a read's time limit kept from decoding
    // stays undecoded (see TImageDecodeDeadline).
    const TDecodedImage& decoded() const;
    // The decode when it gave pixels (also a damaged one), else nullptr.
    const TDecodedImage* decodedPixels() const;
    mutable std::optional<DecodedCopy> fDecoded;
};

// While one lives, the images that TImageInfo decodes on this thread are
// decoded only until its deadline; after it they are not decoded at all, and
// stay so when asked again later. A chip read holds one for its session
// time limit, so a hostile picture cannot keep a read past that limit, nor
// start its decode once the read is over. Scopes nest; no deadline (nullopt)
// lifts an outer one for the scope.
class TImageDecodeDeadline {
public:
    using TTimePoint = std::chrono::steady_clock::time_point;
    explicit TImageDecodeDeadline(std::optional<TTimePoint> deadline);
    ~TImageDecodeDeadline();
    TImageDecodeDeadline(const TImageDecodeDeadline&) = delete;
    TImageDecodeDeadline& operator=(const TImageDecodeDeadline&) = delete;

    // Whether this thread's deadline has passed.
    static bool passed();

private:
    std::optional<TTimePoint> fOuter;
};

// Notes on the data group an image that does not decode cleanly, so the
// file reports it while the rest of its data stays: "<kind> %d does not
// decode" (undecodable), "<kind> %d is damaged" (decoded over corrupt data),
// "<kind> %d of type %d is not decoded" (WSQ and other kinds); p1 is the
// image's index (from 0), p2 0 or typeNumber. Nothing for a clean image.
void addImageDecodeFault(TTagLDSFile& file, const TImageInfo& image, std::string_view kind, int32_t index,
                         int32_t typeNumber);

}  // namespace sorvane
