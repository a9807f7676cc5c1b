// JPEG and JPEG 2000 decoding of chip images: pixels come out roughly as
// encoded, broken or oversized streams are refused without ending the
// process, and re-encoding keeps the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "chip_reading/image/image_codecs.h"
#include "picture_sandbox/jpeg2000_limits.h"
#include "picture_sandbox/picture_decoders.h"
#include "tests/chip_reading/support/image_fixtures.h"

using namespace sorvane;
using chipfix::Bytes;

namespace {

// Checks the middle of each quadrant against the quadrant's colour.
void expectQuadrants(const TBitmap& bmp, uint32_t width, uint32_t height, int tolerance)
{
    ASSERT_EQ(bmp.width, width);
    ASSERT_EQ(bmp.height, height);
    ASSERT_EQ(bmp.pixels.size(), std::size_t{width} * height * 3);
    for (const uint32_t y : {height / 4, height * 3 / 4})
        for (const uint32_t x : {width / 4, width * 3 / 4}) {
            const chipfix::Rgb want = chipfix::quadrantColour(x, y, width, height);
            const uint8_t* got = bmp.pixel(x, y);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(got[i], want[i], tolerance) << "pixel " << x << "," << y << " channel " << i;
        }
}

// Writes a big-endian 16- or 32-bit value into a stream.
void patch(Bytes& b, std::size_t pos, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) b[pos + i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

std::size_t findMarker(const Bytes& b, uint8_t marker, std::size_t from = 0)
{
    for (std::size_t i = from; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker) return i;
    return std::string::npos;
}

using chipfix::J2kCoding;
using chipfix::J2kHeaderLayout;
using chipfix::J2kTilePart;

using chipfix::withParts;
// Resolution levels - 1, log2 of the code-block size and of the precinct
// size (15: none declared), layers.
using chipfix::j2kPicture;
using chipfix::j2kTilePart;

// The stream bare, or in a JP2 file.
Bytes stream(const J2kHeaderLayout& s, bool jp2)
{
    const Bytes codestream = chipfix::j2kHeaderOnly(s);
    return jp2 ? chipfix::inJp2(codestream, s.width, s.height, s.components) : codestream;
}

}  // namespace

TEST(JpegCodec, DecodesColourAndCmykPictures)
{
    const TDecodedImage rgb = decodeJpeg(chipfix::makeJpeg(64, 48));
    EXPECT_EQ(rgb.result, TImageDecodeResult::ok);
    expectQuadrants(rgb.bitmap, 64, 48, 24);

    const TDecodedImage cmyk = decodeJpeg(chipfix::makeCmykJpeg(32, 32));
    EXPECT_EQ(cmyk.result, TImageDecodeResult::ok);
    expectQuadrants(cmyk.bitmap, 32, 32, 24);
}

TEST(JpegCodec, EncodedBitmapDecodesToTheSamePicture)
{
    TBitmap bmp;
    bmp.width = 40;
    bmp.height = 24;
    bmp.pixels = chipfix::quadrantPixels(40, 24);
    const std::vector<uint8_t> jpeg = encodeJpeg(bmp);
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    const TDecodedImage back = decodeJpeg(jpeg);
    EXPECT_EQ(back.result, TImageDecodeResult::ok);
    expectQuadrants(back.bitmap, 40, 24, 24);

    EXPECT_TRUE(encodeJpeg(TBitmap{}).empty());
    TBitmap inconsistent = bmp;
    inconsistent.pixels.resize(10);
    EXPECT_TRUE(encodeJpeg(inconsistent).empty());
}

TEST(JpegCodec, BrokenStreamsFailWithoutEndingTheProcess)
{
    const Bytes good = chipfix::makeJpeg(32, 32);
    const std::size_t sof = findMarker(good, 0xC0);
    ASSERT_NE(sof, std::string::npos);

    Bytes badPrecision = good;
    badPrecision[sof + 4] = 3;  // sample precision 3 bits
    Bytes zeroWidth = good;
    patch(zeroWidth, sof + 7, 0, 2);
    Bytes cutInHeader(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(sof + 6));

    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not a JPEG", chipfix::text("this is not a picture at all")},
        {"SOI only", {0xFF, 0xD8}},
        {"cut inside the frame header", cutInHeader},
        {"bad sample precision", badPrecision},
        {"zero width", zeroWidth},
    };
    for (const Case& c : cases) {
        const TDecodedImage img = decodeJpeg(c.data);
        EXPECT_EQ(img.result, TImageDecodeResult::failed) << c.name;
        EXPECT_TRUE(img.bitmap.empty()) << c.name;
        EXPECT_TRUE(img.bitmap.pixels.empty()) << c.name;
        EXPECT_FALSE(img.error.empty()) << c.name;
    }
}

