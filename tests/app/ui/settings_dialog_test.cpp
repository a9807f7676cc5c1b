// The settings dialog offscreen, over the scanner client bound to the
// Quorvix stand-in (units added through its control exports), the shipped
// language files and the test's own autostart folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/clients/uQuorvix.h"
#include "app/clients/uQuorvixHandler.h"
#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/settings/uProgSettings.h"
#include "app/settings/uVerInfo.h"
#include "app/ui/uFrmSettings.h"
#include "platform/app_folders.h"
#include "tests/support/qstring_print.h"
#include "tests/support/standin_controls.h"
#include "window_pictures.h"

using namespace velmora;

namespace {

// The stand-in's control exports over the program's own unit record.
struct Sim : test_support::QuorvixSim<TScannerDeviceInfo> {
    Sim() : StandinControls("libquorvix.so") {}
};

Sim& sim()
{
    static Sim s;
    return s;
}

TScannerDeviceInfo unit(const char* name, bool inUse = false, int32_t subtype = 0)
{
    TScannerDeviceInfo info{};
    std::strncpy(info.Name, name, sizeof info.Name - 1);
    std::snprintf(info.Desc, sizeof info.Desc, "Desc %s", name);
    std::snprintf(info.Info, sizeof info.Info, "Info %s", name);
    info.inUse = inUse ? 1 : 0;
    info.subtype = subtype;
    return info;
}

// The stand-in's icon colours by unit index.
constexpr QRgb kIconColour[] = {0xFF2E7D32, 0xFF1565C0, 0xFFC62828, 0xFF6A1B9A};

auto fields(const TProgSettings& s)
{
    return std::tie(s.LangID, s.LastScannerID, s.LastScannerName, s.GetPhoto, s.CompareChip, s.HideAge,
                    s.ToFront, s.AutoHide, s.Hidedelay, s.ShowGender, s.BottomBorder, s.TopBorder,
                    s.StartWithWindows, s.useOutput, s.outputUrl, s.keepstats);
}

class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim().error.empty()) << sim().error;
        sim().QVSIM_Reset();
        ReleaseQuorvixLibrary();
        SetQuorvixLibraryFolder("");
        previousLang_ = InstallLangProvider(std::make_unique<TBrelmMultiLanguageProvider>(
            QString::fromStdString(plat::executableDir() + "/languages")));
        LangProvider()->SetLangFromCode(QStringLiteral("nl_NL"));
        std::filesystem::remove(AutoStartEntryPath());
    }
    void TearDown() override
    {
        handler_.reset();
        sim().QVSIM_Reset();
        ReleaseQuorvixLibrary();
        InstallLangProvider(std::move(previousLang_));
        std::filesystem::remove(AutoStartEntryPath());
    }

    // Units: 0 "Camera" (another kind), 1 "Alpha" (in use), 2 "Beta", 3 "Gamma".
    void addUnits()
    {
        for (const TScannerDeviceInfo& u :
             {unit("Camera", false, 2), unit("Alpha", true), unit("Beta"), unit("Gamma")})
            sim().QVSIM_AddUnit(&u);
        handler_ = std::make_unique<TScannerDeviceEngineHandler>();
    }

    static TProgSettings edited()
    {
        TProgSettings s;
        s.LangID = "en_UK";
        s.LastScannerID = 2;
        s.LastScannerName = "Beta";
        s.GetPhoto = true;
        s.CompareChip = true;
        s.HideAge = true;
        s.ToFront = false;
        s.AutoHide = false;
        s.Hidedelay = 12;
        s.ShowGender = true;
        s.BottomBorder = 16;
        s.TopBorder = 21;
        s.useOutput = true;
        s.outputUrl = "https://example.invalid/in?a=1&b= 2";
        s.keepstats = true;
        return s;
    }

    std::unique_ptr<TScannerDeviceEngineHandler> handler_;
    std::unique_ptr<TBrelmMultiLanguageProvider> previousLang_;
};

TEST_F(SettingsDialog, ListsUnitsOfTheScannerKindEachWithItsOwnUnitIndex)
{
    addUnits();
    TProgSettings s;
    TFrmSettings d(handler_.get(), s);
    ASSERT_EQ(d.cmbScanners()->count(), 3);
    const char* names[] = {"Alpha", "Beta", "Gamma"};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(d.cmbScanners()->itemText(row), names[row]);
        EXPECT_EQ(d.unitIndexOfRow(row), row + 1) << "the row stands for its unit, not for its position";
    }
    EXPECT_EQ(d.unitIndexOfRow(-1), -1);
    EXPECT_EQ(d.unitIndexOfRow(3), -1);
    ASSERT_EQ(d.devList().size(), 4u);
    EXPECT_EQ(d.devList()[0].name(), "Camera");
}

