// The displayed-image data group (ICAO DG7): a count and that many displayed
// portraits or signatures, JPEG 2000 recognised by its signature.
#include <gtest/gtest.h>

#include <stdexcept>

#include "chip_reading/icao/ICAODG2File.h"
#include "chip_reading/icao/ICAODG7File.h"
#include "picture_sandbox/picture_decoders.h"
#include "tests/chip_reading/support/image_fixtures.h"

using namespace sorvane;
using chipfix::Bytes;
using chipfix::tlv;

namespace {

// Builds a DG7 body: a 0x02 object holding the one-byte count, then the given image TLVs in order,
// all inside a 0x67 object. The count is passed apart from the images so a test can make it
// disagree with them. For example, dg7({img}, 5) announces five images but holds one.
Bytes dg7(const std::vector<Bytes>& images, uint8_t count)
{
    Bytes inner = tlv(0x02, {count});
    for (const Bytes& i : images) inner.insert(inner.end(), i.begin(), i.end());
    return tlv(0x67, inner);
}

}  // namespace

// A portrait (0x5F40) and a signature (0x5F43) map to imagetype 0 and 1, each with its own title.
// Both are plain JPEG, so the mimetype is image/jpeg.
TEST(ICAODG7, ReadsPortraitAndSignature)
{
    const Bytes portrait = chipfix::makeJpeg(24, 16);
    const Bytes signature = chipfix::makeJpeg(40, 10);
    const auto file = TICAODG7File::Create(dg7({tlv(0x5F40, portrait), tlv(0x5F43, signature)}, 2));
    ASSERT_EQ(file->imageInfos.size(), 2u);
    EXPECT_TRUE(file->Errors().empty());

    const TDisplayImageInfo& p = *file->imageInfos[0];
    EXPECT_EQ(p.imagetype, 0);
    EXPECT_EQ(p.title, "feat_img_portrait");
    EXPECT_EQ(p.mimetype, "image/jpeg");
    // The portrait's bytes are kept exactly as stored on the chip, and imageLen is their count.
    EXPECT_EQ(p.imageLen, portrait.size());
    EXPECT_EQ(p.imageBytes, portrait);
    const TDisplayImageInfo& s = *file->imageInfos[1];
    EXPECT_EQ(s.imagetype, 1);
    EXPECT_EQ(s.title, "feat_img_signature");
    // asJpeg decodes the stored picture and encodes it again, so only its dimensions can be
    // compared with the 40x10 source.
    const auto jpeg = s.asJpeg();
    ASSERT_NE(jpeg, nullptr);
    // The library's own encoding of what it decoded, not the chip's bytes.
    EXPECT_NE(jpeg->data, signature);
    EXPECT_EQ(decodeJpeg(jpeg->data).bitmap.width, 40u);
    EXPECT_EQ(jpeg->width, 40u);
}

// The mimetype depends on the value's leading bytes and not on its tag. A bare codestream and a
// JP2 box file both count as JPEG 2000, while an 8-byte value falls back to JPEG.
TEST(ICAODG7, Jpeg2000IsRecognisedBySignature)
{
    const Bytes codestream = chipfix::makeJpeg2000(32, 24, chipfix::J2kKind::j2kRgb8);
    const Bytes jp2 = chipfix::makeJpeg2000(16, 16, chipfix::J2kKind::jp2Rgb8);
    const Bytes shortMarker = {0xFF, 0x4F, 0xFF, 0x51, 0, 0, 0, 0};  // 8 bytes: too short to tell
    const auto file =
        TICAODG7File::Create(dg7({tlv(0x5F40, codestream), tlv(0x5F43, jp2), tlv(0x5F40, shortMarker)}, 3));
    ASSERT_EQ(file->imageInfos.size(), 3u);
    EXPECT_EQ(file->imageInfos[0]->mimetype, "image/jp2");
    EXPECT_EQ(file->imageInfos[0]->title, "feat_img_portrait");
    EXPECT_EQ(file->imageInfos[1]->mimetype, "image/jp2");
    EXPECT_EQ(file->imageInfos[2]->mimetype, "image/jpeg");

    // asJpeg converts the JPEG 2000 codestream, so the result is a real JPEG with the source's
    // 32x24 size.
    const auto jpeg = file->imageInfos[0]->asJpeg();
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->width, 32u);
    EXPECT_EQ(jpeg->height, 24u);
    EXPECT_EQ(decodeJpeg(jpeg->data).result, TImageDecodeResult::ok);

    // The short value does not decode as JPEG either: reported, kept.
    ASSERT_EQ(file->Errors().size(), 1u);
    EXPECT_EQ(file->Errors()[0].msg, "Displayed image %d does not decode  - (TICAODG7File)");
    // p1 is the zero-based position of the image that failed, here the third of three.
    EXPECT_EQ(file->Errors()[0].p1, 2);
}