TEST(JpegCodec, TruncatedEntropyDataDecodesAsDamaged)
{
    const Bytes good = chipfix::makeJpeg(64, 64, 100);
    // Cut halfway through the entropy-coded data after the scan header.
    const std::size_t sos = findMarker(good, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(sos + (good.size() - sos) / 2));
    const TDecodedImage img = decodeJpeg(cut);
    EXPECT_EQ(img.result, TImageDecodeResult::damaged);
    EXPECT_EQ(img.bitmap.width, 64u);
    EXPECT_EQ(img.bitmap.height, 64u);
}

TEST(JpegCodec, OversizedPictureIsRefusedBeforeDecoding)
{
    Bytes big = chipfix::makeJpeg(16, 16);
    const std::size_t sof = findMarker(big, 0xC0);
    ASSERT_NE(sof, std::string::npos);
    patch(big, sof + 5, 60000, 2);  // height
    patch(big, sof + 7, 60000, 2);  // width: 3.6 gigapixels
    const TDecodedImage img = decodeJpeg(big);
    EXPECT_EQ(img.result, TImageDecodeResult::failed);
    EXPECT_TRUE(img.bitmap.pixels.empty());
    EXPECT_NE(img.error.find("size"), std::string::npos) << img.error;
}

TEST(Jpeg2000Codec, DecodesEveryComponentLayout)
{
    struct Case {
        const char* name;
        chipfix::J2kKind kind;
        int tolerance;
    };
    const Case cases[] = {
        {"JP2 RGB 8-bit", chipfix::J2kKind::jp2Rgb8, 0},
        {"codestream RGB 8-bit", chipfix::J2kKind::j2kRgb8, 0},
        {"codestream RGB 12-bit", chipfix::J2kKind::j2kRgb12, 0},
        {"codestream sYCC 4:2:0", chipfix::J2kKind::j2kYcc420, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = chipfix::makeJpeg2000(32, 24, c.kind);
        EXPECT_TRUE(hasJpeg2000Signature(data));
        const TDecodedImage img = decodeJpeg2000(data);
        ASSERT_EQ(img.result, TImageDecodeResult::ok) << img.error;
        expectQuadrants(img.bitmap, 32, 24, c.tolerance);
    }

    const TDecodedImage grey = decodeJpeg2000(chipfix::makeJpeg2000(32, 24, chipfix::J2kKind::j2kGrey8));
    ASSERT_EQ(grey.result, TImageDecodeResult::ok) << grey.error;
    for (const uint32_t y : {6u, 18u})
        for (const uint32_t x : {8u, 24u}) {
            const uint8_t want = chipfix::luminance(chipfix::quadrantColour(x, y, 32, 24));
            const uint8_t* got = grey.bitmap.pixel(x, y);
            EXPECT_EQ(got[0], want);
            EXPECT_EQ(got[1], want);
            EXPECT_EQ(got[2], want);
        }
}

TEST(Jpeg2000Codec, BrokenAndOversizedStreamsFail)
{
    const Bytes codestream = chipfix::makeJpeg2000(32, 24, chipfix::J2kKind::j2kRgb8);
    Bytes oversized = codestream;
    // SIZ: Xsiz at 8, Ysiz at 12, XTsiz at 24, YTsiz at 28.
    for (const std::size_t pos : {8u, 12u, 24u, 28u}) patch(oversized, pos, 20000, 4);
    Bytes garbageAfterSiz(200, 0x5A);
    std::copy_n(codestream.begin(), 4, garbageAfterSiz.begin());
    Bytes jp2Garbage(120, 0xA5);
    const uint8_t jp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    std::copy(std::begin(jp2Signature), std::end(jp2Signature), jp2Garbage.begin());

    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not JPEG 2000", chipfix::text("definitely not a JPEG 2000 stream")},
        {"codestream markers then garbage", garbageAfterSiz},
        {"JP2 signature then garbage", jp2Garbage},
        {"400 megapixels announced", oversized},
    };
    for (const Case& c : cases) {
        const TDecodedImage img = decodeJpeg2000(c.data);
        EXPECT_EQ(img.result, TImageDecodeResult::failed) << c.name;
        EXPECT_TRUE(img.bitmap.pixels.empty()) << c.name;
    }
}

