// The test settings kept in the user's registry, and the inspect data types
// with their formatter.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "chip_reading/api/uFrmTestSettings.h"
#include "chip_reading/api/uInspectDataTypes.h"
#include "chip_reading/session/uScanSessionConfig.h"
#include "platform/registry_store.h"

using namespace sorvane;

namespace {

// Deleting the key before and after each test means every test starts with no stored settings and
// leaves none behind.
class TestSettings : public ::testing::Test {
protected:
    void SetUp() override { plat::RegistryKey::deleteKey(kTestSettingsKey); }
    void TearDown() override { plat::RegistryKey::deleteKey(kTestSettingsKey); }
};

}  // namespace

TEST_F(TestSettings, FirstLoadAndUnloadWriteNoMrz)
{
    const std::string folder = hostProgramFolder() + "emrtdstate/";
    ASSERT_FALSE(hostProgramFolder().empty());
    // With no key, loading gives an empty reference MRZ and reader and the default state folder
    // inside the host program's folder.
    testSettingsLoad();
    EXPECT_EQ(testOpts().refMRZ, "");
    EXPECT_EQ(testOpts().reader, "");
    EXPECT_EQ(testOpts().statefolder, folder);
    EXPECT_FALSE(plat::RegistryKey::keyExists(kTestSettingsKey)) << "loading never creates the key";

    TTestOpts opts = testOpts();
    opts.refMRZ = "P<UTOERIKSSON<<ANNA<MARIA";
    opts.reader = "ACS ACR122U 00 00";
    setTestOpts(opts);
    // Unloading stores what setTestOpts set; the checks below read the key back by its literal
    // path.
    testSettingsUnload();

    const auto key = plat::RegistryKey::open("software\\brelm\\KESTIVO", false);
    ASSERT_TRUE(key.has_value());
    std::string text;
    EXPECT_TRUE(key->readString("LastReader", text));
    EXPECT_EQ(text, "ACS ACR122U 00 00");
    EXPECT_TRUE(key->readString("StateFolder", text));
    EXPECT_EQ(text, folder);
    // The reference MRZ is personal: it never reaches the disk.
    EXPECT_FALSE(key->valueExists("LastRefMRZ"));
    // Reads the key's backing file raw, so the name is checked as absent in any form, not only as
    // a value.
    std::ifstream file(plat::RegistryKey::filePathFor(kTestSettingsKey));
    const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored.find("ERIKSSON"), std::string::npos);

    // Loading again restores the reader but gives an empty reference MRZ, since none was stored.
    testSettingsLoad();
    EXPECT_EQ(testOpts().reader, "ACS ACR122U 00 00");
    EXPECT_EQ(testOpts().refMRZ, "");

    // A reference MRZ stored earlier is still read, but the next unload
    // takes it off the disk.
    ASSERT_TRUE(
        plat::RegistryKey::open(kTestSettingsKey, true)->writeString("LastRefMRZ", "I<UTOD231458907"));
    testSettingsLoad();
    EXPECT_EQ(testOpts().refMRZ, "I<UTOD231458907");
    testSettingsUnload();
    EXPECT_FALSE(plat::RegistryKey::open(kTestSettingsKey, false)->valueExists("LastRefMRZ"));
    EXPECT_EQ(readTestOpts().reader, "ACS ACR122U 00 00");
}

TEST_F(TestSettings, ReadingRules)
{
    const std::string folder = hostProgramFolder() + "emrtdstate/";
    struct Value {
        const char* name;
        bool isText;
        std::string text;
    };
    // Values are read in the order reference MRZ, reader, state folder; an empty state folder
    // keeps the default, and a number in place of text ends the reading, so later values keep
    // their defaults even when stored.
    const struct {
        const char* what;
        std::vector<Value> values;
        TTestOpts expected;
    } cases[] = {
        {"all three",
         {{"LastRefMRZ", true, "M"}, {"LastReader", true, "R"}, {"StateFolder", true, "/s/"}},
         {"M", "R", "/s/"}},
        {"empty state folder keeps the default",
         {{"LastReader", true, "R"}, {"StateFolder", true, ""}},
         {"", "R", folder}},
        {"missing values read as empty", {{"StateFolder", true, "/s/"}}, {"", "", "/s/"}},
        {"a number stops the reading",
         {{"LastRefMRZ", true, "M"}, {"LastReader", false, ""}, {"StateFolder", true, "/s/"}},
         {"M", "", folder}},
    };
    // Each case writes only its own values into a freshly created key and reads them back with
    // readTestOpts.
    for (const auto& c : cases) {
        plat::RegistryKey::deleteKey(kTestSettingsKey);
        auto key = plat::RegistryKey::open(kTestSettingsKey, true);
        ASSERT_TRUE(key.has_value());
        for (const auto& v : c.values) {
            // Text values go in as strings; any other is written as the integer 7, since only its
            // not being text matters.
            if (v.isText)
                ASSERT_TRUE(key->writeString(v.name, v.text));
            else
                ASSERT_TRUE(key->writeInt(v.name, 7));
        }
        const TTestOpts got = readTestOpts();
        EXPECT_EQ(got.refMRZ, c.expected.refMRZ) << c.what;
        EXPECT_EQ(got.reader, c.expected.reader) << c.what;
        EXPECT_EQ(got.statefolder, c.expected.statefolder) << c.what;
    }
}