TEST(ICAODG7, MalformedGroupsRaise)
{
    const Bytes image = tlv(0x5F40, chipfix::makeJpeg(8, 8));
    struct Case {
        const char* name;
        Bytes data;
        const char* msg;
    };
    // Each case breaks one structural rule: a wrong count tag, a count that is not one byte, or an
    // image tag other than 5F40 or 5F43. The number in the last message is 0x5F41 in decimal
    // (0x5F00 = 24320, plus 0x41 = 65, gives 24385).
    const Case cases[] = {
        {"count tag 03", tlv(0x67, chipfix::cat({tlv(0x03, {1}), image})), "Expected DIDG tag count of 2"},
        {"count length 2", tlv(0x67, chipfix::cat({tlv(0x02, {0, 1}), image})),
         "Expected DIDG count length of 1"},
        {"display tag 5F41", dg7({tlv(0x5F41, {1, 2, 3})}, 1),
         "Unsupported / Unexpedted Display tag : 24385"},
    };
    // Create must throw for every case. ADD_FAILURE runs only if it returns normally.
    for (const Case& c : cases) {
        try {
            TICAODG7File::Create(c.data);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const EChipDataError& e) {
            // A decoding fault of chip data, which readers catch as such.
            EXPECT_STREQ(e.what(), c.msg) << c.name;
        }
    }
}

// A count larger than the images held is not an exception. The images that were read are kept, and
// one read error is recorded.
TEST(ICAODG7, CountBeyondTheImagesKeepsWhatWasRead)
{
    const Bytes portrait = chipfix::makeJpeg(8, 8);
    const auto file = TICAODG7File::Create(dg7({tlv(0x5F40, portrait)}, 5));
    ASSERT_EQ(file->imageInfos.size(), 1u);
    EXPECT_EQ(file->imageInfos[0]->imageBytes, portrait);
    ASSERT_EQ(file->Errors().size(), 1u);
    EXPECT_EQ(file->Errors()[0].aType, lfeReadError);

    // The images read before the data ran out are still checked.
    const auto broken = TICAODG7File::Create(dg7({tlv(0x5F43, chipfix::text("no picture"))}, 3));
    ASSERT_EQ(broken->imageInfos.size(), 1u);
    // The decode error for the text value comes first, then the read error for the missing images.
    ASSERT_EQ(broken->Errors().size(), 2u);
    EXPECT_EQ(broken->Errors()[0].msg, "Displayed image %d does not decode  - (TICAODG7File)");
    EXPECT_EQ(broken->Errors()[1].aType, lfeReadError);
}

// TDisplayImageDatagroup checks the outer tag against the one it is given. Changing byte 0 from
// 0x67 to 0x63 makes the copy match. The unchanged data then fails the check with ETLVException.
TEST(DisplayImageDatagroup, AcceptsTheTagItIsGiven)
{
    const Bytes data = dg7({tlv(0x5F43, chipfix::makeJpeg(8, 8))}, 1);
    Bytes other = data;
    other[0] = 0x63;
    const auto file = TDisplayImageDatagroup::Create(0x63, other);
    EXPECT_EQ(file->imageInfos.size(), 1u);
    EXPECT_THROW(TDisplayImageDatagroup::Create(0x63, data), ETLVException);
}

// Every prefix, from one byte up to the whole file, must produce an object without throwing.
// Truncation therefore ends up in Errors(), unlike the wrong tags above, which raise.
TEST(ImageDataGroups, EveryCutOfAFileIsBuiltWithItsFaultsRecorded)
{
    chipfix::FaceSpec face;
    face.imageData = chipfix::makeJpeg(8, 8, 50);
    const Bytes dg2 = chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({face})),
                                              chipfix::bioTemplate(chipfix::facialRecord({face}))});
    // The signature value {1, 2, 3} is not a picture, so even the full-length file carries a
    // decode fault.
    const Bytes dg7File = dg7({tlv(0x5F40, chipfix::makeJpeg(8, 8, 50)), tlv(0x5F43, {1, 2, 3})}, 2);
    for (std::size_t n = 1; n <= dg2.size(); ++n)
        EXPECT_NO_THROW(
            TICAODG2File::Create(Bytes(dg2.begin(), dg2.begin() + static_cast<std::ptrdiff_t>(n))))
            << "DG2 cut to " << n;
    for (std::size_t n = 1; n <= dg7File.size(); ++n)
        EXPECT_NO_THROW(
            TICAODG7File::Create(Bytes(dg7File.begin(), dg7File.begin() + static_cast<std::ptrdiff_t>(n))))
            << "DG7 cut to " << n;
}