// A few hundred bytes declaring thousands of tiny tiles (or too many
// components or resolution levels) would cost the decoder seconds and
// hundreds of megabytes while it reads the header.
TEST(Jpeg2000Codec, HeadersDeclaringTooMuchAreRefusedBeforeDecoding)
{
    struct Case {
        const char* name;
        J2kHeaderLayout header;
        const char* error;
    };
    const Case cases[] = {
        {"25600 tiles of 1 x 1", j2kPicture(160, 160, 3, {5, 6, 15, 1}, 1),
         "declares 25600 tiles, more than 1024"},
        {"one row of tiles beyond the limit", j2kPicture(32, 33, 1, {0, 6, 15, 1}, 1), "declares 1056 tiles"},
        {"5 components", j2kPicture(64, 64, 5), "declares 5 components"},
        {"17 resolution levels", j2kPicture(64, 64, 3, {16, 6, 15, 1}), "declares 17 resolution levels"},
    };
    for (const Case& c : cases) {
        for (const bool jp2 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (jp2 ? " in JP2" : " in a codestream"));
            const TDecodedImage img = decodeJpeg2000(stream(c.header, jp2));
            EXPECT_EQ(img.result, TImageDecodeResult::failed);
            EXPECT_NE(img.error.find(c.error), std::string::npos) << img.error;
        }
    }

    // A tiled picture at the limit still decodes.
    for (const chipfix::J2kKind kind : {chipfix::J2kKind::j2kRgb8, chipfix::J2kKind::jp2Rgb8}) {
        const TDecodedImage img = decodeJpeg2000(chipfix::makeJpeg2000(128, 128, kind, 4));
        ASSERT_EQ(img.result, TImageDecodeResult::ok) << img.error;
        expectQuadrants(img.bitmap, 128, 128, 0);
    }
}

