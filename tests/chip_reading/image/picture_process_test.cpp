// Pictures decoded in the helper process: what it gives back, what a helper
// that crashes, overruns its memory or its time, breaks its system-call
// filter or answers nonsense gives (a fault with its reason, and the next
// picture decodes), the budgets of a data group and a read, and that no
// helper process is left behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "chip_reading/icao/ICAODG2File.h"
#include "chip_reading/image/ImageInfo.h"
#include "chip_reading/image/picture_process.h"
#include "tests/chip_reading/support/image_fixtures.h"

using namespace sorvane;
using chipfix::Bytes;

namespace {

using TClock = std::chrono::steady_clock;

// No child of this process is left, running or unreaped.
bool noHelperLeft()
{
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// While one lives, the misbehaving helper is started instead of the real one.
class MisbehavingHelper {
public:
    MisbehavingHelper()
    {
        setPictureHelperPath(
            (std::filesystem::path(pictureHelperPath()).parent_path() / "misbehaving-picture-helper")
                .string());
    }
    ~MisbehavingHelper() { setPictureHelperPath({}); }
    MisbehavingHelper(const MisbehavingHelper&) = delete;
    MisbehavingHelper& operator=(const MisbehavingHelper&) = delete;
};

TDecodedImage decodeSoon(TPictureKind kind, const Bytes& data)
{
    return decodeInPictureHelper(kind, data, TClock::now() + std::chrono::seconds(5), kMaxImagePixels);
}

std::vector<std::string> messages(const TTagLDSFile& file)
{
    std::vector<std::string> out;
    for (const TLDSError& e : file.Errors()) out.push_back(e.msg + " " + std::to_string(e.p1));
    return out;
}

}  // namespace

TEST(PictureHelper, DecodesAsTheCodecsDoInItsOwnProcess)
{
    const Bytes jpeg = chipfix::makeJpeg(20, 10);
    const Bytes jp2 = chipfix::makeJpeg2000(16, 8, chipfix::J2kKind::jp2Rgb8);
    for (const auto& [kind, data] :
         {std::pair{TPictureKind::jpeg, jpeg}, std::pair{TPictureKind::jpeg2000, jp2}}) {
        const TDecodedImage here = kind == TPictureKind::jpeg ? decodeJpeg(data) : decodeJpeg2000(data);
        const TDecodedImage there = decodeSoon(kind, data);
        ASSERT_EQ(there.result, TImageDecodeResult::ok) << there.error;
        EXPECT_EQ(there.bitmap.width, here.bitmap.width);
        EXPECT_EQ(there.bitmap.height, here.bitmap.height);
        EXPECT_EQ(there.bitmap.pixels, here.bitmap.pixels);
    }
    // A refusal comes back with the decoder's reason.
    const TDecodedImage refused = decodeSoon(TPictureKind::jpeg, chipfix::text("junk junk"));
    EXPECT_EQ(refused.result, TImageDecodeResult::failed);
    EXPECT_NE(refused.error.find("JPEG"), std::string::npos) << refused.error;
    EXPECT_TRUE(noHelperLeft());
}

TEST(PictureHelper, AHelperThatFailsGivesItsReasonAndTheNextPictureDecodes)
{
    const MisbehavingHelper misbehaving;
    const Bytes good = chipfix::makeJpeg(20, 10);
    struct Case {
        char first;
        const char* reason;
    };
    const Case cases[] = {
        {'C', "crashed (signal 4"},
        {'M', "needs more than the decoder's memory limit of 256 MB"},
        {'S', "was stopped by its system-call filter"},
        {'G', "gave a malformed answer"},
        {'T', "ran past its time limit and was stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        Bytes data = good;
        data[0] = static_cast<uint8_t>(c.first);
        const TDecodedImage img = decodeInPictureHelper(
            TPictureKind::jpeg, data, TClock::now() + std::chrono::milliseconds(500), kMaxImagePixels);
        EXPECT_EQ(img.result, TImageDecodeResult::stopped);
        EXPECT_NE(img.error.find(c.reason), std::string::npos) << img.error;
        EXPECT_TRUE(img.bitmap.empty());
        EXPECT_TRUE(noHelperLeft());
        EXPECT_EQ(decodeSoon(TPictureKind::jpeg, good).result, TImageDecodeResult::ok);
    }
    // A helper that cannot be started.
    setPictureHelperPath("/nonexistent/sorvane-pictures");
    const TDecodedImage none = decodeSoon(TPictureKind::jpeg, good);
    EXPECT_EQ(none.result, TImageDecodeResult::stopped);
    EXPECT_NE(none.error.find("not started"), std::string::npos) << none.error;
}

// A face data group whose helper crashes on one face: that face gets an
// fault with the reason, the others decode.
TEST(PictureHelper, ACrashedDecodeIsReportedForItsPictureOnly)
{
    const MisbehavingHelper misbehaving;
    chipfix::FaceSpec face;
    face.imageData = chipfix::makeJpeg(20, 10);
    chipfix::FaceSpec crashing = face;
    crashing.imageData[0] = 'C';
    const auto dg2 = TICAODG2File::Create(
        chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({face, crashing, face}))}));
    const auto images = dg2->faceImages();
    ASSERT_EQ(images.size(), 3u);
    EXPECT_NE(images[0]->asJpeg(), nullptr);
    EXPECT_EQ(images[1]->asJpeg(), nullptr);
    EXPECT_NE(images[2]->asJpeg(), nullptr);
    const std::vector<std::string> faults = messages(*dg2);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].rfind("Face image %d does not decode: the picture decoder crashed (signal 4", 0), 0u)
        << faults[0];
    EXPECT_EQ(faults[0].substr(faults[0].size() - 2), " 1");
}

