// The twenty-eight exports as a host calls them, without a chip: the state
// rules, the text-copy rules, the settings by number and by name, the
// data-group masks and descriptions, the MRZ parse and the argument checks
// of a read.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mrz_parsing/lintara_api.h"
#include "sorvane_host.h"
#include "tests/support/elf_symbols.h"
#include "tests/support/lintara_lib.h"
#include "tests/support/test_files.h"

namespace {

// Every test goes through the one SorvaneLib that sorvane() returns, so library state left by one
// test carries into the next unless a fixture resets it.
const SorvaneLib& lib()
{
    return sorvane();
}

// Each test starts from a freshly opened library with default settings, because SetUp closes
// whatever the previous test left before opening again.
class Exports : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lib().ok()) << lib().error;
        // Done's status is ignored here: when nothing is open it answers 1 (see
        // EveryExportBeforeInit), which is expected on the first test.
        lib().Done();
        // A fresh init answers 0; an init while already open answers 2 and keeps the old state
        // (InitTwiceKeepsTheFirstManager).
        ASSERT_EQ(0, lib().init());
    }
    void TearDown() override
    {
        // Done is called only when the library loaded, so a failed load does not go on to call an
        // export.
        if (lib().ok()) lib().Done();
    }
};

// These are no-op callbacks for exports that refuse a null callback pointer but are never expected
// to call it in these tests.
void noResult(const char*, int32_t, void*) {}
void noProgress(double, double, const char*, int32_t, void*) {}

// twoCall reads a text in two calls. The first call has a null buffer and asks for the length. The
// second call copies into a buffer of that size. For Version the first call reports 10, and the
// second copies "1.1.3alpha". A nonzero status or a negative length ends the read with an empty
// string, and the status goes to rc.
std::string twoCall(const std::function<int32_t(char*, int32_t*)>& f, int32_t* rc = nullptr)
{
    // -99 is never a real length, so an export that leaves the length untouched lands in the
    // failure branch.
    int32_t len = -99;
    int32_t status = f(nullptr, &len);
    if (status != 0 || len < 0) {
        if (rc) *rc = status;
        return {};
    }
    std::string out(static_cast<std::size_t>(len), '\0');
    status = f(out.data(), &len);
    if (rc) *rc = status;
    // The string is cut to the length the second call reported; the max(0, ...) keeps a negative
    // length from turning into a huge size_t.
    out.resize(static_cast<std::size_t>(std::max(0, len)));
    return out;
}

// immediate makes a single call with a 128-byte buffer. It suits exports that refuse a null buffer
// with 7 instead of reporting a length. On any nonzero status it returns an empty string, so
// refused cases compare equal to "".
std::string immediate(const std::function<int32_t(char*, int32_t*)>& f, int32_t* rc = nullptr)
{
    char buffer[128];
    int32_t len = sizeof buffer;
    const int32_t status = f(buffer, &len);
    if (rc) *rc = status;
    return status == 0 ? std::string(buffer, static_cast<std::size_t>(len)) : std::string();
}

}  // namespace

// The expected set is built from the SORVANE_EXPORTS list and compared with the dynamic symbols
// that the built library defines. Any extra visible symbol, or any export not in the list, makes
// the sets differ.
TEST(SorvaneSymbols, ExactlyTheTwentyEightExportsAreVisible)
{
    std::set<std::string> expected;
// The # operator turns each listed name into a string, which is prefixed with KOVA_.
#define SORVANE_NAME(name) expected.insert("KOVA_" #name);
    SORVANE_EXPORTS(SORVANE_NAME)
#undef SORVANE_NAME
    ASSERT_EQ(28u, expected.size());
    std::string error;
    EXPECT_EQ(expected, definedDynamicSymbols(sorvanePath(), error));
    EXPECT_TRUE(error.empty()) << error;
}