// The work a codestream asks of the decoder, wherever its headers declare
// it: small code-blocks and precincts (each a record, tag trees and a decode
// job), huge pictures, tiles x layers x progression changes (each packet a
// step, even an empty one), too many resolution levels; in the main header,
// in the first tile-part's header or in a later one. Each of these took
// the decoder seconds to minutes and hundreds of megabytes to gigabytes.
TEST(Jpeg2000Codec, CodestreamsDeclaringTooMuchWorkAreRefusedWithTheirFigure)
{
    const J2kCoding tiny{5, 2, 1, 1};  // 4 x 4 code-blocks in 2 x 2 precincts
    const J2kCoding deep{31, 6, 15, 1};
    const J2kCoding manyLayers{5, 6, 15, 65535};
    const J2kHeaderLayout face = j2kPicture(480, 640, 3);
    J2kHeaderLayout mainCoc = face;
    mainCoc.coc = tiny;
    J2kHeaderLayout mainPoc = j2kPicture(480, 640, 3, manyLayers);
    mainPoc.progressionChanges = 31;
    J2kHeaderLayout tiles = j2kPicture(1024, 1024, 1, manyLayers, 32);
    tiles.parts = chipfix::everyTile(tiles);
    const J2kTilePart plainPart = j2kTilePart(std::nullopt);
    J2kCoding ht{5, 6, 15, 1};
    ht.blockStyle = 0x40;
    J2kHeaderLayout htMain = j2kPicture(480, 640, 3, ht);
    htMain.coc = J2kCoding{5, 6, 15, 1};
    // Seven guard bits and exponent 24: 30 bit-planes, 88 coding passes.
    J2kHeaderLayout thirtyBitPlanes = j2kPicture(1448, 1448, 4);
    thirtyBitPlanes.guardBits = 7;
    thirtyBitPlanes.exponent = 24;
    J2kHeaderLayout mostBitPlanes = j2kPicture(1448, 1448, 4);
    mostBitPlanes.guardBits = 7;
    mostBitPlanes.exponent = 11;

    struct Case {
        const char* name;
        J2kHeaderLayout header;
        const char* error;
    };
    const Case cases[] = {
        {"main COD: 4 x 4 blocks, 2 x 2 precincts", j2kPicture(480, 640, 3, tiny),
         "codestream declares 920940 code-blocks, more than 65536"},
        {"main COC: the same for one component", mainCoc,
         "codestream declares 307162 code-blocks, more than 65536"},
        {"first tile-part COD under a harmless main header", withParts(face, {j2kTilePart(tiny)}),
         "codestream declares 920940 code-blocks, more than 65536"},
        {"later tile-part COC", withParts(face, {plainPart, j2kTilePart(std::nullopt, tiny)}),
         "codestream declares 307162 code-blocks, more than 65536"},
        {"4096 x 4096", j2kPicture(4096, 4096, 1),
         "picture size out of range: 4096 x 4096 pixels, more than 2097152"},
        {"1448 x 1448 in 4 x 4 blocks", j2kPicture(1448, 1448, 1, {5, 2, 15, 1}),
         "codestream declares 131637 code-blocks, more than 65536"},
        {"1024 tiles x 65535 layers", tiles, "codestream declares 402647040 packets, more than 1048576"},
        {"65535 layers x 31 progression changes in the main header", mainPoc,
         "codestream declares 37748160 packets, more than 1048576"},
        {"31 progression changes in a later tile-part",
         withParts(j2kPicture(480, 640, 3, manyLayers),
                   {plainPart, j2kTilePart(std::nullopt, std::nullopt, 31)}),
         "codestream declares 37748160 packets, more than 1048576"},
        {"32 resolution levels in the first tile-part's COD", withParts(face, {j2kTilePart(deep)}),
         "tile-part header declares 32 resolution levels, more than 16"},
        {"32 resolution levels in a later tile-part's COC",
         withParts(face, {plainPart, j2kTilePart(std::nullopt, deep)}),
         "tile-part header declares 32 resolution levels, more than 16"},
        // OpenJPEG 2.5.0 sizes a buffer wrongly for high-throughput blocks.
        {"high-throughput blocks in the main COD", htMain,
         "header declares code-block style 64 (high-throughput blocks), which is not decoded"},
        {"high-throughput blocks in a later tile-part's COC",
         withParts(face, {plainPart, j2kTilePart(std::nullopt, ht)}),
         "tile-part header declares code-block style 64 (high-throughput blocks), which is not decoded"},
        {"30 bit-planes for 8-bit samples", thirtyBitPlanes,
         "codestream declares 30 bit-planes for 8-bit samples in 5 levels, more than 17"},
        {"1448 x 1448, 4 components, 17 bit-planes", mostBitPlanes,
         "codestream declares 410953984 sample coding passes, more than 402653184"},
    };
    for (const Case& c : cases) {
        for (const bool jp2 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (jp2 ? " in JP2" : " in a codestream"));
            const TDecodedImage img = decodeJpeg2000(stream(c.header, jp2));
            EXPECT_EQ(img.result, TImageDecodeResult::failed);
            EXPECT_NE(img.error.find(c.error), std::string::npos) << img.error;
        }
    }
}

