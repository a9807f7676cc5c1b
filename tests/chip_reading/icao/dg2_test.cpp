// The face data group: biometric templates with ISO/IEC 19794-5 facial
// records decoded into face images, malformed templates raising, and faces
// that cannot be shown reported on the file while the rest stays.
#include <gtest/gtest.h>

#include <string>

#include "chip_reading/icao/ICAODG2File.h"
#include "chip_reading/image/ISO781611.h"
#include "picture_sandbox/picture_decoders.h"
#include "tests/chip_reading/support/image_fixtures.h"

using namespace sorvane;
using chipfix::Bytes;
using chipfix::FaceSpec;
using chipfix::tlv;

namespace {

// Every header field keeps the fixture default and the image is a generated w×h JPEG; the defaults
// are what the first test checks, such as the declared 640×480 size.
FaceSpec jpegFace(uint32_t w = 64, uint32_t h = 48)
{
    FaceSpec f;
    f.imageData = chipfix::makeJpeg(w, h);
    return f;
}

// One facial record holding the faces, in one biometric template, in the default face data group.
std::unique_ptr<TICAODG2File> dg2Of(const std::vector<FaceSpec>& faces)
{
    return TICAODG2File::Create(chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord(faces))}));
}

}  // namespace

TEST(ICAODG2, DecodesAJpegFaceWithItsHeaderFields)
{
    const FaceSpec spec = jpegFace();
    const auto dg2 = dg2Of({spec});
    ASSERT_EQ(dg2->faces.size(), 1u);
    ASSERT_EQ(dg2->faces[0]->fFaces.size(), 1u);
    EXPECT_EQ(dg2->faces[0]->fHeader, nullptr);
    EXPECT_TRUE(dg2->Errors().empty());

    const TFaceImageInfo& face = *dg2->faces[0]->fFaces[0];
    // The record length counts the 32 bytes before the image (no feature points are present) plus
    // the image, so imageLen is recordLen - 32.
    EXPECT_EQ(face.recordLen, static_cast<int64_t>(32 + spec.imageData.size()));
    EXPECT_EQ(face.gender, 1);
    EXPECT_EQ(face.eyeColor, 2);
    EXPECT_EQ(face.hairColor, 3);
    EXPECT_EQ(face.featureMask, 0x000102);
    EXPECT_EQ(face.expression, 1);
    EXPECT_EQ(face.poseAngle, (TFaceIntArr{4, 5, 6}));
    EXPECT_EQ(face.poseAngleUncertainty, (TFaceIntArr{7, 8, 9}));
    EXPECT_TRUE(face.featurePoints.empty());
    EXPECT_EQ(face.faceImageType, 1);
    EXPECT_EQ(face.imageDataType, 0);
    // These are the record's declared 640×480, not the 64×48 of the JPEG; the decoded bitmap
    // reports the real size.
    EXPECT_EQ(face.width, 640u);
    EXPECT_EQ(face.height, 480u);
    EXPECT_EQ(face.colorSpace, 1);
    EXPECT_EQ(face.sourceType, 2);
    EXPECT_EQ(face.imagetype, 0);
    EXPECT_EQ(face.mimetype, "image/jpeg");
    EXPECT_EQ(face.imageLen, face.recordLen - 32);
    EXPECT_EQ(face.imageBytes, spec.imageData);

    // The picture itself: the bitmap is the encoded one, the JPEG the chip's bytes.
    const auto bmp = face.asBitmap();
    ASSERT_NE(bmp, nullptr);
    ASSERT_EQ(bmp->width, 64u);
    ASSERT_EQ(bmp->height, 48u);
    // Wide thresholds allow for JPEG's lossy colours.
    const uint8_t* topLeft = bmp->pixel(10, 10);
    EXPECT_GT(topLeft[0], 200);
    EXPECT_LT(topLeft[1], 60);
    const uint8_t* bottomRight = bmp->pixel(50, 40);
    EXPECT_GT(bottomRight[2], 200);
    EXPECT_GT(bottomRight[1], 200);
    const auto jpeg = face.asJpeg();
    ASSERT_NE(jpeg, nullptr);
    // The library's own encoding of what it decoded, not the chip's bytes.
    EXPECT_NE(jpeg->data, spec.imageData);
    EXPECT_EQ(decodeJpeg(jpeg->data).bitmap.width, 64u);
    EXPECT_EQ(jpeg->width, 64u);
}