TEST_F(SettingsDialog, RecordIntoTheControlsAndBackUnchanged)
{
    addUnits();
    TProgSettings s = edited();
    s.LastScannerName = "beta";  // the row is found whatever the letter case
    TFrmSettings d(handler_.get(), s);
    EXPECT_EQ(d.cmbScanners()->currentIndex(), 1);
    EXPECT_EQ(d.nbBottom()->value(), 16);
    EXPECT_EQ(d.nbTop()->value(), 21);
    EXPECT_EQ(d.nbHideDelay()->value(), 12);
    EXPECT_EQ(d.edOutputUrl()->text(), "https://example.invalid/in?a=1&b= 2");
    EXPECT_EQ(d.cmbLanguage()->currentData().toString(), "en_UK");
    for (const char* name :
         {"chkShowPhoto", "chkHideAge", "chkShowGender", "chkOutput", "chkKeepStats", "chkCOmpareMrz"})
        EXPECT_TRUE(d.checkBox(name)->isChecked()) << name;
    for (const char* name : {"chkToFront", "chkHideAuto", "chkStartWithWindows"})
        EXPECT_FALSE(d.checkBox(name)->isChecked()) << name;
    EXPECT_TRUE(d.checkBox("chkCOmpareMrz")->isHidden());
    // Without automatic hiding the delay cannot be edited; a click enables it.
    EXPECT_FALSE(d.nbHideDelay()->isEnabled());
    EXPECT_FALSE(d.findChild<QLabel*>("lblAfter")->isEnabled());
    d.checkBox("chkHideAuto")->click();
    EXPECT_TRUE(d.nbHideDelay()->isEnabled());
    EXPECT_TRUE(d.findChild<QLabel*>("lblSeconds")->isEnabled());
    d.checkBox("chkHideAuto")->click();
    // Nothing changes the record before OK.
    EXPECT_EQ(s.LastScannerName, "beta");

    d.btnOK()->click();
    EXPECT_EQ(d.result(), 1);
    TProgSettings want = edited();
    EXPECT_EQ(fields(s), fields(want));
    EXPECT_EQ(LangProvider()->LangCode(), "en_UK");
}

TEST_F(SettingsDialog, OkTakesTheEditsAsEntered)
{
    addUnits();
    TProgSettings s;
    TFrmSettings d(handler_.get(), s);
    d.cmbScanners()->setCurrentIndex(2);  // Gamma, unit 3
    d.nbBottom()->setValue(30);           // bounds are kept as entered, also crossed
    d.nbTop()->setValue(21);
    d.nbHideDelay()->setValue(60);
    d.checkBox("chkShowGender")->setChecked(true);
    d.checkBox("chkKeepStats")->setChecked(true);
    d.checkBox("chkHideAuto")->setChecked(false);
    d.edOutputUrl()->setText(QStringLiteral(" http://127.0.0.1:8080/scan "));
    d.cmbLanguage()->setCurrentIndex(d.cmbLanguage()->findData(QStringLiteral("en_UK")));
    d.btnOK()->click();
    EXPECT_EQ(s.LastScannerID, 3);
    EXPECT_EQ(s.LastScannerName, "Gamma");
    EXPECT_EQ(s.BottomBorder, 30);
    EXPECT_EQ(s.TopBorder, 21);
    EXPECT_EQ(s.Hidedelay, 60);
    EXPECT_TRUE(s.ShowGender);
    EXPECT_TRUE(s.keepstats);
    EXPECT_FALSE(s.AutoHide);
    EXPECT_EQ(s.outputUrl, " http://127.0.0.1:8080/scan ");
    EXPECT_EQ(s.LangID, "en_UK");
    EXPECT_EQ(LangProvider()->LangCode(), "en_UK");
}

// After OK the dialog tells whether the scanner choice changed (what the
// running program reconnects for); the other settings are no such change,
// and nothing is told before OK.
TEST_F(SettingsDialog, OkTellsWhetherTheScannerChoiceChanged)
{
    struct Case {
        const char* what;
        const char* storedName;
        int32_t storedId;
        int row;  // chosen in the list; -2 leaves the row as shown
        bool otherSettings;
        bool scannerChoice;
    } cases[] = {
        {"same unit", "Beta", 2, -2, false, false},
        {"same unit, other settings", "Beta", 2, -2, true, false},
        {"another unit", "Beta", 2, 2, false, true},
        {"no unit chosen any more", "Beta", 2, -1, false, true},
        {"stored index out of date", "Beta", 3, -2, false, true},
        {"stored name in other letter case", "beta", 2, -2, false, true},
    };
    addUnits();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TProgSettings s;
        s.LastScannerID = c.storedId;
        s.LastScannerName = c.storedName;
        TFrmSettings d(handler_.get(), s);
        EXPECT_FALSE(d.change().scannerChoice);
        if (c.row != -2) d.cmbScanners()->setCurrentIndex(c.row);
        if (c.otherSettings) {
            d.nbHideDelay()->setValue(33);
            d.checkBox("chkShowPhoto")->setChecked(!s.GetPhoto);
            d.cmbLanguage()->setCurrentIndex(d.cmbLanguage()->findData(QStringLiteral("en_UK")));
        }
        d.btnOK()->click();
        EXPECT_EQ(d.change().scannerChoice, c.scannerChoice);
        LangProvider()->SetLangFromCode(QStringLiteral("nl_NL"));
    }
}