// Without an init, every export but Init gives a fixed refusal. Most give 1; DeviceCount and
// GetDGsSupported give 0; ConfigNamesCount gives -1.
TEST(SorvaneState, EveryExportBeforeInit)
{
    ASSERT_TRUE(lib().ok()) << lib().error;
    // This test has no fixture, so Done closes anything a previous test left open.
    lib().Done();
    const SorvaneLib& k = lib();
    char buf[16];
    int32_t len = sizeof buf;
    // 5 is a sentinel: getters refused before init must not store into value, which is checked
    // after the loop.
    int32_t value = 5;
    const char mrz[] = "X";
    struct Row {
        const char* name;
        std::function<int32_t()> call;
        int32_t expected;
    };
    const std::vector<Row> rows = {
        {"Done", [&] { return k.Done(); }, 1},
        {"Version", [&] { return k.Version(buf, &len); }, 1},
        {"VersionMRZ", [&] { return k.VersionMRZ(buf, &len); }, 1},
        {"VersionSSL", [&] { return k.VersionSSL(buf, &len); }, 1},
        {"DeviceCount", [&] { return k.DeviceCount(); }, 0},
        {"DeviceName", [&] { return k.DeviceName(0, buf, &len); }, 1},
        {"SetProgressCallBack", [&] { return k.SetProgressCallBack(noProgress, nullptr); }, 1},
        {"SetNFCResultCallBack", [&] { return k.SetNFCResultCallBack(noResult, nullptr); }, 1},
        {"SETConfigBool", [&] { return k.SETConfigBool(1, 1); }, 1},
        {"GETConfigBool", [&] { return k.GETConfigBool(1, &value); }, 1},
        {"SETConfigInt", [&] { return k.SETConfigInt(13, 1); }, 1},
        {"GETConfigInt", [&] { return k.GETConfigInt(13, &value); }, 1},
        {"GETConfigAsRawStringByName",
         [&] { return k.GETConfigAsRawStringByName("performAA", 9, buf, &len); }, 1},
        {"ConfigNamesCount", [&] { return k.ConfigNamesCount(); }, -1},
        {"GetConfigNameByIDX", [&] { return k.GetConfigNameByIDX(0, buf, &len); }, 1},
        {"PrivacyAllowAll", [&] { return k.PrivacyAllowAll(); }, 1},
        {"PrivacyAllowNone", [&] { return k.PrivacyAllowNone(); }, 1},
        {"SetReadDG", [&] { return k.SetReadDG(2, 1, 0); }, 1},
        {"GetReadDG", [&] { return k.GetReadDG(2, 1, &value); }, 1},
        {"GetDGsSupported", [&] { return k.GetDGsSupported(1); }, 0},
        {"GetDGDesc", [&] { return k.GetDGDesc(1, 1, buf, &len); }, 1},
        {"ParseMRZ", [&] { return k.ParseMRZ(mrz, 1, noResult, nullptr); }, 1},
        {"ReadNFC", [&] { return k.ReadNFC(mrz, 1, mrz, 1); }, 1},
        {"SetAgeSmartMode", [&] { return k.SetAgeSmartMode(-1); }, 1},
        {"GetAgeSmartMode", [&] { return k.GetAgeSmartMode(&value); }, 1},
        {"SetAccessMode", [&] { return k.SetAccessMode(2); }, 1},
        {"GetAccessMode", [&] { return k.GetAccessMode(&value); }, 1},
    };
    EXPECT_EQ(27u, rows.size());  // every export but KOVA_Init
    for (const Row& row : rows) {
        // len is reset before each row because DeviceName and GetDGDesc may change it.
        len = sizeof buf;
        EXPECT_EQ(row.expected, row.call()) << row.name;
    }
    // Nothing was stored anywhere; GetDGDesc empties the length.
    EXPECT_EQ(5, value);
    len = sizeof buf;
    // A refused GetDGDesc still writes 0 into the length, unlike the other text exports in the
    // table.
    EXPECT_EQ(1, k.GetDGDesc(1, 1, buf, &len));
    EXPECT_EQ(0, len);
}

// A second init answers 2 and leaves the settings made before it in place. Only Done followed by
// init brings back the defaults: access mode 1 and setting 15 at 18.
TEST_F(Exports, InitTwiceKeepsTheFirstManager)
{
    ASSERT_EQ(0, lib().SetAccessMode(2));
    ASSERT_EQ(0, lib().SETConfigInt(15, 21));
    EXPECT_EQ(2, lib().init());
    int32_t value = 0;
    EXPECT_EQ(0, lib().GetAccessMode(&value));
    EXPECT_EQ(2, value);
    EXPECT_EQ(0, lib().GETConfigInt(15, &value));
    EXPECT_EQ(21, value);
    // After Done and Init: the defaults again.
    EXPECT_EQ(0, lib().Done());
    EXPECT_EQ(0, lib().init());
    EXPECT_EQ(0, lib().GetAccessMode(&value));
    EXPECT_EQ(1, value);
    EXPECT_EQ(0, lib().GETConfigInt(15, &value));
    EXPECT_EQ(18, value);
}

