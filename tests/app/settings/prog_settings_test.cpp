#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <variant>

#include "app/settings/uProgSettings.h"
#include "platform/app_folders.h"
#include "platform/registry_store.h"
#include "tests/platform/no_home.h"
#include "tests/support/console_capture.h"

namespace fs = std::filesystem;

namespace {

using RegValue = std::variant<int32_t, std::string>;
using RegValues = std::vector<std::pair<std::string, RegValue>>;

std::string home()
{
    return std::getenv("BRELM_TEST_HOME");
}

// Every test starts from its own empty config and data folders.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        base_ = home() + "/cases/" + name;
        fs::remove_all(base_);
        fs::create_directories(base_);
        setenv("XDG_CONFIG_HOME", (base_ + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (base_ + "/data").c_str(), 1);
    }

    static void writeKey(const RegValues& values)
    {
        auto key = plat::RegistryKey::open(velmora::kVelmoraSettingsKey, true);
        ASSERT_TRUE(key);
        for (const auto& [name, v] : values) {
            if (std::holds_alternative<int32_t>(v))
                ASSERT_TRUE(key->writeInt(name, std::get<int32_t>(v)));
            else
                ASSERT_TRUE(key->writeString(name, std::get<std::string>(v)));
        }
    }

    std::string base_;
};

void expectSame(const velmora::TProgSettings& a, const velmora::TProgSettings& e)
{
    EXPECT_EQ(a.LangID, e.LangID);
    EXPECT_EQ(a.LastScannerID, e.LastScannerID);
    EXPECT_EQ(a.LastScannerName, e.LastScannerName);
    EXPECT_EQ(a.GetPhoto, e.GetPhoto);
    EXPECT_EQ(a.CompareChip, e.CompareChip);
    EXPECT_EQ(a.HideAge, e.HideAge);
    EXPECT_EQ(a.ToFront, e.ToFront);
    EXPECT_EQ(a.AutoHide, e.AutoHide);
    EXPECT_EQ(a.Hidedelay, e.Hidedelay);
    EXPECT_EQ(a.ShowGender, e.ShowGender);
    EXPECT_EQ(a.BottomBorder, e.BottomBorder);
    EXPECT_EQ(a.TopBorder, e.TopBorder);
    EXPECT_EQ(a.useOutput, e.useOutput);
    EXPECT_EQ(a.outputUrl, e.outputUrl);
    EXPECT_EQ(a.keepstats, e.keepstats);
}

// A key with every value set to something other than its default.
RegValues fullKey()
{
    return {{"LangID", std::string("en_UK")},
            {"LastScannerID", 2},
            {"LastScannerName", std::string("Unit B")},
            {"GetPhoto", 1},
            {"CompareChip", 1},
            {"HideAge", 1},
            {"ToFront", 0},
            {"AutoHide", 0},
            {"HideDelay", 9},
            {"BottomBorder", 16},
            {"TopBorder", 21},
            {"ShowGender", 1},
            {"UseOutput", 1},
            {"OutputUrl", std::string("https://example.invalid/x")},
            {"KeepStats", 1}};
}

RegValues fullKeyWith(const std::string& name, RegValue v)
{
    RegValues r = fullKey();
    for (auto& [n, val] : r)
        if (n == name) val = std::move(v);
    return r;
}

RegValues fullKeyWithout(const std::string& name)
{
    RegValues r;
    for (auto& e : fullKey())
        if (e.first != name) r.push_back(e);
    return r;
}

velmora::TProgSettings fullRecord()
{
    velmora::TProgSettings s;
    s.LangID = "en_UK";
    s.LastScannerID = 2;
    s.LastScannerName = "Unit B";
    s.GetPhoto = s.CompareChip = s.HideAge = true;
    s.ToFront = s.AutoHide = false;
    s.Hidedelay = 9;
    s.BottomBorder = 16;
    s.TopBorder = 21;
    s.ShowGender = s.useOutput = s.keepstats = true;
    s.outputUrl = "https://example.invalid/x";
    return s;
}

}  // namespace

