// The picture classes the chip images turn into, and the codecs behind them:
// JPEG through libjpeg(-turbo), JPEG 2000 through OpenJPEG. Image data comes
// from a chip, so every decoder bounds the picture size before it allocates
// and reports a broken stream as a failure, never by ending the process.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// Pictures larger than this (width x height) are refused before any pixel
// buffer is made. A face on a document is about 480 x 640 to 1000 x 1300
// (1.3 megapixels), a signature smaller; 2 megapixels leaves room. The
// decoders' memory and time grow with it: a 4-component JPEG 2000 picture
// this size costs OpenJPEG about 40 MB and half a second, one of 16
// megapixels over 300 MB and seconds.
inline constexpr uint64_t kMaxImagePixels = 2ull * 1024 * 1024;

// An in-memory RGB picture: 3 bytes a pixel, rows top to bottom, no padding.
// An empty bitmap (0 x 0) is what a JPEG that does not decode gives.
struct TBitmap {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    bool empty() const { return width == 0 || height == 0; }
    // The pixel at (x, y) as {r, g, b}; (x, y) must lie inside.
    const uint8_t* pixel(uint32_t x, uint32_t y) const
    {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

// A JPEG picture: its file bytes and its size.
struct TJPEGImage {
    std::vector<uint8_t> data;
    uint32_t width = 0;
    uint32_t height = 0;
};

// How far a stream decoded.
enum class TImageDecodeResult {
    ok,          // decoded cleanly
    damaged,     // decoded, but the decoder stepped over corrupt or missing data
    failed,      // not decoded: broken, unsupported or too large
    skipped,     // not decoded: the read's time limit had passed
    stopped,     // not decoded: the decoder crashed, hit a limit or answered nonsense (error says which)
    overBudget,  // not decoded: over the pictures or pixels a data group or read may decode
};

struct TDecodedImage {
    TImageDecodeResult result = TImageDecodeResult::failed;
    TBitmap bitmap;     // empty unless decoded
    std::string error;  // the decoder's reason when it failed
};

// The error text of a decode that ran out of memory.
inline constexpr std::string_view kOutOfMemoryText = "out of memory";

// The quality a picture is encoded with when it has to be re-encoded.
inline constexpr int kDefaultJpegQuality = 90;

// Decodes a JPEG stream (baseline or progressive; greyscale, YCbCr, RGB,
// CMYK and YCCK) to RGB.
TDecodedImage decodeJpeg(std::span<const uint8_t> data);
// Encodes an RGB bitmap as a baseline JPEG; empty on failure or for an
// empty bitmap.
std::vector<uint8_t> encodeJpeg(const TBitmap& bitmap, int quality = kDefaultJpegQuality);
// Decodes a JPEG 2000 stream, a JP2 file or a bare codestream (chosen by its
// signature), to RGB: greyscale, RGB, sYCC (also subsampled), CMYK, any
// precision and signedness. A header declaring more than the limits above
// fails before anything is decoded.
TDecodedImage decodeJpeg2000(std::span<const uint8_t> data);

// The JP2 signature box (00 00 00 0C 6A 50 20 20 ...) or a JPEG 2000
// codestream's SOC + SIZ markers (FF 4F FF 51) at the start of data.
bool hasJpeg2000Signature(std::span<const uint8_t> data);

}  // namespace sorvane
