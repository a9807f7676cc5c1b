// The picture classes the chip images turn into, and the codecs behind them:
// JPEG through libjpeg(-turbo), JPEG 2000 through OpenJPEG. Image data comes
// from a chip, so every decoder bounds the picture size before it allocates
// and reports a broken stream as a failure, never by ending the process.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sorvane {

// Pictures larger than this (width x height) are refused before any pixel
// buffer is made: a face or signature image is far smaller, and a chip
// could otherwise announce a picture that exhausts memory.
inline constexpr uint64_t kMaxImagePixels = 16ull * 1024 * 1024;

// What a JPEG 2000 header may declare. The decoder sets up every tile, and
// every resolution level of every component, while it reads the header and
// before it decodes, so a few hundred bytes declaring tens of thousands of
// tiny tiles cost seconds and hundreds of megabytes. A face or signature
// picture is one tile or a few, in grey, colour or CMYK, with the five or
// six resolution levels encoders write.
inline constexpr uint64_t kMaxJpeg2000Tiles = 1024;
inline constexpr uint32_t kMaxJpeg2000Components = 4;
inline constexpr uint32_t kMaxJpeg2000Resolutions = 16;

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
    ok,       // decoded cleanly
    damaged,  // decoded, but the decoder stepped over corrupt or missing data
    failed,   // not decoded: broken, unsupported or too large
};

struct TDecodedImage {
    TImageDecodeResult result = TImageDecodeResult::failed;
    TBitmap bitmap;     // empty unless decoded
    std::string error;  // the decoder's reason when it failed
};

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
