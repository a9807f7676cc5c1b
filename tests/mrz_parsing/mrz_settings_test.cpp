// The parameters in memory and their registry copy, without the exports.
// (Loading in registry order at library load is tested through the library.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "mrz_parsing/MrzSettings.h"
#include "platform/app_folders.h"
#include "platform/registry_store.h"

namespace {

class MrzSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::RegistryKey::deleteKey(kMrzSettingsKey);
        setMrzDefaults();
    }
    void TearDown() override
    {
        plat::RegistryKey::deleteKey(kMrzSettingsKey);
        setMrzDefaults();
    }
};

TEST_F(MrzSettingsTest, SaveWritesAllSixAndLoadReadsThemBack)
{
    TMrzParams& p = mrzParams();
    p = {false, true, false, false, -7, 99};
    ASSERT_TRUE(saveMrzSettings());

    auto key = plat::RegistryKey::open(kMrzSettingsKey, false);
    ASSERT_TRUE(key);
    const std::pair<const char*, int32_t> stored[] = {{"usecorrector", 1},       {"ignorefillernonzero", 0},
                                                      {"enableexperimental", 0}, {"enableagecheck", 0},
                                                      {"agebottom", -7},         {"agetop", 99}};
    for (const auto& [name, value] : stored) {
        int32_t v = 12345;
        EXPECT_TRUE(key->readInt(name, v)) << name;
        EXPECT_EQ(v, value) << name;
    }

    setMrzDefaults();
    loadMrzSettings();
    EXPECT_FALSE(p.ignorefillernonzero);
    EXPECT_TRUE(p.usecorrector);
    EXPECT_FALSE(p.enableexperimental);
    EXPECT_FALSE(p.enableagecheck);
    EXPECT_EQ(p.agebottom, -7);
    EXPECT_EQ(p.agetop, 99);
}

TEST_F(MrzSettingsTest, LoadStartsFromTheDefaults)
{
    mrzParams() = {false, true, false, false, 1, 2};
    loadMrzSettings();  // no key
    const TMrzParams d{};
    EXPECT_EQ(mrzParams().ignorefillernonzero, d.ignorefillernonzero);
    EXPECT_EQ(mrzParams().usecorrector, d.usecorrector);
    EXPECT_EQ(mrzParams().enableexperimental, d.enableexperimental);
    EXPECT_EQ(mrzParams().enableagecheck, d.enableagecheck);
    EXPECT_EQ(mrzParams().agebottom, 18);
    EXPECT_EQ(mrzParams().agetop, 18);
    EXPECT_TRUE(d.ignorefillernonzero && !d.usecorrector && d.enableexperimental && d.enableagecheck);
}

TEST_F(MrzSettingsTest, ASaveThatCannotOpenTheKeyIsSilent)
{
    // A file where the key's folder should be: the key cannot be made.
    const std::string blocker = plat::configHome() + "/brelm";
    ASSERT_TRUE(plat::ensureDirectory(plat::configHome()));
    ::rmdir(blocker.c_str());
    std::remove(blocker.c_str());
    {
        std::ofstream(blocker) << "not a folder";
    }

    mrzParams().usecorrector = true;
    EXPECT_FALSE(saveMrzSettings());
    EXPECT_TRUE(mrzParams().usecorrector);
    std::remove(blocker.c_str());
}

TEST_F(MrzSettingsTest, AccessById)
{
    struct Case {
        int32_t id;
        bool TMrzParams::*field;
    };
    const Case bools[] = {{1, &TMrzParams::ignorefillernonzero},
                          {2, &TMrzParams::usecorrector},
                          {3, &TMrzParams::enableexperimental},
                          {4, &TMrzParams::enableagecheck}};
    for (const auto& c : bools) {
        SCOPED_TRACE(c.id);
        const bool before = mrzParams().*c.field;
        EXPECT_TRUE(setMrzBoolParam(c.id, !before));
        EXPECT_EQ(mrzParams().*c.field, !before);
        EXPECT_EQ(getMrzBoolParam(c.id), std::optional<bool>(!before));
        EXPECT_FALSE(getMrzIntParam(c.id));
        EXPECT_FALSE(setMrzIntParam(c.id, 1));
    }
    EXPECT_TRUE(setMrzIntParam(5, -3));
    EXPECT_TRUE(setMrzIntParam(6, 70));
    EXPECT_EQ(mrzParams().agebottom, -3);
    EXPECT_EQ(mrzParams().agetop, 70);
    EXPECT_EQ(getMrzIntParam(6), std::optional<int32_t>(70));
    for (int32_t id : {0, 7, -1, 1000}) {
        EXPECT_FALSE(getMrzBoolParam(id));
        EXPECT_FALSE(setMrzBoolParam(id, true));
        EXPECT_FALSE(getMrzIntParam(id));
        EXPECT_FALSE(setMrzIntParam(id, 1));
    }
    EXPECT_FALSE(getMrzBoolParam(5));
    EXPECT_FALSE(setMrzBoolParam(6, true));
}

}  // namespace