TEST_F(Exports, TwoCallTexts)
{
    const SorvaneLib& k = lib();
    int32_t len = -1;
    // With a null buffer, Version reports the full text length, which is 10, and copies nothing.
    EXPECT_EQ(0, k.Version(nullptr, &len));
    EXPECT_EQ(10, len);
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    // A length shorter than the text copies just that many bytes and adds no terminator, so buf[4]
    // keeps its '#'.
    len = 4;
    EXPECT_EQ(0, k.Version(buf, &len));
    EXPECT_EQ(4, len);
    EXPECT_EQ("1.1.####", std::string(buf, 8));
    // A negative length copies nothing and stays.
    len = -3;
    EXPECT_EQ(0, k.Version(buf, &len));
    EXPECT_EQ(-3, len);
    // The '1' in buf[0] is left over from the 4-byte copy above; the negative length wrote
    // nothing.
    EXPECT_EQ('1', buf[0]);
    EXPECT_EQ('#', buf[4]);

    EXPECT_EQ("1.1.3alpha", twoCall(k.Version));
    EXPECT_FALSE(twoCall(k.VersionMRZ).empty());
    const std::string ssl = twoCall(k.VersionSSL);
    std::smatch m;
    // The SSL text must be OpenSSL's version string, " - 0x", then nine hex digits. Both parts are
    // compared with the values that the linked OpenSSL reports at run time.
    ASSERT_TRUE(std::regex_match(ssl, m, std::regex("(.+) - 0x([0-9A-F]{9})"))) << ssl;
    EXPECT_EQ(std::string(OpenSSL_version(OPENSSL_VERSION)), m[1].str());
    EXPECT_EQ(OpenSSL_version_num(), std::stoul(m[2].str(), nullptr, 16));

    // No such reader: 4 and an empty length.
    len = 7;
    // Indexes -1 and DeviceCount() are both out of range; each answers 4 and sets the length to 0.
    EXPECT_EQ(4, k.DeviceName(-1, buf, &len));
    EXPECT_EQ(0, len);
    len = 7;
    EXPECT_EQ(4, k.DeviceName(k.DeviceCount(), buf, &len));
    EXPECT_EQ(0, len);

    // A missing length variable: 7 for every text function.
    EXPECT_EQ(7, k.Version(buf, nullptr));
    EXPECT_EQ(7, k.VersionMRZ(buf, nullptr));
    EXPECT_EQ(7, k.VersionSSL(buf, nullptr));
    EXPECT_EQ(7, k.DeviceName(0, buf, nullptr));
    EXPECT_EQ(7, k.GETConfigAsRawStringByName("performAA", 9, buf, nullptr));
    EXPECT_EQ(7, k.GetConfigNameByIDX(0, buf, nullptr));
    EXPECT_EQ(7, k.GetDGDesc(1, 1, buf, nullptr));
}

