// The main window's rules apart from the scan road's table: the state
// colours and gender words, which results survive which event, the close and
// settings commands, what is shown with which setting, the hide timer, the
// language change, what reaches the console, and what the window leaves to
// the program's life (starting the station, setting the language, the quit
// policy).
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdlib>

#include "app/ui/uBrelmCircularImage.h"
#include "app/ui/uBrelmFlatColorButton.h"
#include "app/ui/uBrelmOutlinedText.h"
#include "main_window_rig.h"
#include "tests/app/clients/clients_test_util.h"
#include "tests/app/clients/photo_helpers.h"
#include "tests/support/qstring_print.h"

using namespace mainwin_test;

namespace {

// Language files in folder `dir`: a file name and its text each.
void writeLanguageFiles(const std::string& dir,
                        std::initializer_list<std::pair<const char*, const char*>> files)
{
    for (const auto& [name, text] : files) {
        QFile file(QString::fromStdString(dir + "/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
}

TEST(MainWindowVerdict, StateColours)
{
    struct Row {
        const char* id;
        QColor col1, col2, text, inv;
    };
    const Row rows[] = {
        {"waiting", {220, 220, 220}, {255, 255, 255}, {140, 140, 140}, {255, 255, 255}},
        {"scanning", {206, 229, 227}, {231, 239, 239}, {126, 149, 147}, {251, 255, 255}},
        {"ageok", {105, 137, 56}, {143, 173, 117}, {185, 217, 136}, {75, 107, 26}},
        {"agebetween", {193, 149, 3}, {232, 214, 65}, {113, 69, 0}, {252, 234, 85}},
        {"agefail", {176, 45, 51}, {221, 82, 92}, {255, 125, 131}, {146, 15, 21}},
        {"error", {57, 102, 137}, {116, 140, 172}, {137, 182, 217}, {27, 72, 107}},
    };
    const auto table = velmora::BuildStateTable(QColor(240, 240, 240));
    ASSERT_EQ(table.size(), 6u);
    for (const Row& r : rows) {
        const velmora::TStateInfo& s = table.at(r.id);
        EXPECT_EQ(s.col1, r.col1) << r.id;
        EXPECT_EQ(s.col2, r.col2) << r.id;
        EXPECT_EQ(s.colText, r.text) << r.id;
        EXPECT_EQ(s.colTextInv, r.inv) << r.id;
    }
}

TEST(MainWindowVerdict, GenderTexts)
{
    const std::pair<const char*, const char*> rows[] = {{"M", "Man"},    {"m", "Man"},      {"f", "Vrouw"},
                                                        {"F", "Vrouw"},  {"X", "Onbekend"}, {"<", "Onbekend"},
                                                        {"", "Onbekend"}};
    for (const auto& [code, text] : rows) EXPECT_EQ(velmora::GenderText(code).toStdString(), text) << code;
}

// ---- Held results ----

TEST(MainWindowResults, NewMrzTextDropsTheHeldChipResult)
{
    Rig rig;
    rig.layDocument(kDutchLicence);
    ASSERT_TRUE(pumpUntil([&] { return rig.road().chipReadPending(); }));
    rig.chip.deliver(rig.chip.reads.back().id, chipResult({{"age", "30"}, {"gendercode", "M"}}));
    ASSERT_EQ(rig.state(), "ageok");
    ASSERT_TRUE(rig.road().hasChipResult());

    // MRZ text without a scanner event before it: a new document all the same.
    rig.station().handleMrzText(passport("100304", 'F', "300101"));
    EXPECT_EQ(rig.state(), "agefail");
    EXPECT_EQ(rig.window->ageLabel()->Caption(), QStringLiteral("14"));
    EXPECT_EQ(rig.window->genderLabel()->Caption(), QStringLiteral("Vrouw"));
    EXPECT_FALSE(rig.road().hasChipResult());
}

// A read forgotten for a new document gives the eID reader back at once:
// it must not wait for a result that may never come.
TEST(MainWindowResults, ForgottenChipReadGivesTheEidReaderBack)
{
    Rig rig;
    rig.layDocument(kDutchLicence);
    ASSERT_TRUE(pumpUntil([&] { return rig.road().chipReadPending(); }));
    ASSERT_FALSE(rig.eid->isConnected());
    rig.layDocument(passport("800101", 'F', "300101"));
    ASSERT_TRUE(rig.waitState("ageok"));
    EXPECT_FALSE(rig.road().chipReadPending());
    EXPECT_TRUE(rig.eid->isConnected());
    // Its result, when it comes after all, changes nothing.
    rig.chip.deliver(rig.chip.reads.back().id, chipResult({{"age", "15"}}));
    EXPECT_EQ(rig.state(), "ageok");
    EXPECT_TRUE(rig.eid->isConnected());
    EXPECT_EQ(rig.rows().size(), 1u);
}

TEST(MainWindowResults, EventsDropWhatTheyMust)
{
    Rig rig;
    // eID card, then a document laid on the scanner: event 3 keeps the eID
    // result (the scanner's own results go), the MRZ text drops it.
    const std::string card =
        R"({"id":[{"label":"date_of_birth","value":"15.03.1980"},{"label":"gender","value":"F"}]})";
    sims().EIDSIM_InsertCard(0, card.data(), static_cast<int32_t>(card.size()));
    ASSERT_TRUE(rig.waitState("ageok"));
    EXPECT_TRUE(rig.road().hasEidResult());

    rig.station().scannerGotEvent(velmora::kScannerEventScanning);
    EXPECT_EQ(rig.state(), "scanning");
    EXPECT_TRUE(rig.road().hasEidResult());
    EXPECT_EQ(rig.window->genderLabel()->Caption(), QString());  // cleared while scanning
    EXPECT_EQ(rig.window->ageLabel()->Caption(), QStringLiteral("?"));

    rig.station().handleMrzText(passport("100304", 'M', "300101"));
    EXPECT_FALSE(rig.road().hasEidResult());
    EXPECT_TRUE(rig.road().hasMrzResult());
    EXPECT_EQ(rig.state(), "agefail");

    // eID event 1 drops everything.
    rig.station().eidGotEvent(velmora::kEidEventCardInserted);
    EXPECT_FALSE(rig.road().hasMrzResult());
    EXPECT_FALSE(rig.road().hasEidResult());
    EXPECT_EQ(rig.state(), "scanning");

    // The error state shows "X" and no gender either.
    rig.road().gotoPage(velmora::TRoadState::Error);
    EXPECT_EQ(rig.window->ageLabel()->Caption(), QStringLiteral("X"));
    EXPECT_EQ(rig.window->genderLabel()->Caption(), QString());
}

// A chip result that fails while it is read never escapes the handler: the
// document ends in "error".
TEST(MainWindowResults, ThrowingChipResultEndsInError)
{
    struct Throwing : ScriptedChipResult {
        std::string findValue(const std::string&, const std::string&) const override
        {
            throw std::runtime_error("broken result");
        }
    };
    Rig rig;
    rig.layDocument(kDutchLicence);
    ASSERT_TRUE(pumpUntil([&] { return rig.road().chipReadPending(); }));
    rig.chip.deliver(rig.chip.reads.back().id, std::make_unique<Throwing>());
    EXPECT_EQ(rig.state(), "error");
    EXPECT_FALSE(rig.road().chipReadPending());
}

// The document of a chip read that fails to start ends in "error" with the
// eID reader on again.
TEST(MainWindowResults, ChipReadThatFailsToStartEndsInErrorWithTheEidReaderOn)
{
    Rig rig;
    rig.chip.failStart = true;
    rig.layDocument(kDutchLicence);
    ASSERT_TRUE(rig.waitState("error"));
    EXPECT_FALSE(rig.road().chipReadPending());
    EXPECT_TRUE(rig.eid->isConnected());
}

TEST(MainWindowResults, ChipReadStartsOnlyWhenNeeded)
{
    struct Row {
        const char* name;
        std::string mrz;
        bool getPhoto, compareChip, read;
    };
    const Row rows[] = {
        {"licence", kDutchLicence, false, false, true},
        {"passport", passport("800101", 'F', "300101"), false, false, false},
        {"passport with photo", passport("800101", 'F', "300101"), true, false, true},
        {"passport compared", passport("800101", 'F', "300101"), false, true, true},
    };
    for (const Row& r : rows) {
        Rig rig;
        rig.settings.GetPhoto = r.getPhoto;
        rig.settings.CompareChip = r.compareChip;
        rig.station().handleMrzText(r.mrz);
        EXPECT_EQ(rig.chip.reads.size(), r.read ? 1u : 0u) << r.name;
        EXPECT_EQ(rig.state(), r.read ? "waiting" : "ageok") << r.name;
        if (r.read) {
            EXPECT_EQ(rig.chip.reads[0].mrz, r.mrz) << r.name;
        }
    }
}

TEST(MainWindowResults, ChipPhotoShownWithGetPhoto)
{
    Rig rig;
    rig.settings.GetPhoto = true;
    rig.station().handleMrzText(passport("800101", 'F', "300101"));
    ASSERT_EQ(rig.chip.reads.size(), 1u);
    auto result = chipResult({{"age", "44"}, {"gendercode", "F"}});
    result->withPhoto = true;
    result->photo = photo_test::jpeg(40, 50, false);
    ASSERT_FALSE(result->photo.isEmpty());
    rig.chip.deliver(rig.chip.reads[0].id, std::move(result));
    EXPECT_EQ(rig.state(), "ageok");
    EXPECT_TRUE(rig.window->photo()->isVisibleTo(rig.window.get()));
    // The placeholder at once, the face when the helper has decoded it.
    const QSize placeholder = rig.window->photo()->Graphic().size();
    EXPECT_EQ(placeholder, QSize(256, 256));
    EXPECT_TRUE(
        clients_test::pumpUntil([&] { return rig.window->photo()->Graphic().size() != placeholder; }));
    EXPECT_EQ(rig.window->photo()->Graphic().size(), QSize(40, 50));
}

// ---- Look, commands and timers ----

TEST(MainWindowCommands, CloseButtonHidesAndSluitenQuits)
{
    Rig rig({.tray = true});
    EXPECT_FALSE(rig.window->isVisible());  // lives in the notification area
    rig.station().scannerGotEvent(velmora::kScannerEventScanning);
    EXPECT_TRUE(rig.window->isVisible());  // shown at the first document
    rig.window->closeButton()->click();
    EXPECT_FALSE(rig.window->isVisible());
    EXPECT_EQ(rig.quits, 0);

    const QList<QAction*> menu = rig.window->trayPopup()->actions();
    ASSERT_EQ(menu.size(), 4);
    EXPECT_EQ(menu[0], rig.window->acSettings());
    EXPECT_EQ(menu[1], rig.window->acStats());
    EXPECT_TRUE(menu[2]->isSeparator());
    EXPECT_EQ(menu[3], rig.window->acClose());
    EXPECT_EQ(menu[3]->text(), QStringLiteral("Sluiten"));
    rig.window->acClose()->trigger();
    EXPECT_EQ(rig.quits, 1);
}

TEST(MainWindowCommands, WithoutTrayTheWindowStaysReachableWithTheSameMenu)
{
    Rig rig({.tray = false});
    EXPECT_TRUE(rig.window->isVisible());
    EXPECT_EQ(rig.window->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(rig.window->actions(), rig.window->trayPopup()->actions());
    // "X" and the hide timer leave it minimised, never hidden.
    rig.window->closeButton()->click();
    EXPECT_TRUE(rig.window->isVisible());
    EXPECT_TRUE(rig.window->isMinimized());
    rig.station().scannerGotEvent(velmora::kScannerEventScanning);
    EXPECT_FALSE(rig.window->isMinimized());
}

TEST(MainWindowCommands, UnderADebuggerTheWindowShowsAndCloses)
{
    Rig rig({.tray = true, .debugger = true});
    EXPECT_TRUE(rig.window->isVisible());
    EXPECT_TRUE(rig.window->stepButton()->isVisibleTo(rig.window.get()));
    rig.window->stepButton()->click();
    EXPECT_EQ(rig.state(), "scanning");
    rig.window->close();
    EXPECT_FALSE(rig.window->isVisible());
    EXPECT_EQ(rig.quits, 0);
}

// The settings command runs the dialog it is given and then shows what the
// settings say; acting on the change (the scanner reconnect) is not the
// window's: whoever runs the dialog hands it to the station.
TEST(MainWindowCommands, SettingsCommandRunsTheDialogAndShowsWhatTheSettingsSay)
{
    Rig rig;
    ASSERT_TRUE(rig.scanner->connected());
    rig.scanner->disconnect();
    ASSERT_EQ(rig.window->photo()->isVisibleTo(rig.window.get()), rig.settings.GetPhoto);
    const bool photo = !rig.settings.GetPhoto;
    rig.settingsDialog = [&] {
        rig.settings.LastScannerName = "renamed";
        rig.settings.GetPhoto = photo;
    };
    sims().QVSIM_ClearCallLog();
    rig.window->acSettings()->trigger();
    EXPECT_EQ(rig.settingsRuns, 1);
    EXPECT_EQ(clients_test::countOf(sims().scannerCalls(), "QV_Connect"), 0);
    EXPECT_EQ(rig.window->photo()->isVisibleTo(rig.window.get()), photo);
    EXPECT_EQ(rig.window->scannerLabel()->text(), QStringLiteral("<geen verbinding>"));
}

// The window only shows: building it starts no scanning, sets no language
// (it shows the one set before it, whatever the settings record says) and
// leaves the application's quit policy as it found it.
TEST(MainWindowLife, BuildingTheWindowStartsNothingSetsNoLanguageAndKeepsTheQuitPolicy)
{
    clients_test::TempDir dir("langs");
    writeLanguageFiles(dir.path(), {{"nl_NL.lng", "[languageinfo]\ndisplayname=Nederlands\ncode=nl_NL\n"},
                                    {"en_UK.lng",
                                     "[languageinfo]\ndisplayname=English\ncode=en_UK\n"
                                     "[FrmMainVelmora]\nacClose.caption=Quit\n"}});
    velmora::TBrelmMultiLanguageProvider lang(QString::fromStdString(dir.path()));
    lang.SetLangFromCode(QStringLiteral("en_UK"));
    velmora::TProgSettings settings;
    settings.LangID = "nl_NL";
    velmora::TScanStation station(velmora::TScanStationServices{.road = {.settings = &settings}});
    const bool quitPolicy = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(true);
    {
        velmora::TMainVelmoraServices services;
        services.lang = &lang;
        services.trayAvailable = [] { return false; };
        services.quit = [] {};
        velmora::TFrmMainVelmora window(station, services);
        EXPECT_FALSE(station.started());
        EXPECT_EQ(lang.LangCode(), QStringLiteral("en_UK"));
        EXPECT_EQ(window.acClose()->text(), QStringLiteral("Quit"));
        EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
        // The step button has no road to step before the station runs.
        window.Button2Click();
        EXPECT_EQ(window.activeIndex(), -1);
    }
    QApplication::setQuitOnLastWindowClosed(quitPolicy);
}

TEST(MainWindowLook, SettingsDecideWhatIsShown)
{
    Rig rig;
    EXPECT_EQ(rig.window->scannerLabel()->text().toStdString(), kScannerName);
    for (const bool on : {true, false}) {
        rig.settings.GetPhoto = on;
        rig.settings.ShowGender = on;
        rig.settings.HideAge = on;
        rig.station().handleMrzText(passport("800101", 'F', "300101"));
        if (on) rig.chip.deliver(rig.chip.reads.back().id, nullptr);
        EXPECT_EQ(rig.state(), "ageok");
        EXPECT_EQ(rig.window->photo()->isVisibleTo(rig.window.get()), on);
        EXPECT_EQ(rig.window->genderLabel()->isVisibleTo(rig.window.get()), on);
        EXPECT_EQ(rig.window->ageLabel()->isVisibleTo(rig.window.get()), !on);
    }
    rig.scanner->disconnect();
    rig.window->ActionListUpdate();
    EXPECT_EQ(rig.window->scannerLabel()->text(), QStringLiteral("<geen verbinding>"));
}

// Without a window manager to move it, the borderless window follows the
// mouse pressed on its title.
TEST(MainWindowLook, DraggingTheTitleMovesTheWindow)
{
    Rig rig;
    auto* title = rig.window->findChild<QLabel*>(QStringLiteral("lblTitle"));
    ASSERT_NE(title, nullptr);
    const QPoint before = rig.window->pos();
    const QPoint inTitle(100, 20);
    QTest::mousePress(title, Qt::LeftButton, {}, inTitle);
    QTest::mouseMove(title, inTitle + QPoint(30, 12));
    QTest::mouseRelease(title, Qt::LeftButton, {}, inTitle + QPoint(30, 12));
    EXPECT_EQ(rig.window->pos(), before + QPoint(30, 12));
}

TEST(MainWindowLook, ClockShowsFixedNow)
{
    Rig rig;
    rig.window->Timer1Timer();
    EXPECT_EQ(rig.window->timeLabel()->text(), QLocale().toString(QDateTime(QDate(2024, 6, 1), QTime(12, 0)),
                                                                  QStringLiteral("dd MMM, hh:mm")));
    EXPECT_TRUE(rig.window->timeLabel()->text().startsWith(QStringLiteral("01 ")));
    EXPECT_EQ(rig.window->clockTimer()->interval(), 1000);
}

TEST(MainWindowLook, HideTimerReturnsToWaitingAndHides)
{
    Rig rig({.tray = true});
    rig.settings.Hidedelay = 7;
    rig.layDocument(passport("800101", 'F', "300101"));
    ASSERT_TRUE(rig.waitState("ageok"));
    ASSERT_TRUE(rig.window->isVisible());
    ASSERT_TRUE(rig.station().hideTimer().isActive());
    EXPECT_EQ(rig.station().hideTimer().interval(), 7000);
    rig.station().hideTimer().start(0);  // let it fire now
    ASSERT_TRUE(pumpUntil([&] { return !rig.window->isVisible(); }));
    EXPECT_EQ(rig.state(), "waiting");

    // AutoHide off: no timer after a verdict.
    rig.settings.AutoHide = false;
    rig.station().handleMrzText(passport("800101", 'F', "300101"));
    EXPECT_FALSE(rig.station().hideTimer().isActive());
}

TEST(MainWindowLook, LanguageChangeRenamesTheActions)
{
    clients_test::TempDir dir("langs");
    writeLanguageFiles(dir.path(), {{"en_UK.lng",
                                     "[languageinfo]\ndisplayname=English\ncode=en_UK\n"
                                     "[FrmMainVelmora]\nacClose.caption=Quit\n"
                                     "acSettings.caption=Settings...\n"}});
    velmora::TBrelmMultiLanguageProvider lang(QString::fromStdString(dir.path()));
    Rig rig({.lang = &lang, .langId = "en_UK"});
    EXPECT_EQ(rig.window->acClose()->text(), QStringLiteral("Quit"));
    EXPECT_EQ(rig.window->acSettings()->text(), QStringLiteral("Settings..."));
    EXPECT_EQ(rig.window->acStats()->text(), QStringLiteral("Statistics..."));
}

// A language switch changes every word on screen at once: the shown
// verdict's gender word and the scanner line as well as the menu.
TEST(MainWindowLook, LanguageSwitchChangesTheWordsOnScreenAtOnce)
{
    clients_test::TempDir dir("langs");
    writeLanguageFiles(dir.path(), {{"nl_NL.lng", "[languageinfo]\ndisplayname=Nederlands\ncode=nl_NL\n"},
                                    {"en_UK.lng",
                                     "[languageinfo]\ndisplayname=English\ncode=en_UK\n"
                                     "[gender]\ngender-Female=Female\n"
                                     "[messages]\nno-connection=<no connection>\n"
                                     "[FrmMainVelmora]\nacClose.caption=Quit\n"}});
    velmora::TBrelmMultiLanguageProvider lang(QString::fromStdString(dir.path()));
    Rig rig({.connectScanner = false, .lang = &lang, .langId = "nl_NL"});
    rig.station().handleMrzText(kAdult);
    ASSERT_EQ(rig.state(), "ageok");
    EXPECT_EQ(rig.window->genderLabel()->Caption(), QStringLiteral("Vrouw"));
    EXPECT_EQ(rig.window->scannerLabel()->text(), QStringLiteral("<geen verbinding>"));

    lang.SetLangFromCode(QStringLiteral("en_UK"));
    EXPECT_EQ(rig.window->genderLabel()->Caption(), QStringLiteral("Female"));
    EXPECT_EQ(rig.window->scannerLabel()->text(), QStringLiteral("<no connection>"));
    EXPECT_EQ(rig.window->acClose()->text(), QStringLiteral("Quit"));
    EXPECT_EQ(rig.window->ageLabel()->Caption(), QStringLiteral("44"));
}

// Console lines name events and counts only: never the MRZ (the chip's
// access key) or anything of the holder.
TEST(MainWindowConsole, NoMrzOrPersonalData)
{
    ::setenv("BRELM_CONSOLE", "1", 1);
    std::string out;
    {
        Rig rig;
        rig.settings.CompareChip = true;
        const std::string mrz = passport("800101", 'F', "300101");
        out = clients_test::captureStdout([&] {
            rig.layDocument(mrz);
            ASSERT_TRUE(pumpUntil([&] { return rig.road().chipReadPending(); }));
            rig.chip.deliver(rig.chip.reads.back().id,
                             chipResult({{"age", "44"}, {"gendercode", "F"}, {"chipmrz", mrz}}));
            const std::string card = R"({"id":[{"label":"surname","value":"Vandamme"},)"
                                     R"({"label":"national_number","value":"80031512345"},)"
                                     R"({"label":"date_of_birth","value":"15.03.1980"}]})";
            sims().EIDSIM_InsertCard(0, card.data(), static_cast<int32_t>(card.size()));
            ASSERT_TRUE(pumpUntil([&] { return rig.road().hasEidResult(); }));
        });
    }
    ::unsetenv("BRELM_CONSOLE");
    EXPECT_NE(out.find("Got Event : 3"), std::string::npos) << out;
    EXPECT_NE(out.find("NFC Done"), std::string::npos) << out;
    for (const char* secret :
         {"ERIKSSON", "X12345678", "800101", "UTO", "Vandamme", "80031512345", "15.03.1980"})
        EXPECT_EQ(out.find(secret), std::string::npos) << secret << " in:\n" << out;
}

}  // namespace