// Image data type 1 marks JPEG 2000: the mime type becomes image/jp2, and asJpeg yields a JPEG of
// the same 32×24 size, starting with the FF D8 start-of-image marker.
TEST(ICAODG2, Jpeg2000FaceIsReencodedAsJpeg)
{
    FaceSpec spec;
    spec.imageDataType = 1;
    spec.imageData = chipfix::makeJpeg2000(32, 24, chipfix::J2kKind::jp2Rgb8);
    const auto dg2 = dg2Of({spec});
    const TFaceImageInfo& face = *dg2->faceImages().at(0);
    EXPECT_EQ(face.mimetype, "image/jp2");
    EXPECT_TRUE(dg2->Errors().empty());

    const auto jpeg = face.asJpeg();
    ASSERT_NE(jpeg, nullptr);
    ASSERT_GT(jpeg->data.size(), 2u);
    EXPECT_EQ(jpeg->data[0], 0xFF);
    EXPECT_EQ(jpeg->data[1], 0xD8);
    EXPECT_EQ(jpeg->width, 32u);
    EXPECT_EQ(jpeg->height, 24u);
    const TDecodedImage back = decodeJpeg(jpeg->data);
    ASSERT_EQ(back.result, TImageDecodeResult::ok);
    const uint8_t* topRight = back.bitmap.pixel(24, 6);
    EXPECT_LT(topRight[0], 60);
    EXPECT_GT(topRight[1], 200);
    EXPECT_LT(topRight[2], 60);
}

// Each feature point gives a type and one byte whose high nibble is the major code and low nibble
// the minor: 0x21 gives 2 and 1, 0xC3 gives 12 and 3. x and y are read unsigned, so 0xFFFF is
// 65535. A width of 40000, above 32767, shows the sizes are unsigned too.
TEST(ICAODG2, FeaturePointsMoveTheImageDataAndSizesAreUnsigned)
{
    FaceSpec spec = jpegFace();
    spec.points = {{1, 0x21, 100, 200}, {2, 0xC3, 0xFFFF, 7}};
    spec.width = 40000;  // 9C 40
    spec.height = 0xFFFF;
    const auto dg2 = dg2Of({spec});
    const TFaceImageInfo& face = *dg2->faceImages().at(0);
    ASSERT_EQ(face.featurePoints.size(), 2u);
    EXPECT_EQ(face.featurePoints[0].aType, 1);
    EXPECT_EQ(face.featurePoints[0].majorcode, 2);
    EXPECT_EQ(face.featurePoints[0].minorcode, 1);
    EXPECT_EQ(face.featurePoints[0].x, 100);
    EXPECT_EQ(face.featurePoints[0].y, 200);
    EXPECT_EQ(face.featurePoints[1].majorcode, 12);
    EXPECT_EQ(face.featurePoints[1].minorcode, 3);
    EXPECT_EQ(face.featurePoints[1].x, 65535);
    EXPECT_EQ(face.width, 40000u);
    EXPECT_EQ(face.height, 65535u);
    // The image data starts 48 bytes into the block.
    EXPECT_EQ(face.imageLen, face.recordLen - 48);
    EXPECT_EQ(face.imageBytes, spec.imageData);
}

// The second template brings its own header element 81 and explicit header and data block tags.
// faceImages flattens templates, then faces, in file order, shown by genders 1, 2, 3.
TEST(ICAODG2, SeveralTemplatesAndFacesKeepFileOrder)
{
    FaceSpec a = jpegFace(16, 16), b = jpegFace(24, 16), c = jpegFace(8, 8);
    a.gender = 1;
    b.gender = 2;
    c.gender = 3;
    const Bytes data = chipfix::faceDataGroup({
        chipfix::bioTemplate(chipfix::facialRecord({a, b})),
        chipfix::bioTemplate(chipfix::facialRecord({c}), tlv(0x81, {0x02}), 0xA1, 0x7F2E),
    });
    const auto dg2 = TICAODG2File::Create(data);
    ASSERT_EQ(dg2->faces.size(), 2u);
    EXPECT_EQ(dg2->faces[0]->fFaces.size(), 2u);
    EXPECT_EQ(dg2->faces[1]->fFaces.size(), 1u);
    const auto images = dg2->faceImages();
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0]->gender, 1);
    EXPECT_EQ(images[1]->gender, 2);
    EXPECT_EQ(images[2]->gender, 3);
    EXPECT_EQ(images[2]->imageBytes, c.imageData);
    EXPECT_TRUE(dg2->Errors().empty());
}

