// The parameters in memory and their registry copy, without the exports.
// (Loading in registry order at library load is tested through the library.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "mrz_parsing/MrzSettings.h"
#include "platform/app_folders.h"
#include "platform/registry_store.h"

namespace {

// Each test starts and ends with no stored key and default parameters, so neither registry
// contents nor global values carry over between tests.
class MrzSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::RegistryKey::deleteKey(lintara::kMrzSettingsKey);
        lintara::setMrzDefaults();
    }
    void TearDown() override
    {
        plat::RegistryKey::deleteKey(lintara::kMrzSettingsKey);
        lintara::setMrzDefaults();
    }
};

TEST_F(MrzSettingsTest, SaveWritesAllSixAndLoadReadsThemBack)
{
    lintara::TMrzParams& p = lintara::mrzParams();
    // Aggregate order as the checks below read it: ignorefillernonzero, usecorrector,
    // enableexperimental, enableagecheck, agebottom, agetop. Each value differs from its default.
    p = {false, true, false, false, -7, 99};
    ASSERT_TRUE(lintara::saveMrzSettings());

    auto key = plat::RegistryKey::open(lintara::kMrzSettingsKey, false);
    ASSERT_TRUE(key);
    // Bools are stored as 0 or 1 under these lower-case names, and the negative age survives as
    // written.
    const std::pair<const char*, int32_t> stored[] = {{"usecorrector", 1},       {"ignorefillernonzero", 0},
                                                      {"enableexperimental", 0}, {"enableagecheck", 0},
                                                      {"agebottom", -7},         {"agetop", 99}};
    for (const auto& [name, value] : stored) {
        // A sentinel, so a read that reports success without writing the value would still fail
        // the check.
        int32_t v = 12345;
        EXPECT_TRUE(key->readInt(name, v)) << name;
        EXPECT_EQ(v, value) << name;
    }

    // Going back to the defaults first means the values checked below can only have come from the
    // key.
    lintara::setMrzDefaults();
    lintara::loadMrzSettings();
    EXPECT_FALSE(p.ignorefillernonzero);
    EXPECT_TRUE(p.usecorrector);
    EXPECT_FALSE(p.enableexperimental);
    EXPECT_FALSE(p.enableagecheck);
    EXPECT_EQ(p.agebottom, -7);
    EXPECT_EQ(p.agetop, 99);
}

TEST_F(MrzSettingsTest, LoadStartsFromTheDefaults)
{
    // Values other than the defaults. Loading with no stored key must replace them, not keep them.
    lintara::mrzParams() = {false, true, false, false, 1, 2};
    lintara::loadMrzSettings();  // no key
    const lintara::TMrzParams d{};
    EXPECT_EQ(lintara::mrzParams().ignorefillernonzero, d.ignorefillernonzero);
    EXPECT_EQ(lintara::mrzParams().usecorrector, d.usecorrector);
    EXPECT_EQ(lintara::mrzParams().enableexperimental, d.enableexperimental);
    EXPECT_EQ(lintara::mrzParams().enableagecheck, d.enableagecheck);
    EXPECT_EQ(lintara::mrzParams().agebottom, 18);
    EXPECT_EQ(lintara::mrzParams().agetop, 18);
    // The defaults this relies on: usecorrector off and the other three flags on, with both ages
    // at 18.
    EXPECT_TRUE(d.ignorefillernonzero && !d.usecorrector && d.enableexperimental && d.enableagecheck);
}

TEST_F(MrzSettingsTest, ASaveThatCannotOpenTheKeyIsSilent)
{
    // A file where the key's folder should be: the key cannot be made.
    const std::string blocker = plat::configHome() + "/brelm";
    ASSERT_TRUE(plat::ensureDirectory(plat::configHome()));
    // The folder may hold lock files of earlier keys.
    std::filesystem::remove_all(blocker);
    {
        // The temporary stream closes at the end of this block, so the file exists and is complete
        // before the save is tried.
        std::ofstream(blocker) << "not a folder";
    }

    lintara::mrzParams().usecorrector = true;
    // The failed save is reported only by its return value. The value in memory is not touched.
    EXPECT_FALSE(lintara::saveMrzSettings());
    EXPECT_TRUE(lintara::mrzParams().usecorrector);
    // Removing the blocker lets the key be created again by later tests.
    std::remove(blocker.c_str());
}

TEST_F(MrzSettingsTest, AccessById)
{
    struct Case {
        int32_t id;
        // A pointer to member lets one loop flip and read each of the four bool fields through its
        // id.
        bool lintara::TMrzParams::*field;
    };
    const Case bools[] = {{1, &lintara::TMrzParams::ignorefillernonzero},
                          {2, &lintara::TMrzParams::usecorrector},
                          {3, &lintara::TMrzParams::enableexperimental},
                          {4, &lintara::TMrzParams::enableagecheck}};
    for (const auto& c : bools) {
        SCOPED_TRACE(c.id);
        // Flipping whatever value is current makes the check independent of the default.
        const bool before = lintara::mrzParams().*c.field;
        EXPECT_TRUE(lintara::setMrzBoolParam(c.id, !before));
        EXPECT_EQ(lintara::mrzParams().*c.field, !before);
        EXPECT_EQ(lintara::getMrzBoolParam(c.id), std::optional<bool>(!before));
        // Ids 1 to 4 are bool parameters: the int accessors refuse them. Ids 5 and 6 are the two
        // ages.
        EXPECT_FALSE(lintara::getMrzIntParam(c.id));
        EXPECT_FALSE(lintara::setMrzIntParam(c.id, 1));
    }
    EXPECT_TRUE(lintara::setMrzIntParam(5, -3));
    EXPECT_TRUE(lintara::setMrzIntParam(6, 70));
    EXPECT_EQ(lintara::mrzParams().agebottom, -3);
    EXPECT_EQ(lintara::mrzParams().agetop, 70);
    EXPECT_EQ(lintara::getMrzIntParam(6), std::optional<int32_t>(70));
    // Ids outside 1 to 6, on either side, are refused by all four accessors.
    for (int32_t id : {0, 7, -1, 1000}) {
        EXPECT_FALSE(lintara::getMrzBoolParam(id));
        EXPECT_FALSE(lintara::setMrzBoolParam(id, true));
        EXPECT_FALSE(lintara::getMrzIntParam(id));
        EXPECT_FALSE(lintara::setMrzIntParam(id, 1));
    }
    // The mismatch is refused the other way too: bool access to the int ids 5 and 6.
    EXPECT_FALSE(lintara::getMrzBoolParam(5));
    EXPECT_FALSE(lintara::setMrzBoolParam(6, true));
}

}  // namespace