// What the walk over the tile-parts refuses, or leaves to the decoder: a
// marker it does not know could hide a coding style from it (the decoder
// searches past one for the next marker it knows), a length of 0 is the last
// tile-part running to the end, one past the end a stream cut short.
TEST(Jpeg2000Codec, TilePartHeadersAreWalkedByTheirLengths)
{
    const J2kHeaderLayout face = j2kPicture(48, 64, 3);
    const J2kTilePart plainPart = j2kTilePart(std::nullopt);
    const Bytes twoParts = chipfix::j2kHeaderOnly(withParts(face, {plainPart, plainPart}));
    // SOT: marker, length, tile, Psot at +6, part index, part count, then SOD.
    const std::size_t firstSot = findMarker(twoParts, 0x90);
    const std::size_t secondSot = findMarker(twoParts, 0x90, firstSot + 2);

    Bytes unknownMarker = twoParts;
    unknownMarker[secondSot + 12] = 0xFF;  // SOD -> an unknown marker
    unknownMarker[secondSot + 13] = 0x6F;
    Bytes shortLength = twoParts;
    patch(shortLength, firstSot + 6, 4, 4);  // Psot shorter than its own header
    Bytes lastRunsToTheEnd = twoParts;
    patch(lastRunsToTheEnd, secondSot + 6, 0, 4);
    Bytes pastTheEnd = twoParts;
    patch(pastTheEnd, secondSot + 6, 100000, 4);
    Bytes garbageAfterPart = twoParts;
    garbageAfterPart[secondSot] = 0x12;

    for (const Bytes& bad : {unknownMarker, shortLength, garbageAfterPart}) {
        const TDecodedImage img = decodeJpeg2000(bad);
        EXPECT_EQ(img.result, TImageDecodeResult::failed);
        EXPECT_EQ(img.error.rfind("JPEG 2000 ", 0), 0u) << img.error;
        EXPECT_NE(img.error.find("byte"), std::string::npos) << img.error;
    }
    // Streams the walk lets through (the decoder judges their data).
    for (const Bytes& ok : {twoParts, lastRunsToTheEnd, pastTheEnd}) {
        const TDecodedImage img = decodeJpeg2000(ok);
        EXPECT_EQ(img.error.find("byte"), std::string::npos) << img.error;
    }
}