TEST_F(SettingsTest, NoKeyGivesTheDefaults)
{
    velmora::TProgSettings s = fullRecord();
    velmora::LoadSettings(s);
    EXPECT_EQ(s.LangID, "nl_NL");
    EXPECT_EQ(s.LastScannerID, -1);
    EXPECT_EQ(s.LastScannerName, "");
    EXPECT_FALSE(s.GetPhoto);
    EXPECT_FALSE(s.CompareChip);
    EXPECT_FALSE(s.HideAge);
    EXPECT_TRUE(s.ToFront);
    EXPECT_TRUE(s.AutoHide);
    EXPECT_EQ(s.Hidedelay, 5);
    EXPECT_FALSE(s.ShowGender);
    EXPECT_EQ(s.BottomBorder, 18);
    EXPECT_EQ(s.TopBorder, 18);
    EXPECT_FALSE(s.useOutput);
    EXPECT_EQ(s.outputUrl, "");
    EXPECT_FALSE(s.keepstats);
    EXPECT_FALSE(plat::RegistryKey::keyExists(velmora::kVelmoraSettingsKey))
        << "reading never creates the key";
}

struct ReadCase {
    const char* name;
    RegValues key;
    velmora::TProgSettings expected;
};

class SettingsReadTest : public SettingsTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsReadTest, ReadsInOrderAndStopsAtTheFirstFailure)
{
    writeKey(GetParam().key);
    velmora::TProgSettings s;
    s.LangID = "garbage";
    velmora::LoadSettings(s);
    expectSame(s, GetParam().expected);
}