TEST_F(SettingsDialog, UnmatchedNamesLeaveNoSelectionAndOkStoresNone)
{
    struct Case {
        const char* scannerName;
        const char* langId;
    } cases[] = {{"Delta", "EN_uk"}, {"", "xx"}, {"Camera", ""}};
    addUnits();
    for (const Case& c : cases) {
        TProgSettings s;
        s.LastScannerID = 2;
        s.LastScannerName = c.scannerName;
        s.LangID = c.langId;
        TFrmSettings d(handler_.get(), s);
        EXPECT_EQ(d.cmbScanners()->currentIndex(), -1) << c.scannerName;
        EXPECT_EQ(d.cmbLanguage()->currentIndex(), -1) << c.langId;
        EXPECT_EQ(s.LastScannerID, 2);
        d.btnOK()->click();
        EXPECT_EQ(s.LastScannerID, -1);
        EXPECT_EQ(s.LastScannerName, "");
        // No language chosen: empty, and the provider falls back to en_UK.
        EXPECT_EQ(s.LangID, "");
        EXPECT_EQ(LangProvider()->LangCode(), "en_UK");
        LangProvider()->SetLangFromCode(QStringLiteral("nl_NL"));
    }
}

TEST_F(SettingsDialog, ClosingWithoutOkChangesNothing)
{
    addUnits();
    SetAutoStartFor(true, "/opt/other/velmora");
    const std::string entry = AutoStartEntryPath();
    ASSERT_TRUE(std::filesystem::exists(entry));
    TProgSettings s = edited();
    TFrmSettings d(handler_.get(), s);
    d.cmbScanners()->setCurrentIndex(0);
    d.nbBottom()->setValue(99);
    d.cmbLanguage()->setCurrentIndex(d.cmbLanguage()->findData(QStringLiteral("en_UK")));
    d.checkBox("chkStartWithWindows")->setChecked(true);
    d.edOutputUrl()->setText(QStringLiteral("http://elsewhere/"));
    d.close();
    EXPECT_NE(d.result(), 1);
    EXPECT_FALSE(d.change().scannerChoice);
    TProgSettings want = edited();
    EXPECT_EQ(fields(s), fields(want));
    EXPECT_EQ(LangProvider()->LangCode(), "nl_NL");
    EXPECT_FALSE(IsAutoStart());
    EXPECT_TRUE(IsAutoStartFor("/opt/other/velmora"));
}

TEST_F(SettingsDialog, StartWithTheSessionFollowsTheBoxOnOk)
{
    // An entry for another copy, or in other letter case, shows unchecked;
    // OK unchecked removes it; OK checked writes one for this program.
    const std::string self = plat::executablePath();
    std::string upper = self;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& other : {std::string("/opt/other/velmora"), upper}) {
        SetAutoStartFor(true, other);
        TProgSettings s;
        TFrmSettings d(nullptr, s);
        EXPECT_FALSE(d.checkBox("chkStartWithWindows")->isChecked()) << other;
        d.btnOK()->click();
        EXPECT_FALSE(std::filesystem::exists(AutoStartEntryPath())) << other;
    }
    TProgSettings s;
    TFrmSettings d(nullptr, s);
    d.checkBox("chkStartWithWindows")->setChecked(true);
    d.btnOK()->click();
    EXPECT_TRUE(IsAutoStart());
    TFrmSettings again(nullptr, s);
    EXPECT_TRUE(again.checkBox("chkStartWithWindows")->isChecked());
}

TEST_F(SettingsDialog, NumbersOutsideTheirRangesAreKeptWithinThem)
{
    TProgSettings s;
    s.Hidedelay = 0;
    s.BottomBorder = 200;
    s.TopBorder = -5;
    TFrmSettings d(nullptr, s);
    EXPECT_EQ(d.cmbScanners()->count(), 0);
    d.btnOK()->click();
    EXPECT_EQ(s.Hidedelay, 1);
    EXPECT_EQ(s.BottomBorder, 125);
    EXPECT_EQ(s.TopBorder, 1);
}

