// Photos from outside the program (the chip result's face, the eID card's
// photo) are decoded only inside their bounds and only by the picture
// helper: the headers are read first (as a decoder walks them), a picture
// with too many scans, too many pixels or a frame kind the source never
// writes is refused without being decoded. The loader decodes off the
// calling thread: it returns at once, a newer photo drops an older one and
// kills its helper at once, a photo may wait seconds for a busy processor
// while its bound ends one that does not come, and no worker thread or
// helper outlives its photo or the loader.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/clients/bounded_photo.h"
#include "app/clients/uSorvaneResultData.h"
#include "picture_sandbox/picture_process.h"
#include "tests/app/clients/clients_test_util.h"
#include "tests/app/clients/photo_helpers.h"
#include "tests/support/child_processes.h"
#include "tests/support/test_files.h"

using clients_test::pumpFor;
using clients_test::pumpUntil;
using photo_test::HelperInPlace;
using photo_test::helperRunning;
using photo_test::jpeg;
using photo_test::threadCount;
using photo_test::withScans;
using velmora::TPhotoBounds;

namespace {

// A picture whose header walk goes wrong when a stand-alone marker without
// a length (RST0..7 or TEM) is read as if it had one: after SOI comes the
// marker, then `hidden` (a JPEG without its SOI), then, where the two bytes
// after the marker would send a wrong walk, a 1 x 1 frame and one scan.
QByteArray behindAMarkerWithoutLength(const QByteArray& hidden, char marker)
{
    QByteArray out("\xFF\xD8\xFF", 3);
    out += marker;
    const QByteArray body = hidden.mid(2);
    const int wrongLength = (static_cast<unsigned char>(body[0]) << 8) | static_cast<unsigned char>(body[1]);
    EXPECT_LT(body.size(), wrongLength) << "the hidden picture must fit before the decoy";
    out += body;
    out += QByteArray(4 + wrongLength - out.size(), '\0');
    static const unsigned char kDecoy[] = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x01, 0x00, 0x01,
                                           0x01, 0x01, 0x11, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01,
                                           0x01, 0x00, 0x00, 0x3F, 0x00, 0x00, 0xFF, 0xD9};
    return out + QByteArray(reinterpret_cast<const char*>(kDecoy), sizeof kDecoy);
}

std::string chipDocument(const QByteArray& photo)
{
    return R"({"photos":[{"width":1,"height":1,"data":")" + photo.toBase64().toStdString() + R"("}]})";
}

}  // namespace

TEST(BoundedPhoto, HeadersOutsideTheBoundsAreRefusedUndecoded)
{
    const QByteArray baseline = jpeg(40, 50, false);
    const QByteArray progressive = jpeg(40, 50, true);
    const QByteArray manyScans = withScans(progressive, 5000);
    struct Case {
        const char* name;
        QByteArray data;
        TPhotoBounds bounds;
        bool shown;
    };
    const Case cases[] = {
        {"baseline, chip", baseline, velmora::kChipPhotoBounds, true},
        {"progressive, chip", progressive, velmora::kChipPhotoBounds, false},
        {"baseline, eID", baseline, velmora::kEidPhotoBounds, true},
        {"progressive, eID", progressive, velmora::kEidPhotoBounds, true},
        {"5000 scans, eID", manyScans, velmora::kEidPhotoBounds, false},
        {"more pixels than allowed", baseline, TPhotoBounds{1999, 1, false, 1000}, false},
        {"cut in its headers", baseline.left(30), velmora::kEidPhotoBounds, false},
        {"no JPEG", QByteArray("not a picture at all"), velmora::kEidPhotoBounds, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(velmora::jpegWithinBounds(c.data, c.bounds), c.shown);
        const QImage image = velmora::decodeBoundedJpeg(c.data, c.bounds);
        EXPECT_EQ(!image.isNull(), c.shown);
        if (c.shown) {
            EXPECT_EQ(image.size(), QSize(40, 50));
        }
    }
    EXPECT_TRUE(test_support::noChildLeft());
}

// RST0..7 and TEM stand alone, and FF 00 between markers is no marker at
// all (the decoder discards it and looks on), nor is a fill byte FF: a walk
// that reads a length after them skips what a decoder reads, so a 2048 x
// 2048 picture behind them would pass as the 1 x 1 decoy. The walk sees the
// real picture: over the bounds, refused; inside them, shown.
TEST(BoundedPhoto, MarkersWithoutALengthAreWalkedAsADecoderWalksThem)
{
    const QByteArray large = jpeg(2048, 2048, false, QImage::Format_Grayscale8);
    const QByteArray small = jpeg(40, 50, false);
    for (const char marker : {'\xD0', '\xD7', '\x01', '\x00', '\xFF'}) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(marker)));
        std::string why;
        const QByteArray hidden = behindAMarkerWithoutLength(large, marker);
        EXPECT_FALSE(velmora::jpegWithinBounds(hidden, velmora::kEidPhotoBounds, &why));
        EXPECT_EQ(why, "JPEG picture size out of bounds");
        EXPECT_TRUE(velmora::decodeBoundedJpeg(hidden, velmora::kEidPhotoBounds).isNull());
        const QByteArray shown = behindAMarkerWithoutLength(small, marker);
        EXPECT_TRUE(velmora::jpegWithinBounds(shown, velmora::kEidPhotoBounds, &why)) << why;
        EXPECT_EQ(velmora::decodeBoundedJpeg(shown, velmora::kEidPhotoBounds).size(), QSize(40, 50));
    }
    EXPECT_TRUE(test_support::noChildLeft());
}

// Each bound holds the frame kinds its source writes: the chip library's
// faces are baseline only, an eID photo baseline or progressive. A one-scan
// picture of another kind (progressive, lossless, arithmetic coded) is
// refused for its kind, whatever else it keeps to.
TEST(BoundedPhoto, FrameKindsTheSourceNeverWritesAreRefused)
{
    const QByteArray baseline = jpeg(40, 50, false);
    const qsizetype sof = baseline.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    const auto ofKind = [&](unsigned char kind) {
        QByteArray out = baseline;
        out[sof + 1] = static_cast<char>(kind);
        return out;
    };
    struct Case {
        unsigned char kind;
        TPhotoBounds bounds;
        bool shown;
    };
    const Case cases[] = {
        {0xC0, velmora::kChipPhotoBounds, true},  {0xC1, velmora::kChipPhotoBounds, true},
        {0xC2, velmora::kChipPhotoBounds, false}, {0xC3, velmora::kChipPhotoBounds, false},
        {0xC9, velmora::kChipPhotoBounds, false}, {0xC2, velmora::kEidPhotoBounds, true},
        {0xC3, velmora::kEidPhotoBounds, false},  {0xC5, velmora::kEidPhotoBounds, false},
        {0xC9, velmora::kEidPhotoBounds, false},  {0xCA, velmora::kEidPhotoBounds, false},
        {0xCB, velmora::kEidPhotoBounds, false},  {0xCF, velmora::kEidPhotoBounds, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SCOPED_TRACE(c.bounds.progressive ? "eID" : "chip");
        std::string why;
        EXPECT_EQ(velmora::jpegWithinBounds(ofKind(c.kind), c.bounds, &why), c.shown) << why;
        if (!c.shown) {
            EXPECT_EQ(why, "JPEG frame kind not shown");
        }
    }
}

// The program shows the face the chip library made (a baseline JPEG); a
// picture it did not make, such as the chip's own progressive bytes, is not
// decoded by the program and the placeholder shows.
TEST(BoundedPhoto, TheProgramShowsOnlyTheLibrarysFace)
{
    const velmora::TSorvaneResult made(chipDocument(jpeg(40, 50, false)));
    EXPECT_EQ(velmora::decodeBoundedJpeg(made.firstPhotoJpeg(), velmora::kChipPhotoBounds).size(),
              QSize(40, 50));
    const velmora::TSorvaneResult chipBytes(chipDocument(withScans(jpeg(40, 50, true), 256)));
    EXPECT_TRUE(chipBytes.hasPhoto());
    EXPECT_TRUE(velmora::decodeBoundedJpeg(chipBytes.firstPhotoJpeg(), velmora::kChipPhotoBounds).isNull());
}

namespace {

struct Shown {
    int count = 0;
    QImage photo;
    velmora::TPhotoLoader::TShown record()
    {
        return [this](const QImage& p) {
            ++count;
            photo = p;
        };
    }
};

}  // namespace

// load() returns before the helper has answered (the helper is still
// there); the face arrives later, once, through the event loop, also from a
// helper that answers after a second and a half; each photo starts one
// helper, and neither a worker thread nor a helper is left.
TEST(PhotoLoader, TheFaceComesLaterThroughTheEventLoop)
{
    const std::size_t threads = threadCount();
    const uint64_t decodes = sorvane::imageDecodeCount();
    velmora::TPhotoLoader loader;
    Shown shown;
    {
        const HelperInPlace late("late-picture-helper");
        loader.load(jpeg(40, 50, false), velmora::kChipPhotoBounds, shown.record());
        EXPECT_TRUE(loader.pending());
        // Started by a worker: wait for the helper to exist, then see that
        // nothing was handed on while it runs.
        ASSERT_TRUE(pumpUntil(helperRunning));
        EXPECT_EQ(shown.count, 0);
        ASSERT_TRUE(pumpUntil([&] { return loader.workers() == 0; }));
        EXPECT_EQ(shown.count, 1);
        EXPECT_EQ(shown.photo.size(), QSize(40, 50));
    }
    loader.load(jpeg(40, 50, false), velmora::kChipPhotoBounds, shown.record());
    EXPECT_EQ(shown.count, 1) << "not on the calling thread";
    ASSERT_TRUE(pumpUntil([&] { return !loader.pending() && loader.workers() == 0; }));
    EXPECT_EQ(shown.count, 2);
    EXPECT_EQ(shown.photo.size(), QSize(40, 50));
    EXPECT_EQ(sorvane::imageDecodeCount() - decodes, 2u);
    EXPECT_TRUE(test_support::noChildLeft());
    EXPECT_EQ(threadCount(), threads);
}

// A helper that answers after a second and a half, as one kept from the
// processor by a busy machine does, still shows under the program's bounds
// (the chip's and the eID's): they give a photo wall-clock time beyond the
// helper's processor second. Under a bound it answers past, it is killed
// and reaped at the bound, the answer is a null picture, and the worker is
// joined.
TEST(PhotoLoader, APhotoMayWaitForTheProcessorUpToItsBound)
{
    const HelperInPlace late("late-picture-helper");
    velmora::TPhotoLoader loader;
    struct Case {
        const char* name;
        TPhotoBounds bounds;
        bool shown;
    };
    TPhotoBounds oneSecond = velmora::kEidPhotoBounds;
    oneSecond.waitMs = 1000;
    const Case cases[] = {
        {"chip", velmora::kChipPhotoBounds, true},
        {"eID", velmora::kEidPhotoBounds, true},
        {"a bound of 1 s", oneSecond, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        loader.load(jpeg(40, 50, false), c.bounds, shown.record());
        ASSERT_TRUE(pumpUntil([&] { return loader.workers() == 0; }));
        EXPECT_EQ(shown.count, 1);
        EXPECT_EQ(shown.photo.isNull(), !c.shown);
        EXPECT_TRUE(test_support::noChildLeft());
    }
}

// A newer photo, or cancel(), drops the older one: its answer is never
// handed on, though its worker is joined when it comes.
TEST(PhotoLoader, ANewerPhotoDropsTheOlder)
{
    velmora::TPhotoLoader loader;
    Shown older, newer;
    loader.load(jpeg(40, 50, false), velmora::kEidPhotoBounds, older.record());
    loader.load(jpeg(30, 20, false), velmora::kEidPhotoBounds, newer.record());
    ASSERT_TRUE(pumpUntil([&] { return loader.workers() == 0; }));
    EXPECT_EQ(older.count, 0);
    EXPECT_EQ(newer.count, 1);
    EXPECT_EQ(newer.photo.size(), QSize(30, 20));

    loader.load(jpeg(40, 50, false), velmora::kEidPhotoBounds, older.record());
    loader.cancel();
    EXPECT_FALSE(loader.pending());
    ASSERT_TRUE(pumpUntil([&] { return loader.workers() == 0; }));
    EXPECT_EQ(older.count, 0);
    EXPECT_TRUE(test_support::noChildLeft());
}

namespace {

// The tests' misbehaving helper under a name that makes it wait without end
// on every picture; started in place of the picture helper while use()
// holds, and kept on disk while this lives (a helper being started still
// needs its file).
class HangingHelper {
public:
    HangingHelper()
    {
        const std::filesystem::path beside =
            std::filesystem::path(sorvane::pictureHelperPath()).parent_path();
        std::filesystem::create_symlink(beside / "misbehaving-picture-helper", fPath);
    }
    ~HangingHelper() { sorvane::setPictureHelperPath({}); }
    HangingHelper(const HangingHelper&) = delete;
    HangingHelper& operator=(const HangingHelper&) = delete;
    void use(bool hanging) const { sorvane::setPictureHelperPath(hanging ? fPath.string() : std::string()); }

private:
    const test_support::TempDir fDir{"hanging-helper"};
    const std::filesystem::path fPath = std::filesystem::path(fDir.path()) / "hanging-picture-helper";
};

}  // namespace

// A photo dropped by a newer one, by cancel() or by the loader going ends
// its helper and its worker at once, not at the photo's bound: a helper that
// never answers, under a bound no test waits for, is killed and reaped, its
// worker joined, and nothing is handed on for it.
TEST(PhotoLoader, ADroppedPhotoEndsItsHelperAtOnce)
{
    const auto bound = std::chrono::seconds(30);
    const TPhotoBounds farBound{sorvane::kMaxImagePixels, 1, false,
                                static_cast<int>(std::chrono::milliseconds(bound).count())};
    const std::size_t threads = threadCount();
    const HangingHelper hanging;
    enum class Drop { newer, cancel, loaderGoes };
    for (const Drop drop : {Drop::newer, Drop::cancel, Drop::loaderGoes}) {
        SCOPED_TRACE(drop == Drop::newer    ? "a newer photo"
                     : drop == Drop::cancel ? "cancel()"
                                            : "the loader goes");
        Shown older, newer;
        const auto start = std::chrono::steady_clock::now();
        {
            velmora::TPhotoLoader loader;
            hanging.use(true);
            loader.load(jpeg(40, 50, false), farBound, older.record());
            ASSERT_TRUE(pumpUntil(helperRunning));
            hanging.use(false);
            if (drop == Drop::newer)
                loader.load(jpeg(30, 20, false), velmora::kEidPhotoBounds, newer.record());
            if (drop == Drop::cancel) loader.cancel();
            if (drop != Drop::loaderGoes) {
                ASSERT_TRUE(pumpUntil([&] { return loader.workers() == 0; }))
                    << "the dropped photo's worker waits for its helper's bound";
                EXPECT_TRUE(test_support::noChildLeft());
            }
        }
        EXPECT_TRUE(test_support::noChildLeft());
        EXPECT_EQ(threadCount(), threads);
        EXPECT_LT(std::chrono::steady_clock::now(), start + bound) << "ended by the bound, not by the drop";
        pumpFor(std::chrono::milliseconds(20));
        EXPECT_EQ(older.count, 0);
        EXPECT_EQ(newer.count, drop == Drop::newer ? 1 : 0);
        if (drop == Drop::newer) {
            EXPECT_EQ(newer.photo.size(), QSize(30, 20));
        }
    }
}

// Without the helper beside the program every photo is the placeholder:
// the console says why (the helper, not the holder).
TEST(PhotoLoader, AHelperThatCannotBeStartedIsSaid)
{
    const test_support::TempDir dir{"no-helper"};
    sorvane::setPictureHelperPath(dir.path() + "/sorvane-pictures");
    ::setenv("BRELM_CONSOLE", "1", 1);
    testing::internal::CaptureStdout();
    {
        velmora::TPhotoLoader loader;
        Shown shown;
        loader.load(jpeg(40, 50, false), velmora::kEidPhotoBounds, shown.record());
        EXPECT_TRUE(pumpUntil([&] { return loader.workers() == 0; }));
        EXPECT_TRUE(shown.photo.isNull());
    }
    const std::string out = testing::internal::GetCapturedStdout();
    ::unsetenv("BRELM_CONSOLE");
    sorvane::setPictureHelperPath({});
    EXPECT_NE(out.find("photo not shown: the picture helper " + dir.path() +
                       "/sorvane-pictures cannot be started (No such file or directory)"),
              std::string::npos)
        << out;
}
