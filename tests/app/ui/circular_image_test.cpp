#include <gtest/gtest.h>

#include <QImage>

#include "app/ui/uBrelmCircularImage.h"
#include "tests/support/qstring_print.h"

using namespace velmora;

namespace {

QImage render(QWidget& w)
{
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

QColor at(const QImage& img, int x, int y)
{
    return QColor::fromRgba(img.pixel(x, y));
}

QImage solid(int w, int h, QColor c, QImage::Format f = QImage::Format_RGB32)
{
    QImage img(w, h, f);
    img.fill(c);
    return img;
}

}  // namespace

TEST(CircularImage, DefaultsAtCreation)
{
    velmora::TBrelmCircularImage c;
    EXPECT_EQ(c.AsGraphic(), TBrelmCircularImage::TGraphicKind::None);
    EXPECT_EQ(c.FitType(), TCircFitType::ftFit);
    EXPECT_EQ(c.ImagePadding(), 0);
    EXPECT_TRUE(c.DrawEdge());
    EXPECT_EQ(c.EdgeColor(), QColor(Qt::white));
    EXPECT_EQ(c.EdgeWidth(), 8);
    EXPECT_EQ(c.EdgeRadius(), 16);
    EXPECT_FALSE(c.DrawFrame());
    EXPECT_EQ(c.FrameColor(), QColor(128, 128, 128));
    EXPECT_EQ(c.FrameWidth(), 4);
    EXPECT_EQ(c.FrameRadius(), 4);
    EXPECT_TRUE(c.Transparent());
}

TEST(CircularImage, GeometryOfTheFitTypes)
{
    struct Case {
        const char* what;
        QSize control, picture;
        bool hasPicture;
        TCircFitType fit;
        int padding;
        QRect d, s;
    };
    const Case cases[] = {
        {"cover: centred cut-out of a portrait",
         {236, 225},
         {300, 400},
         true,
         TCircFitType::ftCover,
         0,
         {0, 0, 236, 225},
         {0, 57, 300, 286}},
        {"fit: scaled and centred",
         {200, 100},
         {400, 400},
         true,
         TCircFitType::ftFit,
         0,
         {50, 0, 100, 100},
         {0, 0, 400, 400}},
        {"fit: sides truncated",
         {100, 100},
         {300, 200},
         true,
         TCircFitType::ftFit,
         0,
         {0, 17, 100, 66},
         {0, 0, 300, 200}},
        {"square: landscape undistorted",
         {200, 100},
         {300, 200},
         true,
         TCircFitType::ftSquare,
         0,
         {50, 0, 100, 100},
         {50, 0, 200, 200}},
        {"square with padding",
         {200, 100},
         {300, 200},
         true,
         TCircFitType::ftSquare,
         5,
         {55, 5, 90, 90},
         {50, 0, 200, 200}},
        {"no picture: whole control, no padding",
         {80, 60},
         {},
         false,
         TCircFitType::ftCover,
         7,
         {0, 0, 80, 60},
         {}},
        {"fit: picture without size",
         {80, 60},
         {0, 0},
         true,
         TCircFitType::ftFit,
         0,
         {40, 30, 0, 0},
         {0, 0, 0, 0}},
        {"cover: control without size", {0, 0}, {10, 10}, true, TCircFitType::ftCover, 0, {0, 0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        const auto g = velmora::CircularImageGeometry(c.control, c.picture, c.hasPicture, c.fit, c.padding);
        EXPECT_EQ(g.destination, c.d) << c.what;
        EXPECT_EQ(g.source, c.s) << c.what;
    }
}

TEST(CircularImage, PhotoDrawnInsideItsRoundedEdge)
{
    // The main window's photo: 236 x 225, cover, edge radius 210.
    velmora::TBrelmCircularImage c;
    c.resize(236, 225);
    c.SetFitType(TCircFitType::ftCover);
    c.SetEdgeRadius(210);
    c.SetEdgeColor(QColor(10, 20, 30));
    QImage photo = solid(300, 400, QColor(50, 100, 150));
    photo.setPixelColor(150, 200, QColor(50, 100, 150));
    c.SetJpegImage(photo);
    const QImage img = render(c);
    EXPECT_EQ(at(img, 118, 112), QColor(50, 100, 150)) << "centre: the photo";
    for (QPoint corner : {QPoint(0, 0), QPoint(235, 0), QPoint(0, 224), QPoint(235, 224), QPoint(20, 20)})
        EXPECT_EQ(qAlpha(img.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(at(img, 2, 112), QColor(10, 20, 30)) << "the edge on the left";
    EXPECT_EQ(at(img, 118, 2), QColor(10, 20, 30)) << "the edge at the top";

    // Not transparent: the background colour shows in the corners; a frame
    // runs along the control's border.
    c.SetTransparent(false);
    c.SetColor(QColor(7, 8, 9));
    c.SetDrawEdge(false);
    c.SetDrawFrame(true);
    c.SetFrameColor(QColor(200, 0, 200));
    c.SetFrameRadius(56);
    const QImage framed = render(c);
    EXPECT_EQ(at(framed, 1, 112), QColor(200, 0, 200));
    EXPECT_EQ(at(framed, 6, 6), QColor(7, 8, 9));
    EXPECT_EQ(at(framed, 2, 112), QColor(200, 0, 200));
    EXPECT_EQ(at(framed, 118, 112), QColor(50, 100, 150));
}

TEST(CircularImage, NoPictureDrawsNoEdge)
{
    velmora::TBrelmCircularImage c;
    c.resize(50, 50);
    c.SetEdgeColor(QColor(255, 0, 0));
    const QImage img = render(c);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ASSERT_EQ(qAlpha(img.pixel(x, y)), 0) << x << "," << y;
}

TEST(CircularImage, OnePictureAtATime)
{
    velmora::TBrelmCircularImage c;
    c.SetPngImage(solid(4, 4, Qt::red));
    EXPECT_EQ(c.AsGraphic(), TBrelmCircularImage::TGraphicKind::Png);
    c.SetJpegImage(solid(4, 4, Qt::green));
    EXPECT_TRUE(c.PngImage().isNull()) << "a JPEG empties the PNG";
    EXPECT_EQ(c.AsGraphic(), TBrelmCircularImage::TGraphicKind::Jpeg);
    c.SetPngImage(QImage());
    EXPECT_EQ(c.AsGraphic(), TBrelmCircularImage::TGraphicKind::Jpeg) << "no picture empties only its kind";
    c.SetPngImage(solid(4, 4, Qt::blue));
    EXPECT_TRUE(c.JpegImage().isNull());
    c.SetEmpty();
    EXPECT_EQ(c.AsGraphic(), TBrelmCircularImage::TGraphicKind::None);
}