// The decoder hands each data block to the given routine with the stream at the block, the header
// elements, the block length and the block's index. The routine reads past the block itself, and
// only the blocks it returns become entries.
TEST(ISO781611, HeaderElementsGoToTheDecoderWithBlockLengthAndIndex)
{
    struct Seen {
        std::map<int32_t, TTLVByteArray> header;
        int32_t len;
        int32_t idx;
    };
    std::vector<Seen> seen;
    TISO781611 decoder([&](TTLVStream& s, const TStandardBioHeader& h, int32_t len, int32_t idx) {
        seen.push_back({h.fElements, len, idx});
        // Reading len bytes leaves the stream at the next template.
        s.RawRead(len);
        return std::unique_ptr<TBIODataBlock>(idx == 0 ? std::make_unique<TBIODataBlock>() : nullptr);
    });
    // The header: 81 01 02, 87 02 01 01, then 81 again (the last one counts).
    const Bytes header = chipfix::cat({tlv(0x81, {0x02}), tlv(0x87, {0x01, 0x01}), tlv(0x81, {0x09})});
    const Bytes group = chipfix::bioGroup(
        {chipfix::bioTemplate(Bytes(5, 0xAA), header), chipfix::bioTemplate(Bytes(3, 0xBB))});
    TTLVStream stream(group);
    const TCBEFFInfoList entries = decoder.doDecode(stream);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].header.size(), 2u);
    // A repeated header tag keeps its later value, 09.
    EXPECT_EQ(seen[0].header.at(0x81), TTLVByteArray{0x09});
    EXPECT_EQ(seen[0].header.at(0x87), (TTLVByteArray{0x01, 0x01}));
    EXPECT_EQ(seen[0].len, 5);
    EXPECT_EQ(seen[0].idx, 0);
    EXPECT_EQ(seen[1].len, 3);
    EXPECT_EQ(seen[1].idx, 1);
    // A routine that returns no block adds nothing.
    ASSERT_EQ(entries.size(), 1u);
    auto* simple = dynamic_cast<TSimpleCBEFFInfo<TBIODataBlock>*>(entries[0].get());
    ASSERT_NE(simple, nullptr);
    EXPECT_NE(simple->getDataBlock(), nullptr);
}

