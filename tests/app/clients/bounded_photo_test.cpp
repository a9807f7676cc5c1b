// Photos from outside the program (the chip result's face, the eID card's
// photo) are decoded only inside their bounds: the headers are read first,
// and a picture with too many scans, too many pixels or a frame kind the
// source never writes is refused without being decoded.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <string>

#include "app/clients/bounded_photo.h"
#include "app/clients/uSorvaneResultData.h"

using velmora::TPhotoBounds;

namespace {

QByteArray jpeg(int width, int height, bool progressive)
{
    QImage picture(width, height, QImage::Format_RGB32);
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
