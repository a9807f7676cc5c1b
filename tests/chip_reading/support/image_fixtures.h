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
// How OpenJPEG's encoder is set up for a picture.
struct J2kEncoding {
    uint32_t tileSize = 0;             // square tiles (at least 4 pixels), 0: one tile
    uint32_t resolutions = 3;          // resolution levels
    std::vector<float> layerRates{0};  // compression ratio of each quality layer, 0: lossless
    uint32_t blockSize = 64;           // code-block width and height
    uint32_t precinctSize = 0;         // precinct width and height at every level, 0: none
    bool precinctsHalved = false;      // precinctSize at the top level only, halved at each lower
                                       // one (as opj_compress does with one precinct size)
    int progression = 0;               // OPJ_PROG_ORDER: 0 LRCP, 1 RLCP, 2 RPCL, 3 PCRL, 4 CPRL
    bool irreversible = false;         // 9-7 wavelet instead of 5-3
};
// A JPEG 2000 picture of the quadrant picture as OpenJPEG encodes it
// (by default lossless, in one tile or in square tiles of tileSize pixels).
Bytes makeJpeg2000(uint32_t width, uint32_t height, J2kKind kind, const J2kEncoding& encoding);
Bytes makeJpeg2000(uint32_t width, uint32_t height, J2kKind kind, uint32_t tileSize = 0);

// Hand-written JPEG 2000 codestreams that are all header: what they declare
// costs the decoder whatever the (empty) tile data holds.
struct J2kCoding {
    uint8_t levels = 5;        // decomposition levels: resolution levels - 1
    uint8_t blockExp = 6;      // log2 of the code-block width and height
    uint8_t precinctExp = 15;  // log2 of the precinct width and height at every level
    uint16_t layers = 1;
    uint8_t blockStyle = 0;  // code-block style bits (0x40: high-throughput blocks)
};
struct J2kTilePart {
    uint16_t tile = 0;
    std::optional<J2kCoding> cod;     // a COD for the whole tile
    std::optional<J2kCoding> coc;     // a COC for component 0
    uint16_t progressionChanges = 0;  // POC entries
    std::vector<Bytes> segments;      // more header segments after those (j2kCodSegment, ...)
};
struct J2kHeaderLayout {
    uint32_t width = 64, height = 64;
    uint32_t tileSize = 0;  // 0: one tile
    uint16_t components = 3;
    J2kCoding coding;                 // the main header's COD
    std::optional<J2kCoding> coc;     // a main header COC for component 0
    uint16_t progressionChanges = 0;  // POC entries in the main header
    std::vector<Bytes> segments;      // more main header segments after the COD and COC
    // Default: one tile-part for tile 0 running to the end (length 0).
    std::vector<J2kTilePart> parts;
    // Zero bytes of tile data after each SOD: empty packets, which the
    // decoder walks like full ones.
    uint32_t tileDataBytes = 0;
    // The QCD (no quantisation): guard bits, and the exponent of every
    // sub-band; a sub-band has guard + exponent - 1 bit-planes.
    uint8_t guardBits = 2;
    uint8_t exponent = 9;
};
// SOC, SIZ (8-bit unsubsampled components), COD, [COC], more segments, QCD,
// [POC], then the tile-parts (SOT, segments, SOD, tileDataBytes zeros) and EOC.
Bytes j2kHeaderOnly(const J2kHeaderLayout& header);
// A COD segment, or a COC segment for one component (of fewer than 257), as
// j2kHeaderOnly writes them.
Bytes j2kCodSegment(const J2kCoding& coding);
Bytes j2kCocSegment(const J2kCoding& coding, uint8_t component = 0);
// A picture's header: its size, components, main COD and tiles, with two
// bytes of tile data a tile-part.
J2kHeaderLayout j2kPicture(uint32_t width, uint32_t height, uint16_t components,
                           J2kCoding coding = {5, 6, 15, 1}, uint32_t tileSize = 0);
// A tile-part of tile 0 with these segments.
J2kTilePart j2kTilePart(std::optional<J2kCoding> cod, std::optional<J2kCoding> coc = std::nullopt,
                        uint16_t progressionChanges = 0);
// The same header with these tile-parts.
J2kHeaderLayout withParts(J2kHeaderLayout header, std::vector<J2kTilePart> parts);
// One tile-part for every tile of the grid, each with `part`'s segments.
std::vector<J2kTilePart> everyTile(const J2kHeaderLayout& header, const J2kTilePart& part = {});
// A codestream in a JP2 file: signature, file type, header (image header
// and sRGB or grey colour), codestream box.
Bytes inJp2(const Bytes& codestream, uint32_t width, uint32_t height, uint16_t components);
// What a JP2 file may add around its codestream.
struct Jp2Extras {
    uint8_t paletteChannels = 0;  // a palette box (and a component mapping) with this many channels
    uint16_t paletteEntries = 0;
    std::optional<uint32_t> codestreamBoxLength;  // the codestream box's length field, if not its size
    Bytes afterCodestream;                        // bytes after the codestream box
};
Bytes inJp2(const Bytes& codestream, uint32_t width, uint32_t height, uint16_t components,
            const Jp2Extras& extras);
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

// A 480 x 640 colour picture with a face's broad features: a lit
// background, an oval of skin, hair, eyes, mouth, and sensor noise (so it
// compresses as a photograph does), as RGB bytes, rows top to bottom.
inline constexpr uint32_t kFaceWidth = 480;
inline constexpr uint32_t kFaceHeight = 640;
Bytes facePixels();
// That face as a baseline JPEG: the higher the quality, the larger the file
// (about 20 KB at 75, 44 KB at 89, 78 KB at 94).
Bytes makeFaceJpeg(int quality);

// A face data group whose one 480 x 640 JPEG 2000 face (in JP2) declares
// high-throughput code-blocks for its first component and ordinary ones for
// the second: the stream that overflows a buffer in the platform's decoder.
Bytes highThroughputFaceGroup();

}  // namespace chipfix