// Thousands of faces may be declared; a data group decodes a handful and
// keeps the others as bytes, each with a note.
TEST(PictureHelper, ADataGroupOverItsBudgetKeepsTheRestAsBytes)
{
    chipfix::FaceSpec face;
    face.imageData = chipfix::makeJpeg(20, 10);
    const std::vector<chipfix::FaceSpec> faces(kMaxPicturesPerGroup + 3, face);
    const uint64_t before = imageDecodeCount();
    const auto dg2 =
        TICAODG2File::Create(chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord(faces))}));
    EXPECT_EQ(imageDecodeCount() - before, static_cast<uint64_t>(kMaxPicturesPerGroup));
    const auto images = dg2->faceImages();
    ASSERT_EQ(images.size(), faces.size());
    std::vector<std::string> want;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const bool decoded = i < static_cast<std::size_t>(kMaxPicturesPerGroup);
        EXPECT_EQ(images[i]->asJpeg() != nullptr, decoded) << i;
        EXPECT_EQ(images[i]->imageBytes, face.imageData);
        if (!decoded)
            want.push_back(
                "Face image %d is not decoded: over the 4 pictures a data group may decode  - "
                "(TICAODG2File) " +
                std::to_string(i));
    }
    EXPECT_EQ(messages(*dg2), want);
    // Asked again later, they stay undecoded.
    EXPECT_EQ(images.back()->decodeState(), TImageDecodeState::notDecoded);
    EXPECT_EQ(imageDecodeCount() - before, static_cast<uint64_t>(kMaxPicturesPerGroup));
}

// A read decodes at most kMaxPixelsPerRead pixels over all its pictures.
TEST(PictureHelper, AReadDecodesABoundedNumberOfPixels)
{
    const Bytes large = chipfix::makeJpeg(1448, 1448, 50);
    std::vector<std::unique_ptr<TImageInfo>> images;
    for (int i = 0; i < 5; ++i) images.push_back(std::make_unique<TImageInfo>(0, "image/jpeg", 0, 0, large));
    const TImageDecodeDeadline read(std::nullopt);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(images[i]->decodeState(), TImageDecodeState::decoded) << i;
    EXPECT_EQ(images[4]->decodeState(), TImageDecodeState::notDecoded);
    EXPECT_EQ(images[4]->decodeResult(), TImageDecodeResult::overBudget);
    EXPECT_NE(images[4]->decodeReason().find("over the pixels the read may still decode"), std::string::npos)
        << images[4]->decodeReason();
    EXPECT_TRUE(noHelperLeft());
}

// The read's time limit ends a decode that runs then, and nothing is
// decoded after it; no helper is left.
TEST(PictureHelper, AReadPastItsLimitDecodesNothingMore)
{
    const MisbehavingHelper misbehaving;
    Bytes endless = chipfix::makeJpeg(20, 10);
    endless[0] = 'T';
    const TImageInfo running(0, "image/jpeg", 0, 0, endless);
    const TImageInfo after(0, "image/jpeg", 0, 0, chipfix::makeJpeg(20, 10));
    {
        const TImageDecodeDeadline read(TClock::now() + std::chrono::milliseconds(300));
        EXPECT_EQ(running.decodeState(), TImageDecodeState::undecodable);
        EXPECT_NE(running.decodeReason().find("time limit"), std::string::npos) << running.decodeReason();
        EXPECT_TRUE(noHelperLeft());
        const uint64_t before = imageDecodeCount();
        EXPECT_EQ(after.decodeState(), TImageDecodeState::notDecoded);
        EXPECT_EQ(imageDecodeCount(), before);
    }
    EXPECT_EQ(after.asJpeg(), nullptr);
}
