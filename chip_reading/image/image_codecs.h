// The picture classes the chip images turn into, and the library's own
// encoding of decoded pixels as JPEG (libjpeg's compressor). Decoding a
// chip's picture happens only in the picture sandbox's helper program
// (picture_sandbox/), never in the library's process.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "picture_sandbox/decoded_picture.h"

namespace sorvane {

// A JPEG picture: its file bytes and its size.
struct TJPEGImage {
    std::vector<uint8_t> data;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The quality a picture is encoded with when it has to be re-encoded.
inline constexpr int kDefaultJpegQuality = 90;

// Encodes an RGB bitmap as a baseline JPEG; empty on failure or for an
// empty bitmap.
std::vector<uint8_t> encodeJpeg(const TBitmap& bitmap, int quality = kDefaultJpegQuality);
// The JP2 signature box (00 00 00 0C 6A 50 20 20 ...) or a JPEG 2000
// codestream's SOC + SIZ markers (FF 4F FF 51) at the start of data.
bool hasJpeg2000Signature(std::span<const uint8_t> data);

}  // namespace sorvane