// These exports copy at once and have no length query. A null buffer gives 7 and leaves the length
// unchanged. A length of 0 or less copies nothing. A short length truncates the copy without a
// terminator. Config names run from index 0 to 34, and lookup by name ignores case.
TEST_F(Exports, ImmediateCopyTexts)
{
    const SorvaneLib& k = lib();
    struct Case {
        const char* what;
        std::function<int32_t(char*, int32_t*)> call;
        int32_t rc;
        const char* text;
    };
    // byName passes strlen(name) as the name length; name is captured by value, so each lambda
    // keeps its own pointer.
    const auto byName = [&](const char* name) {
        return [&k, name](char* b, int32_t* l) {
            return k.GETConfigAsRawStringByName(name, static_cast<int32_t>(std::strlen(name)), b, l);
        };
    };
    const std::vector<Case> cases = {
        {"name 0", [&](char* b, int32_t* l) { return k.GetConfigNameByIDX(0, b, l); }, 0, "logReading"},
        {"name 9", [&](char* b, int32_t* l) { return k.GetConfigNameByIDX(9, b, l); }, 0, "checkMRZMaAtch"},
        {"name 34", [&](char* b, int32_t* l) { return k.GetConfigNameByIDX(34, b, l); }, 0, "accessMode"},
        {"name 35", [&](char* b, int32_t* l) { return k.GetConfigNameByIDX(35, b, l); }, 7, ""},
        {"name -1", [&](char* b, int32_t* l) { return k.GetConfigNameByIDX(-1, b, l); }, 7, ""},
        {"performaa", byName("performaa"), 0, "True"},
        {"NEAREXPIRATIONDAYS", byName("NEAREXPIRATIONDAYS"), 0, "185"},
        {"readICAODGs", byName("readICAODGs"), 0, "268435455"},
        {"no such name", byName("performZZ"), 7, ""},
        {"empty name", byName(""), 7, ""},
        {"negative name length",
         [&](char* b, int32_t* l) { return k.GETConfigAsRawStringByName("performAA", -1, b, l); }, 7, ""},
        {"DG desc 15/2", [&](char* b, int32_t* l) { return k.GetDGDesc(15, 2, b, l); }, 0, "Reserved"},
        {"DG desc 3/7", [&](char* b, int32_t* l) { return k.GetDGDesc(3, 7, b, l); }, 0, "Unknown"},
    };
    for (const Case& c : cases) {
        int32_t rc = -1;
        EXPECT_EQ(c.text, immediate(c.call, &rc)) << c.what;
        EXPECT_EQ(c.rc, rc) << c.what;
        // Without a buffer: 7; a length of 0 or less copies nothing and stays.
        int32_t len = 10;
        EXPECT_EQ(7, c.call(nullptr, &len)) << c.what;
        EXPECT_EQ(10, len) << c.what;
        // Refused cases have no text, so the buffer checks below apply only to accepted ones.
        if (c.rc != 0) continue;
        char buf[8] = "#######";
        for (int32_t keep : {0, -5}) {
            len = keep;
            EXPECT_EQ(0, c.call(buf, &len)) << c.what;
            EXPECT_EQ(keep, len) << c.what;
            EXPECT_EQ('#', buf[0]) << c.what;
        }
        // Length 2 copies exactly two characters; buf[2] keeps its '#', which shows that no
        // terminator is written.
        len = 2;
        EXPECT_EQ(0, c.call(buf, &len)) << c.what;
        EXPECT_EQ(2, len) << c.what;
        EXPECT_EQ(std::string(c.text, 2), std::string(buf, 2)) << c.what;
        EXPECT_EQ('#', buf[2]) << c.what;
    }
}