namespace {

velmora::TProgSettings with(std::function<void(velmora::TProgSettings&)> f)
{
    velmora::TProgSettings s;
    f(s);
    return s;
}

// The fields read before "HideDelay" in the reading order.
void readUpToAutoHide(velmora::TProgSettings& s)
{
    const velmora::TProgSettings f = fullRecord();
    s.LangID = f.LangID;
    s.LastScannerID = f.LastScannerID;
    s.LastScannerName = f.LastScannerName;
    s.GetPhoto = f.GetPhoto;
    s.CompareChip = f.CompareChip;
    s.HideAge = f.HideAge;
    s.ToFront = f.ToFront;
    s.AutoHide = f.AutoHide;
}

const ReadCase kReadCases[] = {
    {"EveryValue", fullKey(), fullRecord()},
    {"OnlyLangID", {{"LangID", std::string("en_UK")}}, with([](velmora::TProgSettings& s) {
         s.LangID = "en_UK";
     })},
    {"LastScannerIDWithoutLangID",
     {{"LastScannerID", 3}, {"GetPhoto", 1}},
     with([](velmora::TProgSettings& s) {
         s.LangID = "";
         s.LastScannerID = 3;
         s.GetPhoto = true;
     })},
    {"HideDelayStoredAsText", fullKeyWith("HideDelay", std::string("9")),
     with([](velmora::TProgSettings& s) { readUpToAutoHide(s); })},
    {"LangIDStoredAsNumber", fullKeyWith("LangID", 7), velmora::TProgSettings{}},
    {"OutputUrlStoredAsNumber", fullKeyWith("OutputUrl", 1), with([](velmora::TProgSettings& s) {
         s = fullRecord();
         s.outputUrl = "";
         s.keepstats = false;
     })},
    {"AbsentTextInTheMiddleIsEmpty", fullKeyWithout("LastScannerName"), with([](velmora::TProgSettings& s) {
         s = fullRecord();
         s.LastScannerName = "";
     })},
    {"ShowGenderIsReadAfterTopBorder", fullKeyWithout("ShowGender"), with([](velmora::TProgSettings& s) {
         readUpToAutoHide(s);
         s.Hidedelay = 9;
         s.BottomBorder = 16;
         s.TopBorder = 21;
     })},
    {"AnyNonZeroFlagIsTrue", fullKeyWith("GetPhoto", 2),
     with([](velmora::TProgSettings& s) { s = fullRecord(); })},
    {"LastScannerIDAllBitsSet", fullKeyWith("LastScannerID", static_cast<int32_t>(0xFFFFFFFFu)),
     with([](velmora::TProgSettings& s) {
         s = fullRecord();
         s.LastScannerID = -1;
     })},
    // The hide delay is kept to the settings dialog's 1 to 60 seconds: in
    // milliseconds a larger one would overflow the hide timer's interval.
    {"HideDelayZeroIsOneSecond", fullKeyWith("HideDelay", 0), with([](velmora::TProgSettings& s) {
         s = fullRecord();
         s.Hidedelay = 1;
     })},
    {"HideDelayNegativeIsOneSecond", fullKeyWith("HideDelay", INT32_MIN), with([](velmora::TProgSettings& s) {
         s = fullRecord();
         s.Hidedelay = 1;
     })},
    {"HideDelayOfAMinuteStays", fullKeyWith("HideDelay", 60), with([](velmora::TProgSettings& s) {
         s = fullRecord();
         s.Hidedelay = 60;
     })},
    {"HideDelayAboveAMinuteIsAMinute", fullKeyWith("HideDelay", 61), with([](velmora::TProgSettings& s) {
         s = fullRecord();
         s.Hidedelay = 60;
     })},
    {"HideDelayOverflowingMillisecondsIsAMinute", fullKeyWith("HideDelay", 2147484),
     with([](velmora::TProgSettings& s) {
         s = fullRecord();
         s.Hidedelay = 60;
     })},
    {"ValueNamesIgnoreCase",
     {{"langid", std::string("de_DE")}, {"LASTSCANNERID", 0}, {"getphoto", 0}},
     with([](velmora::TProgSettings& s) {
         s.LangID = "de_DE";
         s.LastScannerID = 0;
     })},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Cases, SettingsReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, SaveWritesTypedValuesAndReadsBack)
{
    ASSERT_TRUE(velmora::SaveSettings(fullRecord()));
    auto key = plat::RegistryKey::open(velmora::kVelmoraSettingsKey, false);
    ASSERT_TRUE(key);

    // Texts as texts, numbers and flags as numbers (flags 1/0).
    std::string text;
    int32_t n = 0;
    for (const char* name : {"LangID", "LastScannerName", "OutputUrl"}) {
        EXPECT_TRUE(key->readString(name, text)) << name;
        EXPECT_FALSE(key->readInt(name, n)) << name;
    }
    for (const char* name :
         {"LastScannerID", "GetPhoto", "CompareChip", "HideAge", "ToFront", "AutoHide", "Hidedelay",
          "BottomBorder", "TopBorder", "ShowGender", "UseOutput", "KeepStats"}) {
        EXPECT_TRUE(key->readInt(name, n)) << name;
        EXPECT_FALSE(key->readString(name, text)) << name;
    }
    ASSERT_TRUE(key->readInt("GetPhoto", n));
    EXPECT_EQ(n, 1);
    ASSERT_TRUE(key->readInt("ToFront", n));
    EXPECT_EQ(n, 0);

    // Written as "Hidedelay", read again as "HideDelay".
    const auto names = key->valueNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Hidedelay"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "HideDelay"), names.end());
    velmora::TProgSettings back;
    velmora::LoadSettings(back);
    expectSame(back, fullRecord());

    // Negative scanner index survives as all bits set.
    velmora::TProgSettings none;
    ASSERT_TRUE(velmora::SaveSettings(none));
    LoadSettings(back);
    EXPECT_EQ(back.LastScannerID, -1);
}

TEST_F(SettingsTest, SaveFailsQuietlyWhenTheStoreCannotBeWritten)
{
    // The config "folder" is a file: nothing can be created below it.
    std::ofstream(base_ + "/blocked") << "x";
    setenv("XDG_CONFIG_HOME", (base_ + "/blocked").c_str(), 1);
    EXPECT_FALSE(velmora::SaveSettings(fullRecord()));
    velmora::TProgSettings s;
    velmora::LoadSettings(s);
    expectSame(s, velmora::TProgSettings{});
}

TEST_F(SettingsTest, LifetimeLoadsAtStartAndSavesAtExit)
{
    writeKey({{"LangID", std::string("en_UK")}});
    {
        velmora::TSettingsLifetime life;
        EXPECT_EQ(velmora::ProgSettings().LangID, "en_UK");
        EXPECT_EQ(velmora::ProgSettings().Hidedelay, 5);
        velmora::ProgSettings().Hidedelay = 12;
        velmora::ProgSettings().keepstats = true;
        // Nothing reaches the key before the exit.
        velmora::TProgSettings stored;
        velmora::LoadSettings(stored);
        EXPECT_EQ(stored.Hidedelay, 5);
    }
    velmora::TProgSettings stored;
    velmora::LoadSettings(stored);
    EXPECT_EQ(stored.LangID, "en_UK");
    EXPECT_EQ(stored.Hidedelay, 12);
    EXPECT_TRUE(stored.keepstats);
}

// A save at exit that cannot write says so on the console, with the file it
// could not write; one that can says nothing.
TEST_F(SettingsTest, LifetimeSaysSoWhenTheSaveAtExitFails)
{
    std::ofstream(base_ + "/blocked") << "x";
    for (const bool blocked : {true, false}) {
        SCOPED_TRACE(blocked ? "the config folder is a file" : "the key can be written");
        setenv("XDG_CONFIG_HOME", (base_ + "/config").c_str(), 1);
        std::optional<velmora::TSettingsLifetime> life;
        life.emplace();
        if (blocked) setenv("XDG_CONFIG_HOME", (base_ + "/blocked").c_str(), 1);
        const std::string file = plat::RegistryKey::filePathFor(velmora::kVelmoraSettingsKey);
        const std::string said = test_support::consoleOf([&] { life.reset(); });
        EXPECT_EQ(said, blocked ? "settings save at exit failed: " + file + "\n" : "");
    }
}

TEST_F(SettingsTest, DataFolderIsCreatedBelowTheDataHome)
{
    const std::string dataHome = base_ + "/deep/er/data";
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    const std::string folder = velmora::GetDataFolder();
    EXPECT_EQ(folder, dataHome + "/brelm/velmora/");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(velmora::GetDataFolder(), folder) << "a second call finds it";

    // A folder that cannot be made is ignored: the text still comes back.
    std::ofstream(base_ + "/file") << "x";
    setenv("XDG_DATA_HOME", (base_ + "/file").c_str(), 1);
    EXPECT_EQ(velmora::GetDataFolder(), base_ + "/file/brelm/velmora/");
}

TEST_F(SettingsTest, WithoutAHomeFolderNothingIsKeptAnywhere)
{
    if (!nohome::canRun()) GTEST_SKIP() << "needs root to act as a user without a passwd entry";
    const std::string failed = nohome::runAsUserWithoutHome([] {
        std::string bad;
        if (!velmora::GetDataFolder().empty()) bad += "data folder " + velmora::GetDataFolder() + "; ";
        if (!velmora::AutoStartEntryPath().empty())
            bad += "autostart " + velmora::AutoStartEntryPath() + "; ";
        velmora::SetAutoStartFor(true, "/usr/bin/velmora");
        if (velmora::IsAutoStartFor("/usr/bin/velmora")) bad += "autostart written; ";
        velmora::TProgSettings s;
        if (velmora::SaveSettings(s)) bad += "settings saved; ";
        return bad;
    });
    EXPECT_EQ(failed, "");
}

// --- start with the desktop session -------------------------------------------

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST_F(SettingsTest, AutoStartEntryRoundTripsAwkwardPaths)
{
    const char* paths[] = {
        "/opt/velmora/velmora",     "/opt/my apps/velmora",   "/opt/100%/velmora",      "/opt/a\"b/velmora",
        "/opt/back\\slash/velmora", "/opt/$HOME/`x`/velmora", "/opt/tab\there/velmora",
    };
    for (const char* p : paths) {
        SCOPED_TRACE(p);
        velmora::SetAutoStartFor(true, p);
        EXPECT_TRUE(velmora::IsAutoStartFor(p));
        EXPECT_FALSE(velmora::IsAutoStartFor(std::string(p) + "2"));
        EXPECT_FALSE(velmora::IsAutoStartFor("/OPT" + std::string(p).substr(4))) << "case-sensitive";
    }
    // The command is one quoted argument, escaped for the desktop entry.
    velmora::SetAutoStartFor(true, "/opt/my apps/100%/velmora");
    const std::string entry = readFile(velmora::AutoStartEntryPath());
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("Type=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("Exec=\"/opt/my apps/100%%/velmora\"\n"), std::string::npos) << entry;
    EXPECT_EQ(velmora::AutoStartEntryPath(), base_ + "/config/autostart/velmora.desktop");