// Encodings as real encoders make them decode to the picture: several
// quality layers, tiles, code-block sizes, precincts, progression orders,
// reversible and irreversible.
TEST(Jpeg2000Codec, RealLayeredTiledEncodingsDecode)
{
    struct Case {
        const char* name;
        chipfix::J2kEncoding encoding;
        int tolerance;
    };
    const auto encoding = [](uint32_t tile, std::vector<float> rates, uint32_t block, uint32_t precinct,
                             int progression, bool irreversible) {
        chipfix::J2kEncoding e;
        e.tileSize = tile;
        e.resolutions = 5;
        e.layerRates = std::move(rates);
        e.blockSize = block;
        e.precinctSize = precinct;
        e.progression = progression;
        e.irreversible = irreversible;
        return e;
    };
    const Case cases[] = {
        {"6 tiles, 5 layers, LRCP", encoding(64, {40, 20, 10, 5, 0}, 64, 0, 0, false), 0},
        {"6 tiles, 20 layers, 16 x 16 blocks, RPCL",
         encoding(64, {200, 180, 160, 140, 120, 100, 90, 80, 70, 60, 50, 40, 30, 25, 20, 15, 10, 8, 4, 0}, 16,
                  0, 2, false),
         0},
        {"one tile, 32 x 32 precincts, 8 layers, PCRL",
         encoding(0, {80, 60, 40, 30, 20, 10, 5, 0}, 32, 32, 3, false), 0},
        {"irreversible, 4 tiles of 96, 3 layers, CPRL", encoding(96, {30, 15, 8}, 32, 64, 4, true), 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = chipfix::makeJpeg2000(120, 160, chipfix::J2kKind::j2kRgb8, c.encoding);
        const TDecodedImage img = decodeJpeg2000(data);
        ASSERT_EQ(img.result, TImageDecodeResult::ok) << img.error;
        expectQuadrants(img.bitmap, 120, 160, c.tolerance);
    }
}

// A JP2 file's palette would be expanded by the decoder into as many
// components as it declares, after every check of the codestream; the
// decoder is handed the codestream alone, and a palette, component mapping
// or channel definition with more channels than a picture may have is
// refused.
TEST(Jpeg2000Codec, JpegTwoThousandFileBoxesAreCountedAndKeptFromTheDecoder)
{
    const Bytes codestream = chipfix::makeJpeg2000(40, 30, chipfix::J2kKind::j2kRgb8);
    chipfix::Jp2Extras palette;
    palette.paletteChannels = 255;
    palette.paletteEntries = 4;
    const TDecodedImage refused = decodeJpeg2000(chipfix::inJp2(codestream, 40, 30, 3, palette));
    EXPECT_EQ(refused.result, TImageDecodeResult::failed);
    EXPECT_EQ(refused.error, "JPEG 2000 palette declares 255 channels, more than 4");

    palette.paletteChannels = 3;
    const TDecodedImage small = decodeJpeg2000(chipfix::inJp2(codestream, 40, 30, 3, palette));
    ASSERT_EQ(small.result, TImageDecodeResult::ok) << small.error;
    expectQuadrants(small.bitmap, 40, 30, 0);
}

// A codestream box whose length ends before the codestream does: what
// follows the box (here a tile-part of high-throughput blocks) never reaches
// the decoder, which sees exactly what the header walk saw.
TEST(Jpeg2000Codec, OnlyTheCodestreamBoxReachesTheDecoder)
{
    J2kCoding ht{5, 6, 15, 1};
    ht.blockStyle = 0x40;
    const Bytes hostile = chipfix::j2kHeaderOnly(withParts(j2kPicture(40, 30, 3), {j2kTilePart(ht)}));
    const std::size_t hostilePart = findMarker(hostile, 0x90);
    const Bytes codestream = chipfix::makeJpeg2000(40, 30, chipfix::J2kKind::j2kRgb8);
    const Bytes withoutEnd(codestream.begin(), codestream.end() - 2);  // no EOC

    chipfix::Jp2Extras after;
    after.codestreamBoxLength = static_cast<uint32_t>(withoutEnd.size() + 8);
    after.afterCodestream.assign(hostile.begin() + static_cast<std::ptrdiff_t>(hostilePart), hostile.end());
    const Bytes file = chipfix::inJp2(withoutEnd, 40, 30, 3, after);
    EXPECT_EQ(jpeg2000Codestream(file).size(), withoutEnd.size());
    const TDecodedImage img = decodeJpeg2000(file);
    const TDecodedImage box = decodeJpeg2000(withoutEnd);
    EXPECT_EQ(img.result, box.result);
    EXPECT_EQ(img.error, box.error);
    EXPECT_EQ(img.bitmap.pixels, box.bitmap.pixels);
}

// OpenJPEG's own encoder, given one precinct size, halves it at each lower
// level: a face in 16 x 16 precincts has 18,000 of them, and decodes.
TEST(Jpeg2000Codec, SmallPrecinctEncodingsOfAFaceDecode)
{
    chipfix::J2kEncoding encoding;
    encoding.resolutions = 5;
    encoding.layerRates = {20};
    encoding.precinctSize = 16;
    encoding.precinctsHalved = true;
    for (const uint32_t block : {64u, 16u}) {
        SCOPED_TRACE(block);
        encoding.blockSize = block;
        const Bytes data = chipfix::makeJpeg2000(480, 640, chipfix::J2kKind::j2kRgb8, encoding);
        const TDecodedImage img = decodeJpeg2000(data);
        ASSERT_EQ(img.result, TImageDecodeResult::ok) << img.error;
        expectQuadrants(img.bitmap, 480, 640, 24);
    }
}

TEST(Jpeg2000Codec, SignatureNeedsTheWholeMarker)
{
    EXPECT_TRUE(hasJpeg2000Signature(Bytes{0xFF, 0x4F, 0xFF, 0x51}));
    EXPECT_TRUE(hasJpeg2000Signature(Bytes{0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20}));
    EXPECT_FALSE(hasJpeg2000Signature(Bytes{0xFF, 0x4F, 0xFF}));
    EXPECT_FALSE(hasJpeg2000Signature(Bytes{0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20}));
    EXPECT_FALSE(hasJpeg2000Signature(Bytes{0xFF, 0xD8, 0xFF, 0xE0}));
}