TEST_F(Exports, SettingsByNumber)
{
    const SorvaneLib& k = lib();
    const std::set<int32_t> bools = {1,  2,  3,  4,  5,  10, 11, 12, 14, 20, 30, 31,
                                     32, 33, 34, 35, 36, 40, 41, 42, 43, 44, 45, 46};
    const std::set<int32_t> ints = {13, 15, 16, 50, 51};
    // The sweep covers -1 through 60. The 24 bool numbers and 5 int numbers are accepted; every
    // other number answers 5 and stores nothing.
    for (int32_t no = -1; no <= 60; ++no) {
        int32_t value = 99;
        if (bools.count(no)) {
            EXPECT_EQ(0, k.GETConfigBool(no, &value)) << no;
            // Booleans read back as -1 for true and 0 for false; every bool defaults to true
            // except number 20.
            EXPECT_EQ(no == 20 ? 0 : -1, value) << no;   // all on but ageModeSmartScan
            EXPECT_EQ(0, k.SETConfigBool(no, 7)) << no;  // any non-zero is true
            EXPECT_EQ(0, k.GETConfigBool(no, &value)) << no;
            EXPECT_EQ(-1, value) << no;
            EXPECT_EQ(0, k.SETConfigBool(no, 0)) << no;
            EXPECT_EQ(0, k.GETConfigBool(no, &value)) << no;
            EXPECT_EQ(0, value) << no;
        } else {
            // Unknown numbers leave value at its sentinel 99.
            EXPECT_EQ(5, k.SETConfigBool(no, 1)) << no;
            EXPECT_EQ(5, k.GETConfigBool(no, &value)) << no;
            EXPECT_EQ(99, value) << no;
        }
        if (ints.count(no)) {
            // Every int setting, including the data-group masks 50 and 51, ends the loop at
            // -12345.
            EXPECT_EQ(0, k.SETConfigInt(no, -12345)) << no;  // no range check
            EXPECT_EQ(0, k.GETConfigInt(no, &value)) << no;
            EXPECT_EQ(-12345, value) << no;
        } else {
            EXPECT_EQ(5, k.SETConfigInt(no, 1)) << no;
            EXPECT_EQ(5, k.GETConfigInt(no, &value)) << no;
        }
        // The pointer check comes before the number lookup: a null output gives 7 even for numbers
        // that are not settings.
        EXPECT_EQ(7, k.GETConfigBool(no, nullptr)) << no;
        EXPECT_EQ(7, k.GETConfigInt(no, nullptr)) << no;
    }
    // Numbers and names reach the same settings.
    char buf[16];
    int32_t len = sizeof buf;
    // ageLowThres reads "-12345", so it is one of the int numbers set above; the by-name text is
    // the decimal value.
    ASSERT_EQ(0, k.GETConfigAsRawStringByName("ageLowThres", 11, buf, &len));
    EXPECT_EQ("-12345", std::string(buf, static_cast<std::size_t>(len)));
    EXPECT_EQ(35, k.ConfigNamesCount());
}

TEST_F(Exports, PrivacyAgeModeAndAccessMode)
{
    const SorvaneLib& k = lib();
    const int32_t privacy[] = {30, 31, 32, 33, 34, 35, 36};
    // Each privacy call sets all seven privacy bools, 30 to 36, together: AllowNone sets them
    // false and AllowAll sets them true.
    for (const auto& [call, expected] : std::vector<std::pair<std::function<int32_t()>, int32_t>>{
             {k.PrivacyAllowNone, 0}, {k.PrivacyAllowAll, -1}}) {
        ASSERT_EQ(0, call());
        for (int32_t no : privacy) {
            int32_t value = 99;
            EXPECT_EQ(0, k.GETConfigBool(no, &value)) << no;
            EXPECT_EQ(expected, value) << no;
        }
    }
    int32_t value = 99;
    // Age smart mode and bool setting 20 are the same value, so setting one shows up in the other.
    EXPECT_EQ(0, k.SetAgeSmartMode(-1));
    EXPECT_EQ(0, k.GetAgeSmartMode(&value));
    EXPECT_EQ(-1, value);
    EXPECT_EQ(0, k.GETConfigBool(20, &value));
    EXPECT_EQ(-1, value);
    EXPECT_EQ(0, k.SetAgeSmartMode(0));
    EXPECT_EQ(0, k.GetAgeSmartMode(&value));
    EXPECT_EQ(0, value);
    EXPECT_EQ(7, k.GetAgeSmartMode(nullptr));

    EXPECT_EQ(0, k.SetAccessMode(2));
    // Each rejected mode gives 7 and leaves the mode at 2, as the following GetAccessMode shows.
    for (int32_t bad : {0, 3, -1, 5}) EXPECT_EQ(7, k.SetAccessMode(bad)) << bad;
    EXPECT_EQ(0, k.GetAccessMode(&value));
    EXPECT_EQ(2, value);
    EXPECT_EQ(7, k.GetAccessMode(nullptr));
}

