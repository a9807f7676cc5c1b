// Chip image fixtures made at test time: JPEG pictures encoded with libjpeg,
// JPEG 2000 pictures encoded with OpenJPEG, ISO/IEC 19794-5 facial records,
// biometric templates and whole face data groups, and BER-TLV helpers.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace chipfix {

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>;

// BER-TLV: the raw tag's bytes (0x5F2E -> 5F 2E), a definite length, the value.
Bytes tlv(uint32_t tag, const Bytes& value);
Bytes cat(std::initializer_list<Bytes> parts);
Bytes text(const std::string& s);

// The test picture: four quadrants, red top left, green top right, blue
// bottom left, white bottom right.
Rgb quadrantColour(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
// The same picture as RGB bytes, rows top to bottom.
Bytes quadrantPixels(uint32_t width, uint32_t height);

// A baseline JPEG of the quadrant picture.
Bytes makeJpeg(uint32_t width, uint32_t height, int quality = 95);
// A CMYK JPEG of the quadrant picture, written the Adobe way (inverted).
Bytes makeCmykJpeg(uint32_t width, uint32_t height);

enum class J2kKind {
    jp2Rgb8,    // JP2 file, three 8-bit components
    j2kRgb8,    // bare codestream, three 8-bit components
    j2kGrey8,   // one 8-bit component (the picture's luminance)
    j2kRgb12,   // three 12-bit components
    j2kYcc420,  // sYCC with chroma subsampled 2 x 2
};
// A lossless JPEG 2000 picture of the quadrant picture, in one tile or in
// square tiles of tileSize (at least 4) pixels.
Bytes makeJpeg2000(uint32_t width, uint32_t height, J2kKind kind, uint32_t tileSize = 0);
// The luminance the grey variant stores for a colour.
uint8_t luminance(const Rgb& c);

struct FeaturePointSpec {
    uint8_t type = 1;
    uint8_t code = 0;  // major in the high four bits, minor in the low four
    uint16_t x = 0;
    uint16_t y = 0;
};

struct FaceSpec {
    uint8_t gender = 1;
    uint8_t eyeColor = 2;
    uint8_t hairColor = 3;
    uint32_t featureMask = 0x000102;
    uint16_t expression = 1;
    std::array<uint8_t, 3> pose{4, 5, 6};
    std::array<uint8_t, 3> poseUncertainty{7, 8, 9};
    std::vector<FeaturePointSpec> points;
    uint8_t faceImageType = 1;
    uint8_t imageDataType = 0;  // 0 JPEG, 1 JPEG 2000, 2 (WSQ in other records)
    uint16_t width = 640;
    uint16_t height = 480;
    uint8_t colorSpace = 1;
    uint8_t sourceType = 2;
    uint16_t deviceType = 0;
    uint16_t quality = 0;
    Bytes imageData;
    std::optional<uint32_t> recordLength;  // default: 32 + 8n + the data size
};

// One face image block.
Bytes faceImageBlock(const FaceSpec& face);
// A facial record ("FAC" 00, "010" 00, record length, count, the faces).
Bytes facialRecord(const std::vector<FaceSpec>& faces, uint32_t format = 0x46414300,
                   uint32_t version = 0x30313000);
// 7F60 { A1 { header }, <bdbTag> { block } }.
Bytes bioTemplate(const Bytes& block, const Bytes& header = tlv(0x81, {0x02}), uint32_t headerTag = 0xA1,
                  uint32_t bdbTag = 0x5F2E);
// 7F61 { 02 01 n, templates }.
Bytes bioGroup(const std::vector<Bytes>& templates);
// A face data group: outer tag (0x75) around the group.
Bytes faceDataGroup(const std::vector<Bytes>& templates, uint32_t outerTag = 0x75);

}  // namespace chipfix
