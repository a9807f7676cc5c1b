/*
 * Tests TBrelmMultiLanguageProvider against language files written into a fresh folder per test.
 * It covers listing and ordering usable files, selecting by code with its en_UK fallback, lookups
 * that fall back to the built-in text, the test and pseudo languages, change notifications, flag
 * pictures, writing texts, and the global lookup functions. TearDown uninstalls the global
 * provider so no test sees the previous one's. The last test uses the languages folder beside the
 * program instead.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "tests/support/qstring_print.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include "app/lang/lang_ini_file.h"
#include "app/lang/uBrelmMultiLanguageProvider.h"

namespace fs = std::filesystem;

namespace {

// A fresh languages folder per test.
class LangProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::string(std::getenv("BRELM_TEST_HOME")) + "/lang/" + info->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Installing nullptr clears any provider a test installed globally.
    void TearDown() override { velmora::InstallLangProvider(nullptr); }

    std::string file(const std::string& name, const std::string& text) const
    {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
    // Smallest header that makes a file usable: a languageinfo section with a displayname and a
    // code.
    static std::string info(const std::string& display, const std::string& code)
    {
        return "[languageinfo]\ndisplayname=" + display + "\ncode=" + code + "\n";
    }
    QString qdir() const { return QString::fromStdString(dir_); }

    std::string dir_;
};

struct Change {
    QString display, code, file;
};

}  // namespace

// An empty or blank-only value counts as missing, so the default comes back. [#13] becomes CR LF,
// section and key match without regard to case, and UTF-8 decodes. Markup is returned unchanged,
// unlike text put on components.
TEST_F(LangProviderTest, LooksTextsUpWithTheBuiltInTextAsFallback)
{
    file("en.lng", info("English", "en_UK") +
                       "[Main]\n"
                       "twolines=first[#13]second\n"
                       "blank=   \n"
                       "empty=\n"
                       "Mixed=found\n"
                       "utf8=\xC3\x89\xC3\xA9n\n"
                       "markup=<b>bold</b>\n");
    velmora::TBrelmMultiLanguageProvider p(qdir());
    // With one file and no code chosen, construction loads the en_UK file.
    ASSERT_EQ(p.LangCount(), 1);
    EXPECT_EQ(p.LangCode(), "en_UK");
    const std::tuple<const char*, const char*, QString> cases[] = {
        {"Main", "twolines", QStringLiteral("first\r\nsecond")},
        {"Main", "blank", QStringLiteral("Standaard")},
        {"Main", "empty", QStringLiteral("Standaard")},
        {"Main", "missing", QStringLiteral("Standaard")},
        {"MAIN", "MIXED", QStringLiteral("found")},
        {"main", "mixed", QStringLiteral("found")},
        {"Other", "Mixed", QStringLiteral("Standaard")},
        {"Main", "utf8", QString::fromUtf8("\xC3\x89\xC3\xA9n")},
        {"Main", "markup", QStringLiteral("<b>bold</b>")},
    };
    for (const auto& [sec, key, expected] : cases)
        EXPECT_EQ(p.GetStringItem(sec, key, QStringLiteral("Standaard")), expected) << sec << "/" << key;
}

TEST_F(LangProviderTest, NoFilesMeansBuiltInTexts)
{
    // Constructing on a missing folder creates it. With no files the code still reports en_UK, any
    // selection returns -1, every lookup gives the default and index 0 has no info.
    velmora::TBrelmMultiLanguageProvider p(qdir() + "/not/yet/there");
    EXPECT_TRUE(fs::is_directory(dir_ + "/not/yet/there")) << "the folder is created";
    EXPECT_EQ(p.LangCount(), 0);
    EXPECT_EQ(p.LangCode(), "en_UK");
    EXPECT_EQ(p.SetLangFromCode("nl_NL"), -1);
    EXPECT_EQ(p.GetStringItem("Main", "x", "Taal"), "Taal");
    QString code, display, path;
    EXPECT_FALSE(p.LanguageInfo(0, code, display, path));
}

TEST_F(LangProviderTest, TestLanguageMarksUntranslatedTexts)
{
    file("t.lng", info("Test", "t_T") + "[Main]\nTranslated=Language\n");
    velmora::TBrelmMultiLanguageProvider p(qdir());
    ASSERT_EQ(p.SetLangFromCode("t_T"), 0);
    // The test language marks a missing text with ### around the default, while a found entry is
    // returned as is.
    EXPECT_EQ(p.GetStringItem("Main", "Untranslated", "Taal"), "### Taal ###");
    EXPECT_EQ(p.GetStringItem("Main", "Translated", "Taal"), "Language");
}

// Only regular files ending in .lng in any letter case are listed, and only when languageinfo has
// a non-blank displayname and a code. They are sorted by file name, so a.lng precedes b.lng though
// both are en_UK. d, e, g, h, i, the folder and the pipe are left out.
TEST_F(LangProviderTest, ListsUsableFilesInNameOrder)
{
    file("b.lng", info("English B", "en_UK"));
    file("a.lng", info("English A", "en_UK"));
    file("c.lng", info("Nederlands", "nl_NL"));
    file("d.lng", "[languageinfo]\ndisplayname=No code\n");
    file("e.lng", "[languageinfo]\ncode=xx_XX\n");
    file("f.LNG", info("Deutsch; Schweiz", "de_CH"));
    file("g.txt", info("Not a language file", "zz_ZZ"));
    file("h.lng", std::string("\x7f"
                              "ELF\0\0\xff\xfe garbage",
                              16));
    file("i.lng", "[languageinfo]\ndisplayname=   \ncode=blank_display\n");
    fs::create_directories(dir_ + "/folder.lng");
    // A named pipe with the .lng ending. Opening one for reading waits for a writer, so the
    // listing has to pass it by for this test to finish.
    ASSERT_EQ(::mkfifo((dir_ + "/pipe.lng").c_str(), 0600), 0);

    velmora::TBrelmMultiLanguageProvider p(qdir());
    ASSERT_EQ(p.LangCount(), 4);
    const std::vector<std::tuple<QString, QString, std::string>> expected = {
        {"en_UK", "English A", "a.lng"},
        {"en_UK", "English B", "b.lng"},
        {"nl_NL", "Nederlands", "c.lng"},
        {"de_CH", "Deutsch; Schweiz", "f.LNG"},
    };
    for (int i = 0; i < 4; ++i) {
        QString code, display, path;
        ASSERT_TRUE(p.LanguageInfo(i, code, display, path));
        EXPECT_EQ(code, std::get<0>(expected[size_t(i)]));
        EXPECT_EQ(display, std::get<1>(expected[size_t(i)]));
        EXPECT_EQ(path.toStdString(), dir_ + "/" + std::get<2>(expected[size_t(i)]));
    }
    QString code, display, path;
    // Indexes past the end and negative indexes give false.
    EXPECT_FALSE(p.LanguageInfo(4, code, display, path));
    EXPECT_FALSE(p.LanguageInfo(-1, code, display, path));
}

// Creation loads the first en_UK file, a.lng. An exact, case-sensitive code match returns that
// file's index. An unknown or empty code returns -1 yet loads the last listed en_UK file, so NL_nl
// gives -1 and who=B.
TEST_F(LangProviderTest, SelectsByExactCodeAndFallsBackToTheLastEnUk)
{
    file("a.lng", info("English A", "en_UK") + "[Main]\nwho=A\n");
    file("b.lng", info("English B", "en_UK") + "[Main]\nwho=B\n");
    file("c.lng", info("Nederlands", "nl_NL") + "[Main]\nwho=C\n");
    velmora::TBrelmMultiLanguageProvider p(qdir());
    EXPECT_EQ(p.GetStringItem("Main", "who", "-"), "A") << "creation selects the first en_UK";

    struct Case {
        const char* code;
        int index;
        const char* who;
        const char* loadedCode;
    };
    const Case cases[] = {
        {"nl_NL", 2, "C", "nl_NL"}, {"NL_nl", -1, "B", "en_UK"}, {"xx_XX", -1, "B", "en_UK"},
        {"en_UK", 0, "A", "en_UK"}, {"", -1, "B", "en_UK"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p.SetLangFromCode(c.code), c.index) << c.code;
        EXPECT_EQ(p.GetStringItem("Main", "who", "-"), c.who) << c.code;
        EXPECT_EQ(p.LangCode(), c.loadedCode) << c.code;
    }

    // Without any en_UK file an unknown code loads nothing readable (once
    // the program listens for changes, as it does after start-up).
    fs::remove(dir_ + "/a.lng");
    fs::remove(dir_ + "/b.lng");
    p.GetLanguages(qdir());
    p.SetOnChange([](auto*, const QString&, const QString&, const QString&) {});
    EXPECT_EQ(p.SetLangFromCode("nl_NL"), 0);
    EXPECT_EQ(p.SetLangFromCode("fr_FR"), -1);
    EXPECT_EQ(p.GetStringItem("Main", "who", "-"), "-");
    EXPECT_EQ(p.LangCode(), "");
}

// The loaded file's name is kept only while a handler is attached. At creation LangFile is
// therefore empty, and the first selection after SetOnChange is reported even for the language
// already loaded.
TEST_F(LangProviderTest, ReportsLoadsOnlyToAnAttachedHandler)
{
    const std::string en = file("a.lng", info("English", "en_UK"));
    const std::string nl = file("b.lng", info("Nederlands", "nl_NL"));
    velmora::TBrelmMultiLanguageProvider p(qdir());
    std::vector<Change> changes;
    EXPECT_EQ(p.LangFile(), "") << "no handler at creation: the loaded name is forgotten";

    // The handler receives the provider itself, then display name, code and file path, in that
    // order.
    p.SetOnChange([&](velmora::TBrelmMultiLanguageProvider* sender, const QString& d, const QString& c,
                      const QString& f) {
        EXPECT_EQ(sender, &p);
        changes.push_back({d, c, f});
    });
    // The start-up's own selection of the same language is reported ...
    p.SetLangFromCode("en_UK");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].display, "English");
    EXPECT_EQ(changes[0].code, "en_UK");
    EXPECT_EQ(changes[0].file.toStdString(), en);
    // ... selecting it again does nothing.
    p.SetLangFromCode("en_UK");
    EXPECT_EQ(changes.size(), 1u);
    p.SetLangFromCode("nl_NL");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].file.toStdString(), nl);
    // Re-listing forgets the loaded name, so the next selection reports.
    p.GetLanguages(qdir());
    p.SetLangFromCode("nl_NL");
    EXPECT_EQ(changes.size(), 3u);

    // The pseudo-language: a change is reported with an empty file; loading
    // a file switches it off (reported as well).
    p.SetCleaupText(true);
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[3].code, "nl_NL");
    EXPECT_EQ(changes[3].file, "");
    p.SetCleaupText(true);
    EXPECT_EQ(changes.size(), 4u);
    p.SetLangFromCode("nl_NL");  // same file: only the switch changes
    EXPECT_FALSE(p.CleaupText());
    EXPECT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes[4].file, "");
}

// While the pseudo-language is on, lookups ignore the file and rewrite the default text instead,
// so "Hello." becomes "Hellu. Bork!".
TEST_F(LangProviderTest, PseudoLanguageReplacesTextsWithoutReadingTheFile)
{
    file("a.lng", info("English", "en_UK") + "[Main]\nk=Translated\n");
    velmora::TBrelmMultiLanguageProvider p(qdir());
    p.SetCleaupText(true);
    EXPECT_EQ(p.GetStringItem("Main", "k", "Hello."), "Hellu. Bork!");
    p.SetCleaupText(false);
    EXPECT_EQ(p.GetStringItem("Main", "k", "Hello."), "Translated");
}

// Binary content, a file over kMaxFileSize, a file without read permission, a folder and a missing
// path each leave nothing loaded. Lookups then give the default and LangCode is empty.
TEST_F(LangProviderTest, BrokenFilesGiveTheBuiltInTexts)
{
    const std::string garbage = file("garbage.bin", std::string("\0\x01\x02[Main]\0k=v", 12));
    std::string big = info("Big", "en_UK") + "[Main]\nk=v\n";
    big.resize(velmora::TLangIniFile::kMaxFileSize + 10, '\n');
    const std::string oversized = file("big.bin", big);
    const std::string unreadable = file("locked.bin", info("Locked", "en_UK") + "[Main]\nk=v\n");
    ::chmod(unreadable.c_str(), 0);
    fs::create_directories(dir_ + "/adir");

    velmora::TBrelmMultiLanguageProvider p(qdir());
    for (const std::string& path : {garbage, oversized, unreadable, dir_ + "/adir", dir_ + "/missing.lng"}) {
        p.SetLangFile(QString::fromStdString(path));
        if (path == unreadable && ::geteuid() == 0) continue;  // root reads it anyway
        EXPECT_EQ(p.GetStringItem("Main", "k", "standaard"), "standaard") << path;
        EXPECT_EQ(p.LangCode(), "") << path;
    }
}

// A flag path is built only from codes of ASCII letters, digits, underscore and dash. A dot,
// slash, backslash, blank, line break, non-ASCII character or an empty code gives an empty path
// and the built-in picture.
TEST_F(LangProviderTest, FlagPathsAreBuiltOnlyFromLetterDigitAndDashCodes)
{
    file("en_UK.svg", "<svg id='en'/>");
    file("es_419.svg", "<svg id='es'/>");
    file("pt-BR.svg", "<svg id='pt'/>");
    file("evil.svg", "<svg id='evil'/>");
    fs::create_directories(dir_ + "/sub");
    file("sub/x.svg", "<svg id='sub'/>");
    velmora::TBrelmMultiLanguageProvider p(qdir());
    // No zz_ZZ.svg exists, so this is the built-in picture the rejected codes are compared with.
    const QByteArray builtIn = p.getSVGFlagForCode("zz_ZZ");
    EXPECT_TRUE(builtIn.startsWith("<svg")) << "a missing flag gives the built-in picture";

    EXPECT_EQ(p.getSVGFlagForCode("en_UK"), "<svg id='en'/>");
    EXPECT_EQ(p.FlagPathForCode("en_UK").toStdString(), dir_ + "/en_UK.svg");
    EXPECT_EQ(p.getSVGFlagForCode("es_419"), "<svg id='es'/>");
    EXPECT_EQ(p.getSVGFlagForCode("pt-BR"), "<svg id='pt'/>");
    EXPECT_EQ(p.FlagPathForCode("pt-BR").toStdString(), dir_ + "/pt-BR.svg");
    for (const char* code : {"../lang/evil", "sub/x", "sub\\x", "./evil", "en UK", "en.UK", "..", "",
                             "\xC3\xA9vil", "\xD9\xA3", "evil\n", "/etc/passwd"}) {
        EXPECT_EQ(p.FlagPathForCode(QString::fromUtf8(code)), "") << code;
        EXPECT_EQ(p.getSVGFlagForCode(QString::fromUtf8(code)), builtIn) << code;
    }
    EXPECT_EQ(p.getSVGFlagForCode("evil"), "<svg id='evil'/>") << "letters alone are fine";
}

// SetStringItem writes into the open file, and the next lookup sees the new value. A CR LF in a
// value is stored as [#13], as reading the file back through TLangIniFile shows.
TEST_F(LangProviderTest, WritesTextsIntoTheOpenFile)
{
    const std::string path = file("a.lng", info("English", "en_UK") + "[Main]\nk=old\n");
    velmora::TBrelmMultiLanguageProvider p(qdir());
    p.SetStringItem("Main", "k", "new");
    p.SetStringItem("Other", "multi", "one\r\ntwo");
    EXPECT_EQ(p.GetStringItem("Main", "k", "-"), "new");
    EXPECT_EQ(p.GetStringItem("Other", "multi", "-"), "one\r\ntwo");
    velmora::TLangIniFile back(path);
    EXPECT_EQ(back.read("Other", "multi"), "one[#13]two");

    // With no file open, writing does nothing and the lookup returns the default.
    velmora::TBrelmMultiLanguageProvider empty(qdir() + "/none");
    empty.SetStringItem("Main", "k", "v");  // no file open: nothing happens
    EXPECT_EQ(empty.GetStringItem("Main", "k", "-"), "-");
}

// The global helpers go through the provider installed with InstallLangProvider, which returns the
// one it replaces. With none installed they return the default or the value itself.
TEST_F(LangProviderTest, GlobalLookupsAndValueTranslation)
{
    EXPECT_EQ(velmora::GetLangText("gender-Male", "gender", "Man"), "Man") << "no provider yet";
    EXPECT_EQ(velmora::TranslateValue("Vrouw", "genderstats"), "Vrouw");

    file("a.lng", info("English", "en_UK") +
                      "[genderstats]\nman=Male\nvrouw=Female\n"
                      "[doctypestat]\ndrivers_license=Driving licence\n"
                      "[gender]\ngender-Male=Male\n");
    auto previous =
        velmora::InstallLangProvider(std::make_unique<velmora::TBrelmMultiLanguageProvider>(qdir()));
    EXPECT_EQ(previous, nullptr);
    ASSERT_NE(velmora::LangProvider(), nullptr);
    EXPECT_EQ(velmora::GetLangText("gender-Male", "gender", "Man"), "Male");
    EXPECT_EQ(velmora::GetLangText("gender-Female", "gender", "Vrouw"), "Vrouw");
    const std::pair<const char*, const char*> values[] = {
        {"Man", "Male"},
        {"  Vrouw ", "Female"},
        {"Onbekend", "Onbekend"},
        {"", ""},
    };
    // TranslateValue trims the value before looking it up, so "  Vrouw " finds vrouw. A value with
    // no entry, and the empty value, come back unchanged.
    for (const auto& [value, shown] : values)
        EXPECT_EQ(velmora::TranslateValue(value, "genderstats"), shown) << value;
    // The value Drivers License is found under the key drivers_license.
    EXPECT_EQ(velmora::TranslateValue("Drivers License", "doctypestat"), "Driving licence");
    EXPECT_EQ(velmora::TranslateValueUtf8("Drivers License", "doctypestat"), "Driving licence");
    EXPECT_EQ(velmora::GetLangTextUtf8("gender-Male", "gender", "Man"), "Male");
    // A UTF-8 value with no entry comes back with its bytes unchanged.
    EXPECT_EQ(velmora::TranslateValueUtf8("\xC3\xA9\xC3\xA9n twee", "doctypestat"), "\xC3\xA9\xC3\xA9n twee");
}

TEST(LangShippedFiles, LanguagesFolderBesideTheProgramHoldsEnglishAndDutch)
{
    // The build copies the language files next to the programs.
    velmora::TBrelmMultiLanguageProvider p;
    // The default constructor reads the languages folder beside the test program. The last 11
    // characters of GetLanguagesFolder are compared with "/languages/".
    EXPECT_EQ(velmora::GetLanguagesFolder().toStdString().substr(velmora::GetLanguagesFolder().size() - 11),
              "/languages/");
    ASSERT_GE(p.SetLangFromCode("en_UK"), 0);
    EXPECT_EQ(p.LangDisplay(), "English");
    EXPECT_EQ(p.GetStringItem("FrmSettings", "tabGeneral.caption", "Algemeen"), "General");
    EXPECT_EQ(p.GetStringItem("FrmSettings", "gbChecks.caption", " Controles "), " Checks ");
    EXPECT_EQ(p.GetStringItem("messages", "no-connection", "<geen verbinding>"), "<no connection>");
    EXPECT_EQ(p.GetStringItem("eid", "eid_doctype_1", "Belgisch staatsburger"), "Belgian citizen");
    ASSERT_GE(p.SetLangFromCode("nl_NL"), 0);
    EXPECT_EQ(p.GetStringItem("FrmSettings", "tabGeneral.caption", "Algemeen"), "Algemeen");
    EXPECT_TRUE(p.getSVGFlagForCode("nl_NL").contains("#AE1C28"));
}