TEST_F(Exports, DataGroupMasksAndDescriptions)
{
    const SorvaneLib& k = lib();
    // These are the supported-group masks for families 1 and 2; any other family gives 0.
    EXPECT_EQ(55430, k.GetDGsSupported(1));
    EXPECT_EQ(30818, k.GetDGsSupported(2));
    EXPECT_EQ(0, k.GetDGsSupported(3));
    EXPECT_EQ(0, k.GetDGsSupported(0));

    int32_t value = 99;
    for (int32_t family : {1, 2}) {
        for (int32_t dg = 1; dg <= 16; ++dg) {
            EXPECT_EQ(0, k.GetReadDG(dg, family, &value));
            EXPECT_EQ(-1, value) << dg;  // every group by default
        }
    }
    // Clearing DG2 for family 1 clears bit 2 of setting 50: 0x0FFFFFFF minus 4 is 0x0FFFFFFB. Any
    // nonzero flag, such as 5, sets the bit again.
    EXPECT_EQ(0, k.SetReadDG(2, 1, 0));
    EXPECT_EQ(0, k.GetReadDG(2, 1, &value));
    EXPECT_EQ(0, value);
    EXPECT_EQ(0, k.GetReadDG(2, 2, &value));  // the other family untouched
    EXPECT_EQ(-1, value);
    EXPECT_EQ(0, k.GETConfigInt(50, &value));
    EXPECT_EQ(0x0FFFFFFB, value);
    EXPECT_EQ(0, k.SetReadDG(2, 1, 5));
    EXPECT_EQ(0, k.GETConfigInt(50, &value));
    EXPECT_EQ(0x0FFFFFFF, value);
    // n modulo 32, negative n too; DG 31 is the sign bit.
    EXPECT_EQ(0, k.SetReadDG(-30, 2, 0));  // -30 & 31 == 2
    EXPECT_EQ(0, k.GetReadDG(2, 2, &value));
    EXPECT_EQ(0, value);
    EXPECT_EQ(0, k.SetReadDG(31, 2, 1));
    EXPECT_EQ(0, k.GetReadDG(31, 2, &value));
    EXPECT_EQ(-1, value);
    EXPECT_EQ(0, k.GETConfigInt(51, &value));
    EXPECT_EQ(static_cast<int32_t>(0x8FFFFFFBu), value);

    const int32_t before = value;
    // A family outside 1 and 2 gives 6, and a null output gives 7. Neither touches the mask, which
    // is checked against before.
    EXPECT_EQ(6, k.SetReadDG(2, 3, 0));
    EXPECT_EQ(6, k.GetReadDG(2, 0, &value));
    EXPECT_EQ(7, k.GetReadDG(2, 1, nullptr));
    EXPECT_EQ(0, k.GETConfigInt(51, &value));
    EXPECT_EQ(before, value);

    const char* icao[16] = {"Data Recorded in MRZ",
                            "Encoded Identification Features - FACE(s)",
                            "Encoded Identification Features - FINGER(s)",
                            "Encoded Identification Features - IRIS(s)",
                            "Displayed Identification Features - PORTRAIT",
                            "Reserved",
                            "Displayed Identification Features - SIGNATURE or USUAL MARK",
                            "Encoded Security Features - DATA FEATURE(s)",
                            "Encoded Security Features - STRUCTURE FEATURE(s)",
                            "Encoded Security Features - SUBSTANCE FEATURE(s)",
                            "Additional Personal Detail(s)",
                            "Additional Document Detail(s)",
                            "Optional Detail(s)",
                            "Secondary Security Info(s)",
                            "Active Authentication Public Key Info",
                            "Person(s) to Notify"};
    const char* eudl[16] = {"License Holder Demographic Data",
                            "Non Biometric License Holder Data",
                            "Details on Issuing Authority",
                            "License Holder Portrait Image",
                            "License Holder Signature Image",
                            "License Holder Face Image",
                            "Biometric Data for Fingerprint",
                            "Biometric Data for Iris",
                            "Encoded Security Features - STRUCTURE FEATURE(s)",
                            "Encoded Security Features - SUBSTANCE FEATURE(s)",
                            "Additional Personal Detail(s)",
                            "Additional Document Detail(s)",
                            "Active Authentication Public Key Info",
                            "Secondary Security Info(s)",
                            "Reserved",
                            "Reserved"};
    const auto desc = [&](int32_t dg, int32_t family) {
        return immediate([&](char* b, int32_t* l) { return k.GetDGDesc(dg, family, b, l); });
    };
    for (int32_t dg = 1; dg <= 16; ++dg) {
        EXPECT_EQ(icao[dg - 1], desc(dg, 1)) << dg;
        EXPECT_EQ(eudl[dg - 1], desc(dg, 2)) << dg;
    }
    // An out-of-range group (0, 17, -1) or an unknown family (7, 0) is described as "Unknown", not
    // refused.
    for (const auto& [dg, family] :
         std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {17, 2}, {-1, 1}, {3, 7}, {1, 0}})
        EXPECT_EQ("Unknown", desc(dg, family)) << dg << "/" << family;
}