    // Off removes the entry even when it names another copy.
    velmora::SetAutoStartFor(false, "/somewhere/else");
    EXPECT_FALSE(fs::exists(velmora::AutoStartEntryPath()));
    EXPECT_FALSE(velmora::IsAutoStartFor("/opt/my apps/100%/velmora"));
    velmora::SetAutoStartFor(false, "/somewhere/else");  // nothing to remove: no harm
}

TEST_F(SettingsTest, AutoStartReadsEntriesWrittenByHand)
{
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nExec=/opt/velmora/velmora\n", true},
        {"[Desktop Entry]\r\nName=V\r\nExec = \"/opt/velmora/velmora\"\r\n", true},
        {"[Desktop Entry]\nExec=/opt/velmora/velmora --hidden\n", false},
        {"[Desktop Entry]\nExec=\"/opt/velmora/velmora\" %U\n", false},
        {"[Other]\nExec=/opt/velmora/velmora\n", false},
        {"[Desktop Entry]\nExec=\"/opt/velmora/velmora\n", false},
        {"[Desktop Entry]\nExecutable=/opt/velmora/velmora\n", false},
        {"", false},
        {"\x01\x02garbage", false},
    };
    fs::create_directories(fs::path(velmora::AutoStartEntryPath()).parent_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(velmora::AutoStartEntryPath(), std::ios::binary | std::ios::trunc) << c.text;
        EXPECT_EQ(velmora::IsAutoStartFor("/opt/velmora/velmora"), c.expected);
    }
}

