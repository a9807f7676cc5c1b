// Photos from outside the program (the chip result's face, the eID card's
// photo) are decoded only inside their bounds and only by the picture
// helper: the headers are read first (as a decoder walks them), a picture
// with too many scans, too many pixels or a frame kind the source never
// writes is refused without being decoded, and the wait for the helper is
// bounded.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/clients/bounded_photo.h"
#include "app/clients/uSorvaneResultData.h"
#include "picture_sandbox/picture_process.h"
#include "tests/support/child_processes.h"
#include "tests/support/test_files.h"

using velmora::TPhotoBounds;

namespace {

QByteArray jpeg(int width, int height, bool progressive, QImage::Format format = QImage::Format_RGB32)
{
    QImage picture(width, height, format);
    picture.fill(QColor(40, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(picture));
    return bytes;
}

// The picture with its last scan repeated until it has `scans` of them:
// each repeat is a pass over the whole picture for the decoder.
QByteArray withScans(const QByteArray& progressive, int scans)
{
    const qsizetype last = progressive.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype end = progressive.lastIndexOf(QByteArray("\xFF\xD9", 2));
    const QByteArray scan = progressive.mid(last, end - last);
    int have = 0;
    for (qsizetype at = 0; (at = progressive.indexOf(QByteArray("\xFF\xDA", 2), at)) >= 0; at += 2) ++have;
    QByteArray out = progressive.left(end);
    for (int i = have; i < scans; ++i) out += scan;
    return out + QByteArray("\xFF\xD9", 2);
}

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
        {"more pixels than allowed", baseline, TPhotoBounds{1999, 1, false, velmora::kPhotoWaitMs}, false},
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

// RST0..7 and TEM stand alone: a walk that reads a length after them skips
// what a decoder reads, so a 2048 x 2048 picture behind RST0 or TEM would
// pass as the 1 x 1 decoy. The walk sees the real picture: over the bounds,
// refused; inside them, shown.
TEST(BoundedPhoto, MarkersWithoutALengthAreWalkedAsADecoderWalksThem)
{
    const QByteArray large = jpeg(2048, 2048, false, QImage::Format_Grayscale8);
    const QByteArray small = jpeg(40, 50, false);
    for (const char marker : {'\xD0', '\xD7', '\x01'}) {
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

// A helper that hangs: the caller (the GUI thread) gets the placeholder
// within the wait's bound, and the helper is killed and reaped.
TEST(BoundedPhoto, TheWaitForAPhotoIsBounded)
{
    const test_support::TempDir dir{"hanging-helper"};
    const std::filesystem::path helper = std::filesystem::path(dir.path()) / "hanging-picture-helper";
    std::filesystem::copy_file(
        std::filesystem::path(sorvane::pictureHelperPath()).parent_path() / "misbehaving-picture-helper",
        helper);
    sorvane::setPictureHelperPath(helper.string());
    const QByteArray photo = jpeg(40, 50, false);
    const velmora::TSorvaneResult chip(chipDocument(photo));
    const auto wait = std::chrono::milliseconds(velmora::kPhotoWaitMs);
    for (int source = 0; source < 2; ++source) {
        SCOPED_TRACE(source == 0 ? "eID photo" : "chip photo");
        const auto start = std::chrono::steady_clock::now();
        const QImage image = source == 0 ? velmora::decodeBoundedJpeg(photo, velmora::kEidPhotoBounds)
                                         : chip.firstPhotoAsJPEG();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(image.isNull());
        EXPECT_GE(took, wait);
        // Bounded: without the wait the hanging helper would hold the thread
        // for good; the margin is for a loaded machine.
        EXPECT_LT(took, wait + std::chrono::milliseconds(1000));
        EXPECT_TRUE(test_support::noChildLeft());
    }
    sorvane::setPictureHelperPath({});
    EXPECT_EQ(velmora::decodeBoundedJpeg(photo, velmora::kEidPhotoBounds).size(), QSize(40, 50));
}

// The program shows the face the chip library made (a baseline JPEG); a
// picture it did not make, such as the chip's own progressive bytes, is not
// decoded by the program and the placeholder shows.
TEST(BoundedPhoto, TheProgramShowsOnlyTheLibrarysFace)
{
    const velmora::TSorvaneResult made(chipDocument(jpeg(40, 50, false)));
    EXPECT_EQ(made.firstPhotoAsJPEG().size(), QSize(40, 50));
    const velmora::TSorvaneResult chipBytes(chipDocument(withScans(jpeg(40, 50, true), 256)));
    EXPECT_TRUE(chipBytes.hasPhoto());
    EXPECT_TRUE(chipBytes.firstPhotoAsJPEG().isNull());
}
