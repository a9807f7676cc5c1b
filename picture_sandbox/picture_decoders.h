// The decoders of outside pictures: JPEG through libjpeg(-turbo), JPEG 2000
// through OpenJPEG. They link only into the helper program (sorvane-pictures)
// and into the tests, benchmarks and fuzz targets that run them in-process;
// a host decodes a picture through the starter (picture_process.h), never
// here. Every decoder bounds the picture size before it allocates and reports
// a broken stream as a failure, never by ending the process.
#pragma once

#include <cstdint>
#include <span>

#include "picture_sandbox/decoded_picture.h"

namespace sorvane {

// Decodes a JPEG stream (baseline or progressive; greyscale, YCbCr, RGB,
// CMYK and YCCK) to RGB.
TDecodedImage decodeJpeg(std::span<const uint8_t> data);
// Decodes a JPEG 2000 stream, a JP2 file or a bare codestream (chosen by its
// signature), to RGB: greyscale, RGB, sYCC (also subsampled), CMYK, any
// precision and signedness. A header declaring more than the limits of
// jpeg2000_limits.h fails before anything is decoded.
TDecodedImage decodeJpeg2000(std::span<const uint8_t> data);

}  // namespace sorvane