namespace {

// Captured holds each callback text in order, plus the thread of the last call.
struct Captured {
    std::vector<std::string> texts;
    std::thread::id thread;
};

void capture(const char* text, int32_t length, void* user)
{
    auto* c = static_cast<Captured*>(user);
    // length must equal strlen(text), so each text is NUL-terminated exactly at its reported
    // length.
    EXPECT_EQ(static_cast<std::size_t>(length), std::strlen(text));
    c->texts.emplace_back(text, static_cast<std::size_t>(length));
    c->thread = std::this_thread::get_id();
}

}  // namespace

TEST_F(Exports, ParseMrzCallsBackBeforeReturning)
{
    const SorvaneLib& k = lib();
    const std::string mrz =
        "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\r\nL898902C36UTO7408122F1204159ZE184226B<<<<<10";
    Captured c;
    // The callback runs once, on the calling thread, before ParseMRZ returns. An MRZ whose lines
    // are split by CRLF is accepted.
    ASSERT_EQ(0, k.ParseMRZ(mrz.data(), static_cast<int32_t>(mrz.size()), capture, &c));
    ASSERT_EQ(1u, c.texts.size());
    EXPECT_EQ(std::this_thread::get_id(), c.thread);
    EXPECT_NE(std::string::npos, c.texts[0].find("\"nfctypeid\": \"NFC_ICAO\"")) << c.texts[0];
    EXPECT_NE(std::string::npos, c.texts[0].find("\n  ")) << "indented";

    // Garbage still gets a document (Lintara's error document).
    ASSERT_EQ(0, k.ParseMRZ("??", 2, capture, &c));
    ASSERT_EQ(2u, c.texts.size());
    EXPECT_EQ('{', c.texts[1].front());

    // A null MRZ, a null callback or a negative length gives 7, and no callback is made; the count
    // stays at 2.
    EXPECT_EQ(7, k.ParseMRZ(nullptr, 3, capture, &c));
    EXPECT_EQ(7, k.ParseMRZ("abc", 3, nullptr, &c));
    EXPECT_EQ(7, k.ParseMRZ("abc", -1, capture, &c));
    EXPECT_EQ(2u, c.texts.size());
}

TEST_F(Exports, RefusedReadsQueueNothing)
{
    const SorvaneLib& k = lib();
    Captured c;
    ASSERT_EQ(0, k.SetNFCResultCallBack(capture, &c));
    const char mrz[] = "P<UTO";
    const char reader[] = "No Such Reader 00 00";
    // The argument checks (7) come before the reader lookup (4). An MRZ or reader length of 0 is
    // refused just like a negative one.
    EXPECT_EQ(7, k.ReadNFC(nullptr, 5, reader, 20));
    EXPECT_EQ(7, k.ReadNFC(mrz, 0, reader, 20));
    EXPECT_EQ(7, k.ReadNFC(mrz, -5, reader, 20));
    EXPECT_EQ(7, k.ReadNFC(mrz, 5, nullptr, 20));
    EXPECT_EQ(7, k.ReadNFC(mrz, 5, reader, 0));
    EXPECT_EQ(7, k.ReadNFC(mrz, 5, reader, -1));
    EXPECT_EQ(4, k.ReadNFC(mrz, 5, reader, 20));
    // Done waits for the thread: nothing was queued, so nothing came.
    EXPECT_EQ(0, k.Done());
    EXPECT_TRUE(c.texts.empty());
}

namespace {

const std::string kSpecimenMrz =
    "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C36UTO7408122F1204159ZE184226B<<<<<10";

// The status of a parse by another MRZ client of the same process, as a
// host has one.
int32_t otherClientParse()
{
    // -1 is a sentinel; parse stores the status into rc.
    int32_t rc = -1;
    lintara().parse(kSpecimenMrz, &rc);
    return rc;
}

}  // namespace

