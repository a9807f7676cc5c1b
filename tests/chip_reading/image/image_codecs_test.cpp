// JPEG and JPEG 2000 decoding of chip images: pixels come out roughly as
// encoded, broken or oversized streams are refused without ending the
// process, and re-encoding keeps the picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "chip_reading/image/image_codecs.h"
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

std::size_t findMarker(const Bytes& b, uint8_t marker)
{
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == marker) return i;
    return std::string::npos;
}

// What a hand-written JPEG 2000 main header declares.
struct J2kHeader {
    uint32_t width, height, tileSize;
    uint16_t components;
    uint8_t resolutions;
};

void put(Bytes& b, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putSegment(Bytes& b, uint16_t marker, const Bytes& body)
{
    put(b, marker, 2);
    put(b, body.size() + 2, 2);
    b.insert(b.end(), body.begin(), body.end());
}

// A codestream that is all header: SOC, SIZ, COD, QCD, then one empty tile
// part and EOC. Every component is 8-bit and unsubsampled.
Bytes j2kHeaderOnly(const J2kHeader& h)
{
    Bytes siz;
    put(siz, 0, 2);  // Rsiz
    for (const uint32_t v : {h.width, h.height, 0u, 0u, h.tileSize, h.tileSize, 0u, 0u}) put(siz, v, 4);
    put(siz, h.components, 2);
    for (int i = 0; i < h.components; ++i) siz.insert(siz.end(), {0x07, 0x01, 0x01});
    const uint8_t levels = h.resolutions - 1;
    // Scod, LRCP, one layer, no MCT; levels, 64 x 64 code blocks, style 0, 5-3 wavelet.
    const Bytes cod{0x00, 0x00, 0x00, 0x01, 0x00, levels, 0x04, 0x04, 0x00, 0x01};
    Bytes qcd{0x40};  // no quantisation, two guard bits: one exponent a sub-band
    qcd.resize(1 + 3 * levels + 1, 0x48);

    Bytes b{0xFF, 0x4F};
    putSegment(b, 0xFF51, siz);
    putSegment(b, 0xFF52, cod);
    putSegment(b, 0xFF5C, qcd);
    putSegment(b, 0xFF90, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01});  // SOT: tile 0
    b.insert(b.end(), {0xFF, 0x93, 0xFF, 0xD9});                              // SOD, EOC
    return b;
}

void putBox(Bytes& b, const char* type, const Bytes& body)
{
    put(b, body.size() + 8, 4);
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), body.begin(), body.end());
}

// The same codestream in a JP2 file: signature, file type, header (image
// header and sRGB colour), codestream box.
Bytes jp2HeaderOnly(const J2kHeader& h)
{
    Bytes ihdr;
    put(ihdr, h.height, 4);
    put(ihdr, h.width, 4);
    put(ihdr, h.components, 2);
    ihdr.insert(ihdr.end(), {0x07, 0x07, 0x00, 0x00});
    Bytes header;
    putBox(header, "ihdr", ihdr);
    putBox(header, "colr", {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10});
    Bytes b;
    putBox(b, "jP  ", {0x0D, 0x0A, 0x87, 0x0A});
    putBox(b, "ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
    putBox(b, "jp2h", header);
    putBox(b, "jp2c", j2kHeaderOnly(h));
    return b;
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
    Bytes garbageAfterSiz(codestream.begin(), codestream.begin() + 4);
    garbageAfterSiz.resize(200, 0x5A);
    Bytes jp2Garbage = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    jp2Garbage.resize(120, 0xA5);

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
        J2kHeader header;
        const char* error;
    };
    const Case cases[] = {
        {"25600 tiles of 1 x 1", {160, 160, 1, 3, 6}, "declares 25600 tiles, more than 1024"},
        {"one row of tiles beyond the limit", {32, 33, 1, 1, 1}, "declares 1056 tiles"},
        {"5 components", {64, 64, 64, 5, 6}, "declares 5 components"},
        {"17 resolution levels", {64, 64, 64, 3, 17}, "declares 17 resolution levels"},
    };
    for (const Case& c : cases) {
        for (const bool jp2 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (jp2 ? " in JP2" : " in a codestream"));
            const TDecodedImage img = decodeJpeg2000(jp2 ? jp2HeaderOnly(c.header) : j2kHeaderOnly(c.header));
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

TEST(Jpeg2000Codec, SignatureNeedsTheWholeMarker)
{
    EXPECT_TRUE(hasJpeg2000Signature(Bytes{0xFF, 0x4F, 0xFF, 0x51}));
    EXPECT_TRUE(hasJpeg2000Signature(Bytes{0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20}));
    EXPECT_FALSE(hasJpeg2000Signature(Bytes{0xFF, 0x4F, 0xFF}));
    EXPECT_FALSE(hasJpeg2000Signature(Bytes{0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20}));
    EXPECT_FALSE(hasJpeg2000Signature(Bytes{0xFF, 0xD8, 0xFF, 0xE0}));
}