// The messages carry tags in decimal (32609 is 0x7F61, 125 is 0x7D), while fP1 and fP2 keep the
// expected and found values. An empty data block fails at the identifier with 0.
TEST(ICAODG2, MalformedTemplatesRaiseWithTheirNumbersFilledIn)
{
    const Bytes record = chipfix::facialRecord({jpegFace(8, 8)});
    const Bytes goodTemplate = chipfix::bioTemplate(record);
    struct Case {
        const char* name;
        Bytes data;
        const char* msg;
        int32_t p1, p2;
    };
    const Case cases[] = {
        {"group tag", tlv(0x75, tlv(0x7F62, chipfix::cat({tlv(0x02, {1}), goodTemplate}))),
         "Tags Do not Match, expected 32609, got 32610", 0x7F61, 0x7F62},
        {"count tag", tlv(0x75, tlv(0x7F61, chipfix::cat({tlv(0x03, {1}), goodTemplate}))),
         "Tags Do not Match, expected 2, got 3", 2, 3},
        {"count length", tlv(0x75, tlv(0x7F61, chipfix::cat({tlv(0x02, {0, 1}), goodTemplate}))),
         "Expected bitlength 1, got 2", 1, 2},
        {"template tag", tlv(0x75, tlv(0x7F61, chipfix::cat({tlv(0x02, {1}), tlv(0x7F6F, {0x01})}))),
         "Tags do not match, expected 32608, but got 32623", 0x7F60, 0x7F6F},
        {"secure messaging template", chipfix::faceDataGroup({chipfix::bioTemplate(record, {}, 0x7D)}),
         "Unsupported SMT Template: 125", 0x7D, 0},
        {"template tag without both bits", chipfix::faceDataGroup({chipfix::bioTemplate(record, {}, 0x81)}),
         "Unsupported Template Tag: 129", 0x81, 0},
        {"header tag A2", chipfix::faceDataGroup({chipfix::bioTemplate(record, {}, 0xA2)}),
         "Bio Header Tag mismatch Expected 161 , got 162", 0xA1, 0xA2},
        {"data block tag",
         chipfix::faceDataGroup({chipfix::bioTemplate(record, tlv(0x81, {0x02}), 0xA1, 0x5F2F)}),
         "Bio Datablock tags mismatch, expected BDB or BDBC , got 24367", 0x5F2F, 0},
        {"format identifier",
         chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({jpegFace(8, 8)}, 0x46414400))}),
         "Expected FAC0 identifier but found 1178682368", 0x46414400, 0},
        {"version 020",
         chipfix::faceDataGroup(
             {chipfix::bioTemplate(chipfix::facialRecord({jpegFace(8, 8)}, 0x46414300, 0x30323000))}),
         "Expected version \"010\" but found 808595456", 0x30323000, 0},
        {"empty data block", chipfix::faceDataGroup({chipfix::bioTemplate({})}),
         "Expected FAC0 identifier but found 0", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only EISO781611Exception is caught: no exception reaches ADD_FAILURE, and any other type
        // escapes and fails the test.
        try {
            TICAODG2File::Create(c.data);
            ADD_FAILURE() << "no exception";
        } catch (const EISO781611Exception& e) {
            EXPECT_STREQ(e.what(), c.msg);
            EXPECT_EQ(e.fP1, c.p1);
            EXPECT_EQ(e.fP2, c.p2);
        }
    }
}

// Outer tag 61 in place of 75 raises the TLV exception with both tags in decimal, 117 and 97.
TEST(ICAODG2, WrongOuterTagRaises)
{
    const Bytes data =
        chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({jpegFace()}))}, 0x61);
    try {
        TICAODG2File::Create(data);
        ADD_FAILURE() << "no exception";
    } catch (const ETLVException& e) {
        EXPECT_STREQ(e.what(), "Tags do not match 117 - 97");
    }
}

// Four faces in one record: a WSQ one, a cut JPEG, a good JPEG and a cut JPEG 2000. Faults come in
// face order with p1 the face index, and only the WSQ face gets the not-decoded message, with its
// type 2 as p2. The good face adds none.
TEST(ICAODG2, FacesThatCannotBeShownAreReportedAndKept)
{
    FaceSpec wsq;
    wsq.imageDataType = 2;
    wsq.imageData = {0xFF, 0xA0, 0xFF, 0xA8, 0x00, 0x02, 0x03, 0x04};
    FaceSpec brokenJpeg;
    brokenJpeg.imageData = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x01};
    FaceSpec brokenJp2;
    brokenJp2.imageDataType = 1;
    brokenJp2.imageData = {0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
    const FaceSpec good = jpegFace(16, 16);

    const auto dg2 = dg2Of({wsq, brokenJpeg, good, brokenJp2});
    const auto images = dg2->faceImages();
    ASSERT_EQ(images.size(), 4u);
    ASSERT_EQ(dg2->Errors().size(), 3u);
    struct Want {
        const char* msg;
        int32_t p1, p2;
    };
    const Want want[] = {
        {"Face image %d of type %d is not decoded  - (TICAODG2File)", 0, 2},
        {"Face image %d does not decode  - (TICAODG2File)", 1, 0},
        {"Face image %d does not decode  - (TICAODG2File)", 3, 0},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dg2->Errors()[i].aType, lfeReadError);
        EXPECT_EQ(dg2->Errors()[i].msg, want[i].msg);
        EXPECT_EQ(dg2->Errors()[i].p1, want[i].p1);
        EXPECT_EQ(dg2->Errors()[i].p2, want[i].p2);
    }

    // The bytes stay; only the conversions give nothing.
    EXPECT_EQ(images[0]->mimetype, "");
    EXPECT_EQ(images[0]->imageBytes, wsq.imageData);
    EXPECT_EQ(images[0]->asJpeg(), nullptr);
    EXPECT_EQ(images[0]->asBitmap(), nullptr);
    EXPECT_EQ(images[1]->asJpeg(), nullptr);
    // The cut JPEG still gives a bitmap object, though an empty one, while the cut JPEG 2000 gives
    // none.
    const auto emptyBitmap = images[1]->asBitmap();
    ASSERT_NE(emptyBitmap, nullptr);
    EXPECT_TRUE(emptyBitmap->empty());
    EXPECT_EQ(images[3]->asBitmap(), nullptr);
    EXPECT_EQ(images[3]->asJpeg(), nullptr);
    EXPECT_NE(images[2]->asJpeg(), nullptr);
}