TEST_F(Exports, KovaDoneLeavesTheMrzLibraryToTheHostsOwnClient)
{
    ASSERT_TRUE(lintara().ok()) << lintara().error;
    // Init answers 2 because the MRZ library was already initialised when the chip library loaded.
    EXPECT_EQ(2, lintara().Init());  // the chip library's client was first, at its load
    const int32_t answer = otherClientParse();
    ASSERT_NE(1, answer);
    // The host client's parse status is the same after Done, and again after a further init and
    // Done.
    EXPECT_EQ(0, lib().Done());
    EXPECT_EQ(answer, otherClientParse());
    EXPECT_EQ(0, lib().init());
    EXPECT_EQ(0, lib().Done());
    EXPECT_EQ(answer, otherClientParse());
}

// An export still running keeps the old manager alive across KOVA_Done and
// the next KOVA_Init; the old one's end must not take the MRZ library from
// the new one.
TEST_F(Exports, AManagerEndingAfterTheNextInitLeavesItParsing)
{
    // Steps records what Done and init answer when called from inside a ParseMRZ callback.
    struct Steps {
        const SorvaneLib* k;
        int32_t done = -1, init = -1;
    } steps{&lib()};
    // A lambda with no captures converts to the plain function pointer type that ParseMRZ takes.
    TCB_KOVA_NFCResults doneAndInit = [](const char*, int32_t, void* user) {
        auto* s = static_cast<Steps*>(user);
        s->done = s->k->Done();
        s->init = s->k->init();
    };
    ASSERT_EQ(0, lib().ParseMRZ(kSpecimenMrz.data(), static_cast<int32_t>(kSpecimenMrz.size()), doneAndInit,
                                &steps));
    // Inside a ParseMRZ callback, Done answers 0 and a new init succeeds, while the old manager is
    // still running the parse.
    EXPECT_EQ(0, steps.done);
    EXPECT_EQ(0, steps.init);

    Captured c;
    // After the old manager ends, the new one must still parse and report the MRZ library version.
    ASSERT_EQ(0, lib().ParseMRZ(kSpecimenMrz.data(), static_cast<int32_t>(kSpecimenMrz.size()), capture, &c));
    ASSERT_EQ(1u, c.texts.size());
    EXPECT_NE(std::string::npos, c.texts[0].find("\"nfctypeid\": \"NFC_ICAO\"")) << c.texts[0];
    std::string version = twoCall(lib().VersionMRZ);
    EXPECT_FALSE(version.empty());
}

// A copy of the chip library in a folder without liblintara.so, loaded in a
// child process: the load says which library is missing, in the loader's
// words, and KOVA_Init refuses.
TEST(ExportsWithoutMrzLibrary, TheLoadSaysWhyAndInitRefuses)
{
    const test_support::TempDir folder("no-lintara");
    ASSERT_FALSE(folder.path().empty());
    // Only libsorvane.so is copied, so the loader cannot find liblintara.so in the same folder.
    const std::filesystem::path copy = std::filesystem::path(folder.path()) / "libsorvane.so";
    std::filesystem::copy_file(sorvanePath(), copy, std::filesystem::copy_options::overwrite_existing);

    int out[2];
    // The child's stdout goes into this pipe, so the parent can search what the load printed.
    ASSERT_EQ(0, pipe(out));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        // The variable is set before dlopen, so it is already there when the library loads.
        setenv("BRELM_CONSOLE", "1", 1);
        void* h = dlopen(copy.c_str(), RTLD_NOW);
        auto init = h ? reinterpret_cast<KOVA_Init_Fn>(dlsym(h, "KOVA_Init")) : nullptr;
        // 99 marks a failed dlopen or dlsym; 1 would be KOVA_Init's own refusal.
        const int32_t rc = init ? init("test", 4) : 99;
        // _exit skips stdio's flush, so buffered output must be flushed first or the pipe would
        // receive nothing.
        std::fflush(stdout);
        _exit(rc);
    }
    // The parent closes its write end so that read sees end-of-file once the child exits.
    close(out[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));

    ASSERT_TRUE(WIFEXITED(status));
    // Exit status 1 means the library loaded and KOVA_Init refused.
    EXPECT_EQ(1, WEXITSTATUS(status));
    EXPECT_NE(std::string::npos, said.find("Error loading MRZ library. liblintara.so not foud / loaded"))
        << said;
}
