// An image taken from a chip (face, displayed portrait, signature): its
// bytes with type, MIME type, size and title, and its conversion to a bitmap
// or to a JPEG picture. JPEG and JPEG 2000 are decoded, each in a helper
// process of its own under hard limits (picture_process.h), and within the
// budgets below; WSQ and anything else is kept as bytes only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chip_reading/image/image_codecs.h"
#include "chip_reading/lds/uTagLDSFile.h"
#include "chip_reading/tlv/uTLVStream.h"
#include "picture_sandbox/picture_protocol.h"

namespace sorvane {

// A data group decodes at most this many of its pictures (real documents
// carry one face, or a few), and spends at most kPictureGroupTimeMs on
// them; the others are kept as bytes, with a note that says so.
inline constexpr int kMaxPicturesPerGroup = 4;
inline constexpr int kPictureGroupTimeMs = 3000;
// A read decodes at most this many pixels over all its pictures (four of
// the largest a picture may have); a picture over what is left is kept as
// bytes, with a note.
inline constexpr uint64_t kMaxPixelsPerRead = 4 * kMaxImagePixels;
// A read spends at most this long decoding all its pictures (two data
// groups' worth), however many groups it reads; a picture started later is
// kept as bytes, with a note, and one running then is stopped.
inline constexpr int kPictureReadTimeMs = 6000;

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
    // "image/jpeg" and "image/jp2": the decoded bitmap as a baseline JPEG
    // that the library encoded itself when it decoded the picture (so that
    // no one decodes the chip's bytes again, and nothing is encoded after
    // the read); none when the image does not decode and for any other MIME
    // type. Never raises.
    std::unique_ptr<TJPEGImage> asJpeg() const;

    // Decodes the image and tells how that went.
    TImageDecodeState decodeState() const;
    // Why the image did not decode, as the decode said; empty when it did.
    std::string decodeReason() const;
    // How the decode went; none for a kind that is never decoded.
    std::optional<TImageDecodeResult> decodeResult() const;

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
        std::vector<uint8_t> jpeg;  // the library's own encoding of the pixels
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

// A picture's fault as the read reports it: the text with the picture's
// index filled in ("Face image 0 does not decode: the picture decoder
// crashed (signal 4, Illegal instruction)"), and the index.
struct TPictureFault {
    std::string text;
    int32_t index = 0;
};

// While one lives, the images that TImageInfo decodes on this thread are
// decoded only until its deadline (a decode running then is stopped); after
// it they are not decoded at all, and stay so when asked again later. It
// also holds the read's pixel budget (kMaxPixelsPerRead) and its picture
// time (kPictureReadTimeMs, the time its decodes took together). A chip read holds
// one for its session time limit, so a hostile picture cannot keep a read
// past that limit, nor start its decode once the read is over. Scopes nest;
// no deadline (nullopt) lifts an outer one for the scope.
class TImageDecodeDeadline {
public:
    using TTimePoint = std::chrono::steady_clock::time_point;
    explicit TImageDecodeDeadline(std::optional<TTimePoint> deadline);
    ~TImageDecodeDeadline();
    TImageDecodeDeadline(const TImageDecodeDeadline&) = delete;
    TImageDecodeDeadline& operator=(const TImageDecodeDeadline&) = delete;

    // Whether this thread's deadline has passed.
    static bool passed();
    // The picture faults that addImageDecodeFault noted on this thread
    // since the innermost scope began, taken out of it (none outside a
    // scope): the read reports them in its result document.
    static std::vector<TPictureFault> takeFaults();

private:
    friend void addImageDecodeFault(TTagLDSFile& file, const TImageInfo& image, std::string_view kind,
                                    int32_t index, int32_t typeNumber);
    std::optional<TTimePoint> fOuter;
    uint64_t fOuterPixels;
    std::chrono::steady_clock::duration fOuterTime;
    TImageDecodeDeadline* fOuterScope;
    std::vector<TPictureFault> fFaults;
};

// While one lives, the images that TImageInfo decodes on this thread count
// against one data group's budget: kMaxPicturesPerGroup pictures within
// kPictureGroupTimeMs. A data group holds one while it checks its pictures.
class TImagePictureGroup {
public:
    TImagePictureGroup();
    ~TImagePictureGroup();
    TImagePictureGroup(const TImagePictureGroup&) = delete;
    TImagePictureGroup& operator=(const TImagePictureGroup&) = delete;

private:
    friend class TImageInfo;
    TImagePictureGroup* fOuter;
    std::chrono::steady_clock::time_point fDeadline;
    int fLeft = kMaxPicturesPerGroup;
};

// Notes on the data group an image that does not decode cleanly, so the
// file reports it while the rest of its data stays: "<kind> %d does not
// decode" (the decoder refused it), "<kind> %d does not decode: the picture
// decoder <reason>" (it crashed, hit a limit, was stopped or answered
// nonsense), "<kind> %d is damaged" (decoded over corrupt data), "<kind> %d
// is not decoded: <budget>" (over its data group's or the read's budget),
// "<kind> %d of type %d is not decoded" (WSQ and other kinds, or past the
// read's time limit); p1 is the image's index (from 0), p2 0 or typeNumber.
// Nothing for a clean image.
void addImageDecodeFault(TTagLDSFile& file, const TImageInfo& image, std::string_view kind, int32_t index,
                         int32_t typeNumber);

// For tests: what decodes this thread's pictures in place of
// decodeInPictureHelper, and the clock their budgets are kept by in place of
// std::chrono::steady_clock (a test sees the deadline each picture is
// given, at the time it chooses); nullptr puts either back.
using TPictureDecoder = TDecodedImage (*)(TPictureKind kind, std::span<const uint8_t> data,
                                          std::chrono::steady_clock::time_point deadline, uint64_t maxPixels);
using TPictureClock = std::chrono::steady_clock::time_point (*)();
void setPictureDecoder(TPictureDecoder decoder, TPictureClock clock);

}  // namespace sorvane