TEST(InspectDataTypes, TableByIndexAndByName)
{
    inspectTypesLoad();
    const struct {
        const char* name;
        int32_t size;
        int32_t code;
    } rows[] = {
        {"8 bit, Binary", 1, -1},     {"Byte", 1, 0},   {"Byte (signed)", 1, 1}, {"Short", 2, 2},
        {"Short (signed)", 2, 3},     {"Int", 4, 4},    {"Int (signed)", 4, 5},  {"Int64", 8, 6},
        {"Int64 (signed)", 8, 7},     {"Single", 4, 8}, {"Double", 8, 9},        {"ASCII Character", 1, 10},
        {"Unicode Character", 2, 11},
    };
    // The base table has 13 types: code -1 for the bit form, then 0 to 11, each with its byte size
    // and the default formatter.
    ASSERT_EQ(inspectDataTypeCount(), 13);
    for (int32_t i = 0; i < 13; ++i) {
        const auto info = inspectDataType(i);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->aName, rows[i].name);
        EXPECT_EQ(info->aCat, "Base Type");
        EXPECT_EQ(info->ByteSize, rows[i].size);
        EXPECT_EQ(info->UserData, rows[i].code);
        EXPECT_EQ(info->formatFunc, &defaultDTIFormat);
        EXPECT_EQ(inspectDataTypeIndex(rows[i].name), i);
    }
    // Index 13 is past the table, and an unknown name has no index.
    EXPECT_FALSE(inspectDataType(13).has_value());
    EXPECT_FALSE(inspectDataTypeIndex("Quad").has_value());

    // Registering appends at the next free index and returns it; after the 13 base types that is
    // 13.
    EXPECT_EQ(registerInspectDataType("Quad", "Own", 16, defaultDTIFormat, 99), 13);
    EXPECT_EQ(inspectDataTypeIndex("Quad"), 13);
    const uint8_t quad[16] = {};
    // The default formatter has no form for code 99, so it gives an empty string.
    EXPECT_EQ(inspectDataType(13)->formatFunc(quad, 16, 16, 99), "");
    // A second load starts from the base types again; unload empties.
    inspectTypesLoad();
    EXPECT_EQ(inspectDataTypeCount(), 13);
    inspectTypesUnload();
    EXPECT_EQ(inspectDataTypeCount(), 0);
}

TEST(InspectDataTypes, DefaultFormatter)
{
    // Bytes are read little-endian, so FE FF is 65534 as Short and -2 as Short (signed); code -1
    // prints bits most significant first, 5 giving 00000101; fewer bytes than needed give <eof>,
    // as for 3 bytes of a 4-byte Int.
    const struct {
        std::vector<uint8_t> bytes;
        int32_t size;
        int32_t code;
        std::string text;
    } cases[] = {
        {{1, 2, 3}, 4, 4, "<eof>"},
        {{}, 1, 0, "<eof>"},
        {{9}, 2, 2, "<eof>"},
        {{5}, 1, -1, "00000101"},
        {{0x80}, 1, -1, "10000000"},
        {{0xFF}, 1, 0, "255"},
        {{0xFF}, 1, 1, "-1"},
        {{0xFE, 0xFF}, 2, 2, "65534"},
        {{0xFE, 0xFF}, 2, 3, "-2"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 4, 4, "4294967295"},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 4, 5, "2147483647"},
        {{0, 0, 0, 0x80}, 4, 5, "-2147483648"},
        {{1, 0, 0, 0, 0, 0, 0, 0x80}, 8, 6, "9223372036854775809"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8, 7, "-1"},
        {{65}, 1, 10, "65 'A'"},
        {{10}, 1, 10, "10"},
        {{127}, 1, 10, "127"},
        {{129}, 1, 10, "129"},
        {{0x80}, 1, 10, "128 '\xE2\x82\xAC'"},
        {{0xE9}, 1, 10, "233 '\xC3\xA9'"},
        {{0x41, 0x00}, 2, 11, "65 'A'"},
        {{0xAC, 0x20}, 2, 11, "8364 '\xE2\x82\xAC'"},
        {{0x00, 0xD8}, 2, 11, "55296 '\xEF\xBF\xBD'"},
        {{1, 2}, 2, 12, ""},
    };
    // The ASCII code shows a character after 65, 128 and 233 but only the number for 10, 127 and
    // 129; the Unicode code reads 16-bit little-endian units, and a lone 0xD800 still prints its
    // number with a substitute character.
    for (const auto& c : cases)
        EXPECT_EQ(defaultDTIFormat(c.bytes.data(), c.size, static_cast<int32_t>(c.bytes.size()), c.code),
                  c.text)
            << c.code << " " << c.size;

    // Floats: general form, up to 15 significant digits (a single is widened).
    float f = 0.1f;
    uint8_t fb[4];
    std::memcpy(fb, &f, 4);
    // 0.1f widened to double is 0.1000000014901161..., which 15 significant digits round to
    // 0.100000001490116.
    EXPECT_EQ(defaultDTIFormat(fb, 4, 4, 8), "0.100000001490116");
    double d = 1.5;
    uint8_t db[8];
    std::memcpy(db, &d, 8);
    // A double that is exact in few digits prints without trailing zeros.
    EXPECT_EQ(defaultDTIFormat(db, 8, 8, 9), "1.5");
    // A size smaller than the code's own never reads past the bytes given.
    EXPECT_EQ(defaultDTIFormat(db, 1, 4, 9), "<eof>");
}