TEST_F(SettingsDialog, EnumeratedRecordsOutsideTheCountAreIgnored)
{
    struct Case {
        int32_t idx, count;
        bool stored;
    } cases[] = {{0, 1, true},
                 {3, 4, true},
                 {4, 4, false},
                 {-1, 4, false},
                 {0, 0, false},
                 {0, -3, false},
                 {5, TFrmSettings::kMaxUnits, true},
                 {0, TFrmSettings::kMaxUnits + 1, false}};
    for (const Case& c : cases) {
        std::vector<TScannerDeviceInfo> list;
        TScannerDeviceInfo info = unit("X");
        info.idx = c.idx;
        TFrmSettings::storeEnumerated(list, c.idx, c.count, info);
        EXPECT_EQ(list.size(), c.stored ? static_cast<size_t>(c.count) : 0u) << c.idx << "/" << c.count;
        if (!c.stored) continue;
        EXPECT_EQ(list[static_cast<size_t>(c.idx)].name(), "X");
        // Positions nothing was reported for are never listed.
        for (size_t i = 0; i < list.size(); ++i) {
            if (static_cast<int32_t>(i) != c.idx) {
                EXPECT_EQ(list[i].subtype, -1);
            }
        }
    }
}

TEST_F(SettingsDialog, TranslatedInTheChosenLanguageWithVersionLabel)
{
    LangProvider()->SetLangFromCode(QStringLiteral("en_UK"));
    TProgSettings s;
    TFrmSettings d(nullptr, s);
    EXPECT_EQ(d.pageControl()->tabText(0), "General");
    EXPECT_EQ(d.pageControl()->tabText(2), "Statistics");
    EXPECT_EQ(d.findChild<QLabel*>("lblDevice")->text(), "Scanner device:");
    EXPECT_EQ(d.findChild<QGroupBox*>("gbChecks")->title(), " Checks ");
    EXPECT_EQ(d.checkBox("chkKeepStats")->text(), "Keep statistics");
    // Not translated: the caption and OK.
    EXPECT_EQ(d.windowTitle(), "Instellingen");
    EXPECT_EQ(d.btnOK()->text(), "OK");
    const TFileVersionWords v = BuiltVersionWords();
    EXPECT_EQ(d.versionLabel()->text(),
              QStringLiteral("v%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]));
    // Every language the provider knows, in its order.
    ASSERT_EQ(d.cmbLanguage()->count(), LangProvider()->LangCount());
    for (int i = 0; i < LangProvider()->LangCount(); ++i) {
        QString code, display, file;
        LangProvider()->LanguageInfo(i, code, display, file);
        EXPECT_EQ(d.cmbLanguage()->itemText(i), display);
    }
}

TEST_F(SettingsDialog, PictureShowsTheChosenUnitWithItsOwnIcon)
{
    addUnits();
    TProgSettings s;
    s.LastScannerName = "Beta";
    TFrmSettings d(handler_.get(), s);
    const QImage picture = d.grab().toImage();
    ui_pictures::savePicture(picture, QStringLiteral("settings_dialog"));
    const QRect combo(d.cmbScanners()->mapTo(&d, QPoint(0, 0)), d.cmbScanners()->size());
    // Beta is unit 2: its icon, not that of unit 1 (the row number), shows
    // in the closed list, a 48 x 48 square inside the list.
    const auto icon = ui_pictures::findColour(picture, QColor::fromRgba(kIconColour[2]));
    EXPECT_GT(icon.count, 30 * 30);
    EXPECT_TRUE(combo.contains(icon.box)) << "icon outside the list";
    EXPECT_LE(icon.box.width(), 48);
    EXPECT_EQ(ui_pictures::findColour(picture, QColor::fromRgba(kIconColour[1])).count, 0);

    // A unit in use is drawn on silver.
    QImage row(400, TFrmSettings::kScannerRowHeight, QImage::Format_ARGB32);
    row.fill(Qt::white);
    {
        QPainter p(&row);
        d.cmbScannersDrawItem(p, 0, row.rect(), false);
    }
    ui_pictures::savePicture(row, QStringLiteral("settings_dialog_unit_in_use"));
    EXPECT_GT(ui_pictures::findColour(row, QColor(0xC0, 0xC0, 0xC0)).count, 400 * 30);
    EXPECT_GT(ui_pictures::findColour(row, QColor::fromRgba(kIconColour[1])).count, 30 * 30);

    // A selected free unit: the highlight colour behind its own icon.
    {
        QPainter p(&row);
        d.cmbScannersDrawItem(p, 2, row.rect(), true);
    }
    const QColor highlight = d.cmbScanners()->palette().color(QPalette::Highlight);
    EXPECT_GT(ui_pictures::findColour(row, highlight).count, 400 * 30);
    EXPECT_GT(ui_pictures::findColour(row, QColor::fromRgba(kIconColour[3])).count, 30 * 30);
}

}  // namespace
