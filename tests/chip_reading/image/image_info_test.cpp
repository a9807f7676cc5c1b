// The image holder: conversions by MIME type, the image stream limited to
// its length, the displayed-image constructor for the licence signature, and
// the deadline each picture is given.
#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "chip_reading/image/DisplayImageInfo.h"
#include "chip_reading/image/ImageInfo.h"
#include "picture_sandbox/picture_decoders.h"
#include "picture_sandbox/picture_process.h"
#include "tests/chip_reading/support/image_fixtures.h"

using namespace sorvane;
using chipfix::Bytes;

TEST(ImageInfo, ConversionsFollowTheMimeType)
{
    const Bytes jpeg = chipfix::makeJpeg(20, 10);
    const Bytes jp2 = chipfix::makeJpeg2000(16, 8, chipfix::J2kKind::j2kRgb8);
    const Bytes junk = chipfix::text("junk junk junk");
    struct Case {
        const char* name;
        std::string mime;
        Bytes data;
        bool bitmap;       // asBitmap gives a bitmap
        bool bitmapEmpty;  // ... an empty one
        bool jpegOut;      // asJpeg gives a picture
        TImageDecodeState state;
    };
    const Case cases[] = {
        {"JPEG", "image/jpeg", jpeg, true, false, true, TImageDecodeState::decoded},
        {"broken JPEG", "image/jpeg", junk, true, true, false, TImageDecodeState::undecodable},
        {"JPEG 2000", "image/jp2", jp2, true, false, true, TImageDecodeState::decoded},
        {"broken JPEG 2000", "image/jp2", junk, false, false, false, TImageDecodeState::undecodable},
        {"WSQ", "image/x-wsq", junk, false, false, false, TImageDecodeState::notDecoded},
        {"no MIME type", "", jpeg, false, false, false, TImageDecodeState::notDecoded},
        {"MIME type in other case", "IMAGE/JPEG", jpeg, false, false, false, TImageDecodeState::notDecoded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TImageInfo info(0, c.mime, 0, 0, c.data);
        EXPECT_EQ(info.imageLen, c.data.size());
        EXPECT_EQ(info.decodeState(), c.state);
        const auto bmp = info.asBitmap();
        EXPECT_EQ(bmp != nullptr, c.bitmap);
        if (bmp) {
            EXPECT_EQ(bmp->empty(), c.bitmapEmpty);
        }
        EXPECT_EQ(info.asJpeg() != nullptr, c.jpegOut);
    }
}

TEST(ImageInfo, ImageStreamIsLimitedToImageLen)
{
    const Bytes jpeg = chipfix::makeJpeg(20, 10);
    TImageInfo info(0, "image/jpeg", 0, 0, chipfix::cat({jpeg, Bytes(50, 0x00)}));
    info.imageLen = static_cast<uint32_t>(jpeg.size());
    const auto out = info.asJpeg();
    ASSERT_NE(out, nullptr);
    // The library's own encoding of the decoded pixels, never the chip's bytes.
    EXPECT_NE(out->data, jpeg);
    EXPECT_EQ(decodeJpeg(out->data).result, TImageDecodeResult::ok);
    EXPECT_EQ(out->width, 20u);
    EXPECT_EQ(out->height, 10u);

    // A length beyond the bytes reads only the bytes.
    info.imageLen = 1u << 30;
    EXPECT_EQ(info.imageStream().size(), jpeg.size() + 50);
    // A length that cuts the picture's coded data short leaves a damaged but
    // shown picture.
    std::size_t sos = 0;
    while (sos + 1 < jpeg.size() && !(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA)) ++sos;
    info.imageLen = static_cast<uint32_t>(sos + (jpeg.size() - sos) / 2);
    EXPECT_EQ(info.decodeState(), TImageDecodeState::damaged);
    EXPECT_NE(info.asJpeg(), nullptr);
}

TEST(ImageInfo, EmptyHolderAndRecordLengths)
{
    const TImageInfo empty;
    EXPECT_EQ(empty.imagetype, -1);
    EXPECT_EQ(empty.imageLen, 0u);
    EXPECT_EQ(empty.getRecordLength(), 0);
    EXPECT_EQ(empty.asBitmap(), nullptr);

    // Displayed image: display tag (2 bytes) + length field + value.
    auto portrait = TDisplayImageInfo::fromInfoD(0, "image/jpeg", 0, 0, Bytes(200, 1), "x");
    EXPECT_EQ(portrait->getRecordLength(), 2 + 2 + 200);
    auto small = TDisplayImageInfo::fromInfoD(1, "image/jpeg", 0, 0, Bytes(5, 1), "x");
    EXPECT_EQ(small->getRecordLength(), 2 + 1 + 5);
    // Types without a display tag count no tag bytes.
    auto finger = TDisplayImageInfo::fromInfoD(2, "x-wsq", 0, 0, Bytes(300, 1), "x");
    EXPECT_EQ(finger->getRecordLength(), 3 + 300);
}

TEST(DisplayImageInfo, TypeSetsTheTitleAndFromInfoDReplacesIt)
{
    struct Case {
        int32_t type;
        const char* title;
    };
    const Case cases[] = {
        {0, "feat_img_portrait"},
        {1, "feat_img_signature"},
        {2, "feat_img_finger"},
        {3, "feat_img_iris"},
        {7, "kept"},
    };
    for (const Case& c : cases) {
        TDisplayImageInfo info;
        info.title = "kept";
        info.Setimagetype(c.type);
        EXPECT_EQ(info.imagetype, c.type);
        EXPECT_EQ(info.title, c.title) << c.type;
    }
    EXPECT_EQ(displayMimeForType(0), "image/jpeg");
    EXPECT_EQ(displayMimeForType(1), "image/jpeg");
    EXPECT_EQ(displayMimeForType(2), "x-wsq");
    EXPECT_EQ(displayMimeForType(3), "");

    // The licence signature as WSQ: kept, never converted.
    const Bytes wsq = {0xFF, 0xA0, 0xFF, 0xA8, 1, 2, 3};
    const auto sig = TDisplayImageInfo::fromInfoD(63, "image/x-wsq", 0, 0, wsq, "feat_img_signature");
    EXPECT_EQ(sig->imagetype, 63);
    EXPECT_EQ(sig->title, "feat_img_signature");
    EXPECT_EQ(sig->mimetype, "image/x-wsq");
    EXPECT_EQ(sig->imageBytes, wsq);
    EXPECT_EQ(sig->imageLen, wsq.size());
    EXPECT_EQ(sig->asJpeg(), nullptr);
    EXPECT_EQ(sig->asBitmap(), nullptr);

    // The title given replaces the one the type set.
    const auto portrait = TDisplayImageInfo::fromInfoD(0, "image/jpeg", 3, 4, {}, "other");
    EXPECT_EQ(portrait->title, "other");
    EXPECT_EQ(portrait->width, 3u);
    EXPECT_EQ(portrait->height, 4u);
}

// One decode serves the holder's check and both conversions; new bytes are
// decoded anew.
TEST(ImageInfo, DecodesOnceForItsCheckAndConversions)
{
    for (const char* mime : {"image/jpeg", "image/jp2"}) {
        SCOPED_TRACE(mime);
        const Bytes data = std::string(mime) == "image/jpeg"
                               ? chipfix::makeJpeg(20, 10)
                               : chipfix::makeJpeg2000(20, 10, chipfix::J2kKind::j2kRgb8);
        TImageInfo info(0, mime, 0, 0, data);
        const uint64_t before = imageDecodeCount();
        EXPECT_EQ(info.decodeState(), TImageDecodeState::decoded);
        ASSERT_NE(nullptr, info.asBitmap());
        ASSERT_NE(nullptr, info.asJpeg());
        EXPECT_EQ(info.asBitmap()->width, 20u);
        EXPECT_EQ(1u, imageDecodeCount() - before);

        info.imageBytes = chipfix::text("junk junk junk");
        info.imageLen = static_cast<uint32_t>(info.imageBytes.size());
        EXPECT_EQ(info.decodeState(), TImageDecodeState::undecodable);
        EXPECT_EQ(2u, imageDecodeCount() - before);
    }
}

// Past the deadline of the scope it is asked in, a picture is not decoded,
// and stays so when asked again after the scope; before it, it decodes.
TEST(ImageInfo, APictureAskedForAfterTheDeadlineIsNeverDecoded)
{
    const Bytes jp2 = chipfix::makeJpeg2000(16, 8, chipfix::J2kKind::j2kRgb8);
    const auto now = std::chrono::steady_clock::now();
    const TImageInfo late(0, "image/jp2", 0, 0, jp2);
    const TImageInfo early(0, "image/jp2", 0, 0, jp2);
    const uint64_t before = imageDecodeCount();
    {
        const TImageDecodeDeadline deadline(now + std::chrono::hours(1));
        EXPECT_EQ(early.decodeState(), TImageDecodeState::decoded);
        {
            const TImageDecodeDeadline passed(now - std::chrono::milliseconds(1));
            EXPECT_TRUE(TImageDecodeDeadline::passed());
            EXPECT_EQ(late.decodeState(), TImageDecodeState::notDecoded);
            EXPECT_EQ(nullptr, late.asBitmap());
        }
        EXPECT_FALSE(TImageDecodeDeadline::passed());
    }
    EXPECT_EQ(nullptr, late.asJpeg());
    EXPECT_EQ(TImageDecodeState::notDecoded, late.decodeState());
    EXPECT_NE(nullptr, early.asJpeg());
    EXPECT_EQ(1u, imageDecodeCount() - before);
}

namespace {

using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A clock the test moves, and a decoder in place of the helper that notes
// the time each picture is given and takes as long as the test says.
TClock::time_point gNow;
milliseconds gDecodeTakes{0};
std::vector<TClock::duration> gGiven;

TClock::time_point fakeNow()
{
    return gNow;
}

TDecodedImage noteDeadline(TPictureKind, std::span<const uint8_t>, TClock::time_point deadline, uint64_t)
{
    gGiven.push_back(deadline - gNow);
    gNow += gDecodeTakes;
    TDecodedImage out;
    out.result = TImageDecodeResult::stopped;
    out.error = "not decoded here";
    return out;
}

class PictureDeadlines : public ::testing::Test {
protected:
    void SetUp() override
    {
        gNow = TClock::time_point{} + std::chrono::hours(1);
        gDecodeTakes = milliseconds(0);
        gGiven.clear();
        setPictureDecoder(noteDeadline, fakeNow);
    }
    void TearDown() override { setPictureDecoder(nullptr, nullptr); }

    // The time the next picture decoded now is given.
    static TClock::duration givenNow()
    {
        const TImageInfo picture(0, "image/jpeg", 0, 0, chipfix::makeJpeg(20, 10));
        picture.decodeState();
        return gGiven.empty() ? TClock::duration::max() : gGiven.back();
    }
};

}  // namespace

// A picture is given the smallest of its own second, what is left of its
// data group's 3 s, of the read's 6 s of picture time and of the read's time
// limit, whichever binds; the figures are the documented bounds, written
// out.
TEST_F(PictureDeadlines, EachPictureGetsTheSmallestOfItsBounds)
{
    {
        SCOPED_TRACE("alone: its own second");
        EXPECT_EQ(givenNow(), milliseconds(1000));
    }
    {
        SCOPED_TRACE("2.5 s into its data group: the group's last half second");
        const TImagePictureGroup group;
        gNow += milliseconds(2500);
        EXPECT_EQ(givenNow(), milliseconds(500));
    }
    {
        SCOPED_TRACE("a read whose time limit comes in 300 ms: stopped at that limit");
        const TImageDecodeDeadline read(gNow + milliseconds(300));
        EXPECT_EQ(givenNow(), milliseconds(300));
    }
    {
        SCOPED_TRACE("after 5.8 s of a read's pictures: its last 200 ms of picture time");
        const TImageDecodeDeadline read(std::nullopt);
        gDecodeTakes = milliseconds(5800);
        givenNow();
        gDecodeTakes = milliseconds(0);
        EXPECT_EQ(givenNow(), milliseconds(200));
    }
    {
        SCOPED_TRACE("in a data group of a read, with time left in both: its own second");
        const TImageDecodeDeadline read(gNow + std::chrono::minutes(1));
        const TImagePictureGroup group;
        gNow += milliseconds(1500);
        EXPECT_EQ(givenNow(), milliseconds(1000));
    }
}
