// Each state of the main window rendered (offscreen) and checked by its
// pixels: the state's background, the close button's colour, the age text
// in the state's text colour, and a mascot picture of its own. The pictures
// are written as PNG files to $BRELM_SCREENSHOT_DIR (scripts/screenshots),
// else to the test's home folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QRegion>
#include <cstdlib>
#include <set>

#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/ui/uBrelmOutlinedText.h"
#include "main_window_rig.h"
#include "platform/app_folders.h"

using namespace mainwin_test;

namespace {

QString pictureFolder()
{
    const char* dir = std::getenv("BRELM_SCREENSHOT_DIR");
    const char* home = std::getenv("BRELM_TEST_HOME");
    QString folder = dir && *dir ? QString::fromLocal8Bit(dir) : QString::fromLocal8Bit(home ? home : "/tmp");
    QDir().mkpath(folder);
    return folder;
}

bool regionHasColour(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

struct Shot {
    const char* state;
    std::function<void(Rig&)> bring;
};

// Each state in turn, from a window that starts waiting.
const std::vector<Shot>& stateShots()
{
    static const std::vector<Shot> shots = {
        {"waiting", [](Rig&) {}},
        {"scanning", [](Rig& r) { r.station().scannerGotEvent(velmora::kScannerEventScanning); }},
        {"ageok", [](Rig& r) { r.station().handleMrzText(passport("800101", 'F', "300101")); }},
        {"agebetween", [](Rig& r) { r.station().handleMrzText(passport("040101", 'M', "300101")); }},
        {"agefail", [](Rig& r) { r.station().handleMrzText(passport("100304", 'F', "300101")); }},
        {"error", [](Rig& r) { r.station().handleMrzText("NO MRZ HERE"); }},
    };
    return shots;
}

// What an outlined text paints: the control rendered on a colour it never
// uses, the box around every pixel it changed (empty when it paints nothing).
QRect paintedBox(velmora::TBrelmOutlinedText* text)
{
    const QColor background(0, 255, 0);
    QImage image(text->size(), QImage::Format_ARGB32);
    image.fill(background);
    text->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background) box = box.united(QRect(x, y, 1, 1));
    return box;
}

// The same in the window's coordinates.
QRect paintedBoxInWindow(velmora::TBrelmOutlinedText* text)
{
    return paintedBox(text).translated(text->mapTo(text->window(), QPoint()));
}

TEST(MainWindowPictures, EachStateInItsColours)
{
    Rig rig({.tray = false});
    rig.settings.ShowGender = true;
    std::set<qint64> mascots;
    for (const Shot& shot : stateShots()) {
        shot.bring(rig);
        ASSERT_EQ(rig.state(), shot.state);
        const velmora::TStateInfo& info = rig.window->stateTable().at(shot.state);
        const QImage image = rig.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), QSize(804, 555));
        EXPECT_TRUE(image.save(pictureFolder() + QStringLiteral("/main-window-%1.png").arg(shot.state)));

        EXPECT_EQ(image.pixelColor(10, 100), info.col1) << shot.state;   // background
        EXPECT_EQ(image.pixelColor(270, 512), info.col1) << shot.state;  // bottom bar
        EXPECT_EQ(image.pixelColor(765, 23), info.col2) << shot.state;   // close button
        // The age text ("?", "X" or the digits) in the text colour, outlined.
        const QRect age(402 + 32, 47 + 187, 337, 246);
        EXPECT_TRUE(regionHasColour(image, age, info.colText)) << shot.state;
        EXPECT_TRUE(regionHasColour(image, age, info.colTextInv)) << shot.state;
        // A mascot of its own: the left column differs from state to state.
        const QImage mascot = image.copy(37, 47 + 66, 327, 328);
        mascots.insert(static_cast<qint64>(qHashBits(mascot.constBits(), mascot.sizeInBytes())));
    }
    EXPECT_EQ(mascots.size(), 6u);

    // Rounded corners: the window's region leaves the corner pixels out.
    EXPECT_FALSE(rig.window->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(rig.window->mask().contains(QPoint(803, 554)));
    EXPECT_TRUE(rig.window->mask().contains(QPoint(402, 277)));
    EXPECT_TRUE(rig.window->mask().contains(QPoint(8, 1)));
}

// The big age text shows whole in its box: the control's own painting
// leaves its top and bottom rows untouched, with the glyphs between them.
TEST(MainWindowPictures, AgeGlyphsShowWhole)
{
    Rig rig({.tray = false});
    const std::pair<const char*, std::function<void(Rig&)>> shots[] = {
        {"52", [](Rig& r) { r.station().handleMrzText(passport("720101", 'F', "300101")); }},
        {"14", [](Rig& r) { r.station().handleMrzText(passport("100304", 'F', "300101")); }},
        {"?", [](Rig& r) { r.station().scannerGotEvent(velmora::kScannerEventScanning); }},
        {"X", [](Rig& r) { r.station().handleMrzText("NO MRZ HERE"); }},
    };
    for (const auto& [caption, bring] : shots) {
        bring(rig);
        velmora::TBrelmOutlinedText* age = rig.window->ageLabel();
        ASSERT_EQ(age->Caption(), QString::fromLatin1(caption));
        const QRect glyphs = paintedBox(age);
        ASSERT_FALSE(glyphs.isEmpty()) << caption;
        EXPECT_GT(glyphs.top(), 0) << caption << ": cut at the top";
        EXPECT_LT(glyphs.bottom(), age->height() - 1) << caption << ": cut at the bottom";
        EXPECT_GT(glyphs.left(), 0) << caption;
        EXPECT_LT(glyphs.right(), age->width() - 1) << caption;
    }
}

// The age and the gender word never paint over each other: in every state,
// in each shipped language, with each of its gender words (the longest
// included), the painted boxes of the two texts stay a few pixels apart.
TEST(MainWindowPictures, AgeAndGenderStandApart)
{
    auto previous = velmora::InstallLangProvider(std::make_unique<velmora::TBrelmMultiLanguageProvider>(
        QString::fromStdString(plat::executableDir() + "/languages")));
    velmora::TBrelmMultiLanguageProvider& lang = *velmora::LangProvider();
    ASSERT_GE(lang.LangCount(), 2);
    for (int i = 0; i < lang.LangCount(); ++i) {
        QString code, display, file;
        ASSERT_TRUE(lang.LanguageInfo(i, code, display, file));
        Rig rig({.tray = false, .lang = &lang, .langId = code.toStdString()});
        rig.settings.ShowGender = true;
        const QString words[] = {velmora::GenderText("M"), velmora::GenderText("F"),
                                 velmora::GenderText("X")};
        for (const Shot& shot : stateShots()) {
            shot.bring(rig);
            ASSERT_EQ(rig.state(), shot.state);
            const QRect age = paintedBoxInWindow(rig.window->ageLabel());
            ASSERT_FALSE(age.isEmpty()) << shot.state;
            for (const QString& word : words) {
                rig.window->genderLabel()->SetCaption(word);
                const QRect gender = paintedBoxInWindow(rig.window->genderLabel());
                ASSERT_FALSE(gender.isEmpty()) << word.toStdString();
                // A few pixels free between them.
                EXPECT_FALSE(age.adjusted(-4, -4, 4, 4).intersects(gender))
                    << code.toStdString() << " " << shot.state << ": \"" << word.toStdString() << "\" at y "
                    << gender.top() << ".." << gender.bottom() << ", age at y " << age.top() << ".."
                    << age.bottom();
            }
        }
    }
    velmora::InstallLangProvider(std::move(previous));
}

}  // namespace
