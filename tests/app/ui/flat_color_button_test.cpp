#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <functional>

#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/ui/uBrelmFlatColorButton.h"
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

bool holdsColour(const QImage& img, const QColor& c)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == c.rgba()) return true;
    return false;
}

void enter(QWidget& w)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&w, &e);
}
void leave(QWidget& w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&w, &e);
}
void mouse(QWidget& w, QEvent::Type type)
{
    QMouseEvent e(type, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

const QColor kNormal(200, 0, 0), kHover(0, 200, 0), kPopup(0, 0, 200), kDisabled(90, 90, 90);
const QColor kText(1, 1, 1), kHoverText(2, 2, 2), kPopupText(3, 3, 3), kDisabledText(4, 4, 4);

void setUp(velmora::TBrelmFlatColorButton& b)
{
    b.resize(48, 47);
    b.SetColor(kNormal);
    b.SetFontColor(kText);
    b.SetHoverColor(kHover);
    b.SetHoverTextColor(kHoverText);
    b.SetPopupColor(kPopup);
    b.SetPopUpTextColor(kPopupText);
    b.SetDisabledColor(kDisabled);
    b.SetDisabledTextColor(kDisabledText);
    b.SetBorderDraw(false);
    QFont f("DejaVu Sans");
    f.setPixelSize(30);
    f.setBold(true);
    b.setFont(f);
    b.SetCaption("X");
}

}  // namespace

TEST(FlatColorButton, DefaultsAtCreation)
{
    velmora::TBrelmFlatColorButton b;
    EXPECT_EQ(b.Caption(), "Button Text");
    EXPECT_EQ(b.HoverColor(), QColor(Qt::black));
    EXPECT_EQ(b.PopupColor(), QColor(Qt::black));
    EXPECT_EQ(b.DisabledTextColor(), QColor(Qt::black));
    EXPECT_TRUE(b.BorderDraw());
    EXPECT_EQ(b.BorderColor(), QColor(Qt::white));
    EXPECT_EQ(b.BorderWidth(), 0);
    EXPECT_EQ(b.BorderRadius(), 8);
    EXPECT_EQ(b.ImageIndex(), -1);
    EXPECT_TRUE(b.ImageDraw());
    EXPECT_EQ(b.ImagePosition(), TColorButtonImagePos::bpLeft);
    EXPECT_EQ(b.ImageOffset(), 0);
}

TEST(FlatColorButton, EachStatePaintsItsColours)
{
    struct Step {
        const char* what;
        std::function<void(velmora::TBrelmFlatColorButton&)> act;
        QColor fill, text;
    };
    const Step steps[] = {
        {"normal", [](auto&) {}, kNormal, kText},
        {"hovered", [](auto& b) { enter(b); }, kHover, kHoverText},
        {"pressed beats hovered", [](auto& b) { mouse(b, QEvent::MouseButtonPress); }, kPopup, kPopupText},
        {"released", [](auto& b) { mouse(b, QEvent::MouseButtonRelease); }, kHover, kHoverText},
        {"left", [](auto& b) { leave(b); }, kNormal, kText},
        {"disabled beats hovered",
         [](auto& b) {
             enter(b);
             b.setEnabled(false);
         },
         kDisabled, kDisabledText},
    };
    velmora::TBrelmFlatColorButton b;
    setUp(b);
    for (const auto& s : steps) {
        s.act(b);
        const QImage img = render(b);
        EXPECT_EQ(at(img, 5, 23), s.fill) << s.what;      // left of the caption
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << s.what;  // the rounded corner stays clear
        EXPECT_TRUE(holdsColour(img, s.text)) << s.what;  // the caption in its colour
    }
}

TEST(FlatColorButton, BorderIsStrokedInsideTheControl)
{
    velmora::TBrelmFlatColorButton b;
    setUp(b);
    b.SetCaption("");
    b.SetBorderDraw(true);
    b.SetBorderWidth(4);
    b.SetBorderColor(QColor(255, 255, 0));
    const QImage img = render(b);
    EXPECT_EQ(at(img, 1, 23), QColor(255, 255, 0));
    EXPECT_EQ(at(img, 23, 1), QColor(255, 255, 0));
    EXPECT_EQ(at(img, 10, 23), kNormal);
    EXPECT_EQ(at(img, 24, 23), kNormal) << "empty caption: nothing drawn in the middle";
}

TEST(FlatColorButton, GeometryOfCornersAndContent)
{
    EXPECT_EQ(velmora::FlatButtonCornerDiameter(48, 47, 8), 16);
    EXPECT_EQ(velmora::FlatButtonCornerDiameter(48, 47, 40), 47);
    EXPECT_EQ(velmora::FlatButtonCornerDiameter(10, 10, 0), 1);
    EXPECT_EQ(velmora::FlatButtonCornerDiameter(0, 0, 8), 1);

    using P = TColorButtonImagePos;
    struct Case {
        const char* what;
        bool hasImage, hasCaption;
        P pos;
        QSize text;
        QPoint image, textAt;
    };
    const QSize area(100, 40), pic(16, 16);
    const Case cases[] = {
        {"caption only", false, true, P::bpLeft, {30, 10}, {}, {35, 15}},
        {"left", true, true, P::bpLeft, {30, 10}, {22, 12}, {48, 15}},
        {"right", true, true, P::bpRight, {30, 10}, {62, 12}, {22, 15}},
        {"top", true, true, P::bpTop, {30, 10}, {42, 2}, {35, 28}},
        {"bottom", true, true, P::bpBottom, {30, 10}, {42, 22}, {35, 2}},
        {"picture without caption: no gap", true, false, P::bpLeft, {0, 10}, {41, 12}, {59, 15}},
    };
    for (const auto& c : cases) {
        const TFlatButtonLayout lay =
            FlatButtonContentLayout(area, c.text, pic, c.hasImage, c.hasCaption, c.pos, 2);
        EXPECT_EQ(lay.hasImage, c.hasImage) << c.what;
        if (c.hasImage) {
            EXPECT_EQ(lay.image, c.image) << c.what;
        }
        EXPECT_EQ(lay.text, c.textAt) << c.what;
    }
}

TEST(FlatColorButton, PictureFromTheImageListByIndexOrName)
{
    velmora::TBrelmImageList list(QSize(16, 16));
    QPixmap blue(16, 16);
    blue.fill(QColor(0, 0, 255));
    QPixmap green(16, 16);
    green.fill(QColor(0, 255, 0));
    list.Add(QIcon(green), "go");
    list.Add(QIcon(blue), "close");

    velmora::TBrelmFlatColorButton b;
    setUp(b);
    b.SetCaption("");
    b.SetImages(&list);
    b.SetImageName("close");
    EXPECT_EQ(b.ImageIndex(), 1);
    EXPECT_EQ(at(render(b), 24, 23), QColor(0, 0, 255)) << "picture centred when alone";
    b.SetImageIndex(0);
    EXPECT_EQ(b.ImageName(), "go");
    EXPECT_EQ(at(render(b), 24, 23), QColor(0, 255, 0));

    b.setEnabled(false);
    EXPECT_NE(at(render(b), 24, 23), QColor(0, 255, 0)) << "greyed when disabled";
    b.setEnabled(true);
    b.SetImageDraw(false);
    EXPECT_EQ(at(render(b), 24, 23), kNormal);
    b.SetImageDraw(true);
    b.SetImageIndex(5);  // not in the list: no picture
    EXPECT_EQ(at(render(b), 24, 23), kNormal);
    list.Clear();
    b.SetImageIndex(0);
    EXPECT_EQ(at(render(b), 24, 23), kNormal);
}

TEST(FlatColorButton, FollowsItsActionAndTakesItsTranslatedCaption)
{
    QAction close("Sluiten");
    close.setObjectName("acClose");
    int triggered = 0;
    QObject::connect(&close, &QAction::triggered, [&] { ++triggered; });
    QWidget form;
    form.setObjectName("FrmMainVelmora");
    velmora::TBrelmFlatColorButton b(&form);
    b.setObjectName("btnClose");
    b.SetAction(&close);
    EXPECT_EQ(b.Caption(), "Sluiten");
    b.click();
    EXPECT_EQ(triggered, 1);
    close.setEnabled(false);
    EXPECT_FALSE(b.isEnabled());
    close.setEnabled(true);

    // A form translation gives a linked button the action's caption.
    close.setText("Close");
    b.SetCaption("stale");
    velmora::TBrelmMultiLanguageProvider none(QString::fromUtf8(std::getenv("BRELM_TEST_HOME")) + "/nolang");
    none.LoadForWindow(&form, false);
    EXPECT_EQ(b.Caption(), "Close");
}
