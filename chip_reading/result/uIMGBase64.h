// Base64 text of images for the chip result document: RFC 4648 alphabet
// with "=" padding, a CR LF after every full line of 76 characters (none
// after the last line).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "chip_reading/image/image_codecs.h"

namespace sorvane {

inline constexpr std::size_t kBase64LineLength = 76;

// All bytes of the stream as Base64 lines.
std::string streamToBase64(std::span<const uint8_t> stream);
// The picture's JPEG file bytes as Base64 lines.
std::string jpegToBase64(const TJPEGImage& image);

}  // namespace sorvane