TEST_F(SettingsTest, AutoStartForTheRunningProgram)
{
    EXPECT_FALSE(velmora::IsAutoStart());
    velmora::SetAutoStart(true);
    EXPECT_TRUE(velmora::IsAutoStart());
    EXPECT_TRUE(velmora::IsAutoStartFor(plat::executablePath()));
    velmora::SetAutoStart(false);
    EXPECT_FALSE(velmora::IsAutoStart());

    // No autostart folder can be made: nothing happens, nothing breaks.
    std::ofstream(base_ + "/cfgfile") << "x";
    setenv("XDG_CONFIG_HOME", (base_ + "/cfgfile").c_str(), 1);
    velmora::SetAutoStart(true);
    EXPECT_FALSE(velmora::IsAutoStart());
}

// --- SIGTERM / SIGINT -------------------------------------------------------------

class SettingsSignalTest : public SettingsTest, public ::testing::WithParamInterface<int> {};

TEST_P(SettingsSignalTest, ChildEndedBySignalSavesItsSettings)
{
    const std::string child = plat::executableDir() + "/velmora_settings_signal_child";
    ASSERT_TRUE(fs::exists(child)) << child;
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(child.c_str(), child.c_str(), "37", "https://example.invalid/sig",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);

    // Wait until its event loop runs.
    std::string got;
    char buf[64];
    ssize_t n;
    while (got.find("ready\n") == std::string::npos && (n = ::read(out[0], buf, sizeof buf)) > 0)
        got.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    ASSERT_NE(got.find("ready\n"), std::string::npos) << "child did not start: " << got;

    ASSERT_EQ(::kill(pid, GetParam()), 0);
    int status = 0;
    pid_t done = 0;
    // A hung child is ended rather than hanging the test.
    for (int i = 0; i < 600 && (done = ::waitpid(pid, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "child did not end after the signal";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself, not by an orderly quit";
    EXPECT_EQ(WEXITSTATUS(status), 0);

    velmora::TProgSettings s;
    velmora::LoadSettings(s);
    EXPECT_EQ(s.Hidedelay, 37);
    EXPECT_EQ(s.outputUrl, "https://example.invalid/sig");
}

INSTANTIATE_TEST_SUITE_P(Signals, SettingsSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });
