#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "app/ui/draw_helpers.h"

namespace {

std::string rgb(const QColor& c)
{
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue()) + "/" +
           std::to_string(c.alpha());
}

}  // namespace

TEST(ColorHelpers, LightOrDarkUsesExactIntegerRounding)
{
    struct Case {
        QColor color;
        bool light;
    };
    const Case cases[] = {
        {QColor(128, 128, 128), true},
        {QColor(127, 127, 127), false},
        // 0.299*0 + 0.587*204 + 0.114*68 is exactly 127.5, which rounds to 128;
        // double arithmetic lands just below it.
        {QColor(0, 204, 68), true},
        {QColor(0, 204, 67), false},
        {QColor(255, 255, 255), true},
        {QColor(0, 0, 0), false},
        {QColor(193, 149, 3), true},
        {QColor(105, 137, 56), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(velmora::IsLightColor(c.color), c.light) << rgb(c.color);
        EXPECT_EQ(velmora::IsDarkColor(c.color), !c.light) << rgb(c.color);
    }
}

TEST(ColorHelpers, DarkenAndLightenClampEachChannel)
{
    struct Case {
        QColor in;
        int amount;
        QColor darker, lighter;
    };
    const Case cases[] = {
        {QColor(10, 200, 30), 20, QColor(0, 180, 10), QColor(30, 220, 50)},
        {QColor(250, 100, 0), 20, QColor(230, 80, 0), QColor(255, 120, 20)},
        {QColor(0, 0, 0), 255, QColor(0, 0, 0), QColor(255, 255, 255)},
        {QColor(1, 2, 3, 0), 0, QColor(1, 2, 3), QColor(1, 2, 3)},  // results are opaque
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rgb(velmora::DarkenColor(c.in, c.amount)), rgb(c.darker)) << rgb(c.in);
        EXPECT_EQ(rgb(velmora::LightenColor(c.in, c.amount)), rgb(c.lighter)) << rgb(c.in);
    }
}

// The main window's screen states derive their text colours with these
// helpers; the expected values are the ones the program's states carry.
TEST(ColorHelpers, StateTextColoursComeOutAsTheScreenStatesGiveThem)
{
    struct State {
        const char* id;
        QColor col1, col2, text, inverse;
    };
    const QColor face(240, 240, 240);
    const State states[] = {
        {"waiting", velmora::DarkenColor(face, 20), velmora::LightenColor(face, 20), QColor(140, 140, 140),
         QColor(255, 255, 255)},
        {"scanning", QColor(206, 229, 227), QColor(231, 239, 239), QColor(126, 149, 147),
         QColor(251, 255, 255)},
        {"ageok", QColor(105, 137, 56), QColor(143, 173, 117), QColor(185, 217, 136), QColor(75, 107, 26)},
        {"agebetween", QColor(193, 149, 3), QColor(232, 214, 65), QColor(113, 69, 0), QColor(252, 234, 85)},
        {"agefail", QColor(176, 45, 51), QColor(221, 82, 92), QColor(255, 125, 131), QColor(146, 15, 21)},
        {"error", QColor(57, 102, 137), QColor(116, 140, 172), QColor(137, 182, 217), QColor(27, 72, 107)},
    };
    for (const auto& s : states) {
        const bool dark = velmora::IsDarkColor(s.col1);
        const QColor text = dark ? velmora::LightenColor(s.col1, 80) : velmora::DarkenColor(s.col1, 80);
        const QColor inverse = dark ? velmora::DarkenColor(s.col1, 30) : velmora::LightenColor(s.col2, 20);
        EXPECT_EQ(rgb(text), rgb(s.text)) << s.id;
        EXPECT_EQ(rgb(inverse), rgb(s.inverse)) << s.id;
    }
    EXPECT_EQ(rgb(velmora::DarkenColor(face, 20)), rgb(QColor(220, 220, 220)));
}

TEST(RoundedRect, ArcsSitInTheCornersOfTheRectangle)
{
    // Fill the path of a 40 x 30 rectangle with diameter 16 and look at it.
    QImage img(60, 50, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(velmora::BrelmRoundedRectPath(QRect(10, 10, 40, 30), 16), Qt::black);
    }
    auto alpha = [&](int x, int y) { return qAlpha(img.pixel(x, y)); };
    EXPECT_EQ(alpha(30, 25), 255);  // centre
    EXPECT_EQ(alpha(10, 10), 0);    // rounded-off corners
    EXPECT_EQ(alpha(48, 10), 0);
    EXPECT_EQ(alpha(48, 38), 0);
    EXPECT_EQ(alpha(10, 38), 0);
    EXPECT_EQ(alpha(10, 25), 255) << "left edge runs along x = 10";
    EXPECT_EQ(alpha(30, 10), 255) << "top edge along y = 10";
    EXPECT_EQ(alpha(30, 9), 0);
    EXPECT_EQ(alpha(49, 25), 0) << "the right edge ends one pixel inside";
    EXPECT_EQ(alpha(30, 39), 0) << "so does the bottom edge";
    EXPECT_EQ(alpha(30, 38), 255);
    EXPECT_EQ(alpha(48, 25), 255);
    EXPECT_EQ(alpha(9, 25), 0);
}