TEST(ICAODG2, CountsAndLengthsFromTheChipAreBoundedByItsData)
{
    // A face that announces 65535 feature points and a record length of
    // 4 GiB, in a record that announces 65535 faces: one face is read from
    // what is there, its image bytes are what remains.
    FaceSpec f;
    // Forty image bytes follow the face header.
    f.imageData = Bytes(40, 0x11);
    Bytes record = chipfix::facialRecord({f});
    record[12] = 0xFF;  // face count
    record[13] = 0xFF;
    record[14] = record[15] = record[16] = record[17] = 0xFF;  // recordLen
    record[18] = record[19] = 0xFF;                            // feature points
    const auto dg2 = TICAODG2File::Create(chipfix::faceDataGroup({chipfix::bioTemplate(record)}));
    const auto images = dg2->faceImages();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->recordLen, 0xFFFFFFFFll);
    // 52 bytes follow the 20-byte header: six whole points and a cut one.
    EXPECT_EQ(images[0]->featurePoints.size(), 7u);
    // The points take every remaining byte, so no image bytes are left.
    EXPECT_TRUE(images[0]->imageBytes.empty());

    // A plain record length beyond the data: the image is what remains.
    FaceSpec longer = jpegFace(8, 8);
    // This length is far beyond the data, so the image is bounded by the bytes present.
    longer.recordLength = 1000000;
    const auto dg2b = dg2Of({longer});
    EXPECT_EQ(dg2b->faceImages().at(0)->imageBytes, longer.imageData);
    EXPECT_EQ(dg2b->faceImages().at(0)->imageLen, longer.imageData.size());

    // A record length below the header gives no image bytes.
    FaceSpec shorter = jpegFace(8, 8);
    // 20 is below the 32 bytes before the image, so imageLen is 0.
    shorter.recordLength = 20;
    const auto dg2c = dg2Of({shorter});
    EXPECT_TRUE(dg2c->faceImages().at(0)->imageBytes.empty());
    EXPECT_EQ(dg2c->faceImages().at(0)->imageLen, 0u);
}

// Twelve bytes of a second template: the first template's face stays, and the cut is recorded as
// one read error instead of raising.
TEST(ICAODG2, DataCutInALaterTemplateKeepsTheFacesBeforeIt)
{
    const FaceSpec face = jpegFace(8, 8);
    const Bytes whole = chipfix::bioTemplate(chipfix::facialRecord({face}));
    const Bytes cut(whole.begin(), whole.begin() + 12);
    const auto dg2 = TICAODG2File::Create(
        chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({face})), cut}));
    ASSERT_EQ(dg2->faceImages().size(), 1u);
    EXPECT_EQ(dg2->faceImages()[0]->imageBytes, face.imageData);
    ASSERT_EQ(dg2->Errors().size(), 1u);
    EXPECT_EQ(dg2->Errors()[0].aType, lfeReadError);
}

TEST(ICAODG2, EmptyGroupHasNoFaces)
{
    // A group with no templates gives no faces and records no faults.
    const auto dg2 = TICAODG2File::Create(chipfix::faceDataGroup({}));
    EXPECT_TRUE(dg2->faces.empty());
    EXPECT_TRUE(dg2->Errors().empty());
}
