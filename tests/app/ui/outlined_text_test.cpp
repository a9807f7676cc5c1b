#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/ui/uBrelmOutlinedText.h"
#include "tests/support/qstring_print.h"

namespace {

const QColor kBackground(0, 255, 0), kStroke(255, 0, 0), kFill(0, 0, 255);

QImage renderOn(QWidget& w, QColor background)
{
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(background);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// The exact colours met along a row, each run counted once.
std::vector<QRgb> runsOf(const QImage& img, int y, std::initializer_list<QColor> interesting)
{
    std::vector<QRgb> runs;
    for (int x = 0; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y);
        for (const QColor& c : interesting)
            if (p == c.rgba() && (runs.empty() || runs.back() != p)) runs.push_back(p);
    }
    return runs;
}

}  // namespace

TEST(OutlinedText, EmSizeIsThePointSizeTakenAsPixels)
{
    QFont f("DejaVu Sans");
    f.setPixelSize(280);
    EXPECT_EQ(velmora::OutlinedTextEmPixels(f), 210);
    f.setPixelSize(27);
    EXPECT_EQ(velmora::OutlinedTextEmPixels(f), 20);
    f.setPointSize(12);
    EXPECT_EQ(velmora::OutlinedTextEmPixels(f), 12);
}

TEST(OutlinedText, OutlineAroundTheFillOnAnUnpaintedBackground)
{
    velmora::TBrelmOutlinedText t;
    EXPECT_EQ(t.StrokeWidth(), 3);
    EXPECT_EQ(t.StrokeColor(), QColor(Qt::white));
    t.resize(240, 160);
    QFont f("DejaVu Sans");
    f.setPixelSize(128);
    f.setBold(true);
    t.setFont(f);
    t.SetCaption("I");
    t.SetStrokeWidth(10);
    t.SetStrokeColor(kStroke);
    t.SetFontColor(kFill);
    const QImage img = renderOn(t, kBackground);

    for (QPoint corner : {QPoint(0, 0), QPoint(239, 0), QPoint(0, 159), QPoint(239, 159)})
        EXPECT_EQ(img.pixel(corner), kBackground.rgba()) << "what lies beneath shows through";

    // Some row crosses the glyph: background, outline, fill, outline, background.
    const std::vector<QRgb> crossing = {kBackground.rgba(), kStroke.rgba(), kFill.rgba(), kStroke.rgba(),
                                        kBackground.rgba()};
    int rows = 0;
    for (int y = 0; y < img.height(); ++y)
        if (runsOf(img, y, {kBackground, kStroke, kFill}) == crossing) ++rows;
    EXPECT_GT(rows, 20);

    // The fill covers the inner half of the stroke: about half its width shows.
    for (int y = 0; y < img.height(); ++y) {
        if (runsOf(img, y, {kBackground, kStroke, kFill}) != crossing) continue;
        int x = 0;
        while (img.pixel(x, y) != kStroke.rgba()) ++x;
        int width = 0;
        while (img.pixel(x + width, y) == kStroke.rgba()) ++width;
        EXPECT_GE(width, 3);
        EXPECT_LE(width, 6);
        break;
    }

    t.SetCaption("");
    const QImage empty = renderOn(t, kBackground);
    EXPECT_EQ(runsOf(empty, 80, {kStroke, kFill}).size(), 0u);
}

// Sharp corners ("M", "w") get no spikes: nothing painted reaches further
// from the glyphs than a round-joined outline (a pixel more for the
// antialiased edge), whose outside corners are arcs of half the stroke.
TEST(OutlinedText, OutlineHasNoSpikesAtSharpCorners)
{
    velmora::TBrelmOutlinedText t;
    t.resize(420, 246);
    QFont f("DejaVu Sans");
    f.setPixelSize(280);
    f.setBold(true);
    t.setFont(f);
    t.SetCaption("Mw");
    t.SetStrokeWidth(11);
    t.SetStrokeColor(kStroke);
    t.SetFontColor(kFill);
    const QImage painted = renderOn(t, kBackground);

    const QPainterPath glyphs = t.GlyphPath();
    ASSERT_FALSE(glyphs.isEmpty());
    QImage allowed(t.size(), QImage::Format_ARGB32);
    allowed.fill(Qt::black);
    {
        QPainter p(&allowed);
        p.setRenderHint(QPainter::Antialiasing);
        p.strokePath(glyphs, QPen(Qt::white, t.StrokeWidth() + 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        p.fillPath(glyphs, Qt::white);
    }
    int beyond = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            if (painted.pixel(x, y) != kBackground.rgba() && allowed.pixel(x, y) == QColor(Qt::black).rgba())
                ++beyond;
    EXPECT_EQ(beyond, 0) << "outline pixels beyond the round-joined outline";
}

TEST(OutlinedText, CaptionIsTranslatedLikeALabel)
{
    const std::string dir = std::string(std::getenv("BRELM_TEST_HOME")) + "/outlined";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/a.lng") << "[languageinfo]\ndisplayname=English\ncode=en_UK\n"
                                     "[FrmMainVelmora]\nlblGender.caption=Female\n";
    velmora::TBrelmMultiLanguageProvider p(QString::fromStdString(dir));
    ASSERT_EQ(p.SetLangFromCode("en_UK"), 0);
    QWidget form;
    form.setObjectName("FrmMainVelmora");
    velmora::TBrelmOutlinedText t(&form);
    t.setObjectName("lblGender");
    t.SetCaption("Vrouw");
    p.LoadForWindow(&form, false);
    EXPECT_EQ(t.Caption(), "Female");
}
