// The library loader: where it loads from, its error texts, binding once, and
// holding a library's own file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fake_lintara.h"
#include "mrz_client/library_loader.h"
#include "mrz_client/uLintara.h"
#include "platform/app_folders.h"

using namespace lintara;

namespace {

// kFull and kPartial each hold a liblintara.so. The one in kFull exports every function the table
// binds. The one in kPartial exports MRZ_Init but lacks MRZ_GetParam and
// MRZ_GETConfigAsRawStringByName, as the tests below expect.
const std::string kFakes = MRZ_CLIENT_FAKES;
const std::string kFull = kFakes + "/full";
const std::string kPartial = kFakes + "/partial";

// The tests expect no library file in this folder, so every load from it fails whatever library
// spec is used.
std::string emptyFolder()
{
    return std::string(std::getenv("BRELM_TEST_HOME")) + "/no-libraries-here";
}

// The system's text for a function the library lacks, as dlsym reports it.
std::string dlsymError(const std::string& library, const char* name)
{
    // The library is opened here separately from the loader, so the expected text is the system's
    // own wording and not the code under test. A library that will not open gives a text without
    // the symbol name, so the caller's check fails.
    void* h = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return "cannot open " + library;
    // dlerror reports the last error of any dl call, so it is read once here to clear it. That way
    // the text taken after dlsym belongs to this look-up only.
    dlerror();
    void* p = dlsym(h, name);
    const char* e = dlerror();
    // A symbol that is present gives "found", which holds no function name, so a caller checking
    // for the name fails. A null address with no error text gives an empty text.
    const std::string text = p ? "found" : (e ? e : "");
    dlclose(h);
    return text;
}

// Only ELibraryLoadError is caught, and any other exception leaves the test. An action that
// returns normally gives a marker that no expected message equals.
std::string raisedText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ELibraryLoadError& e) {
        return e.what();
    }
    return "<nothing raised>";
}

// Every test of the process-wide binding starts and ends with the library released. TearDown also
// clears the shared folder, so neither a folder nor a bound table carries over into the next test.
class LintaraLoader : public ::testing::Test {
protected:
    void SetUp() override { lintara::ReleaseLintaraLibrary(); }
    void TearDown() override
    {
        lintara::ReleaseLintaraLibrary();
        lintara::SetLintaraLibraryFolder("");
    }
};

TEST(LibraryLoader, LoadsFromTheFolderOfItsOwnModule)
{
    // The test program carries the loader, so its folder is the default.
    lintara::TLibraryLoader loader(lintara::kLintaraLibrary);
    // With no folder set, the loader uses the executable's folder. The trailing slash given to
    // setFolder does not reach the path, and setting an empty folder brings the default back.
    EXPECT_EQ(loader.folder(), plat::executableDir());
    EXPECT_EQ(loader.libraryPath(), plat::executableDir() + "/liblintara.so");
    loader.setFolder(kFull + "/");
    EXPECT_EQ(loader.libraryPath(), kFull + "/liblintara.so");
    loader.setFolder("");
    EXPECT_EQ(loader.folder(), plat::executableDir());
}

TEST(LibraryLoader, ARelativeFolderNeverLoads)
{
    // The working folder holds liblintara.so (the test runs in the output
    // folder), and the stand-in lies below it: neither may be reached by a
    // relative name.
    for (const std::string folder : {".", "mrz_client_fakes/full", "./mrz_client_fakes/full"}) {
        lintara::TLibraryLoader loader(lintara::kLintaraLibrary);
        loader.setFolder(folder);
        // A relative folder gives no path at all. Load then fails instead of searching from the
        // working folder.
        EXPECT_EQ(loader.libraryPath(), "") << folder;
        EXPECT_FALSE(loader.load()) << folder;
        // Asking for a required function from a library that is not loaded raises the library's
        // not-found text and does not return null.
        EXPECT_EQ(raisedText([&] { loader.loadFunction("MRZ_Init", true); }),
                  "Error loading MRZ library. liblintara.so not foud / loaded");
    }
}

TEST(LibraryLoader, AMissingLibraryNamesItsFile)
{
    struct Case {
        lintara::TLibrarySpec spec;
        std::string text;
    };
    const std::vector<Case> cases = {
        {lintara::kQuorvixLibrary, "Error loading Scanner Device library. libquorvix.so not foud / loaded"},
        {lintara::kSorvaneLibrary, "Error loading KOVA library. libsorvane.so not foud / loaded"},
        {lintara::kLintaraLibrary, "Error loading MRZ library. liblintara.so not foud / loaded"},
    };
    for (const auto& c : cases) {
        lintara::TLibraryLoader loader(c.spec);
        loader.setFolder(emptyFolder());
        EXPECT_FALSE(loader.load());
        EXPECT_FALSE(loader.isLoaded());
        // lastError must name the file that was looked for, whatever else the system text holds.
        EXPECT_NE(loader.lastError().find(c.spec.fileName), std::string::npos) << loader.lastError();
        EXPECT_EQ(raisedText([&] { loader.loadFunction("Any_Function", true); }), c.text);
        // Not required: no error, no address.
        EXPECT_EQ(loader.loadFunction("Any_Function", false), nullptr);
    }
}

TEST(LibraryLoader, AMissingFunctionNamesItAndTheSystemText)
{
    const std::string library = kPartial + "/liblintara.so";
    // The expected text is built from dlsym's own message, so the test does not depend on how the
    // system words it.
    const std::string systemText = dlsymError(library, "MRZ_GetParam");
    ASSERT_NE(systemText.find("MRZ_GetParam"), std::string::npos) << systemText;
    // The library's word comes only from the spec. One file gives three messages, each with its
    // word, then "Func", the function name, CR LF and the system text.
    for (const char* word : {"Scanner Device", "KOVA", "MRZ"}) {
        lintara::TLibraryLoader loader(lintara::TLibrarySpec{"liblintara.so", word});
        loader.setFolder(kPartial);
        ASSERT_TRUE(loader.load()) << loader.lastError();
        // A function that is present still binds, so the failure below concerns that one name
        // only.
        EXPECT_NE(loader.loadFunction("MRZ_Init", true), nullptr);
        EXPECT_EQ(raisedText([&] { loader.loadFunction("MRZ_GetParam", true); }),
                  std::string("Error loading ") + word + " library. Func MRZ_GetParam\r\n" + systemText);
        EXPECT_EQ(loader.loadFunction("MRZ_GetParam", false), nullptr);
    }
}

TEST(LibraryLoader, LoadsOnceMoreWhenAFunctionIsAskedFor)
{
    lintara::TLibraryLoader loader(lintara::kLintaraLibrary);
    loader.setFolder(emptyFolder());
    EXPECT_FALSE(loader.load());
    loader.setFolder(kFull);
    // The earlier failed load does not stick. loadFunction loads again from the folder set now.
    void* init = loader.loadFunction("MRZ_Init", true);
    EXPECT_TRUE(loader.isLoaded());
    FakeLintara fake(kFull + "/liblintara.so");
    // The bound address equals FakeLintara's symbol for the same file, so both handles reach one
    // loaded copy of the library.
    EXPECT_EQ(init, fake.symbol("MRZ_Init"));
    loader.release();
    EXPECT_FALSE(loader.isLoaded());
}

TEST(LibraryLoader, HoldsTheFileOfItsOwnLibrary)
{
    FakeLintara fake(kFull + "/liblintara.so");
    lintara::TLibraryLoader own(lintara::kLintaraLibrary);
    // holdOwnFile takes an address inside a loaded library and holds that library's file, without
    // any folder being set.
    EXPECT_TRUE(own.holdOwnFile(fake.symbol("MRZ_Parse"))) << own.lastError();
    EXPECT_TRUE(own.isLoaded());
    own.release();
    EXPECT_FALSE(own.isLoaded());

    // Code of the program itself has no library file to hold.
    lintara::TLibraryLoader program(lintara::kLintaraLibrary);
    // An address in the test program belongs to no library file. Holding it fails, leaves nothing
    // loaded and sets lastError.
    EXPECT_FALSE(program.holdOwnFile(reinterpret_cast<const void*>(&emptyFolder)));
    EXPECT_FALSE(program.isLoaded());
    EXPECT_FALSE(program.lastError().empty());
}

TEST_F(LintaraLoader, BindsTheTableInOrderAndOnce)
{
    FakeLintara fake(kFull + "/liblintara.so");
    lintara::SetLintaraLibraryFolder(kFull);
    lintara::BindLintaraFunctions();
    const TLintaraFunctions& t = lintaraFunctions();
    const std::vector<std::pair<void*, const char*>> table = {
        {reinterpret_cast<void*>(t.MRZ_Init), "MRZ_Init"},
        {reinterpret_cast<void*>(t.MRZ_Done), "MRZ_Done"},
        {reinterpret_cast<void*>(t.MRZ_Version), "MRZ_Version"},
        {reinterpret_cast<void*>(t.MRZ_Parse), "MRZ_Parse"},
        {reinterpret_cast<void*>(t.MRZ_GetResult), "MRZ_GetResult"},
        {reinterpret_cast<void*>(t.MRZ_GetParam), "MRZ_GetParam"},
        {reinterpret_cast<void*>(t.MRZ_SetParam), "MRZ_SetParam"},
        {reinterpret_cast<void*>(t.MRZ_ConfigNamesCount), "MRZ_ConfigNamesCount"},
        {reinterpret_cast<void*>(t.MRZ_GetConfigNameByIDX), "MRZ_GetConfigNameByIDX"},
        {reinterpret_cast<void*>(t.MRZ_GETConfigAsRawStringByName), "MRZ_GETConfigAsRawStringByName"},
    };
    // Each entry must be the very address that the library exports under that name.
    for (const auto& [bound, name] : table) EXPECT_EQ(bound, fake.symbol(name)) << name;

    // Bound once: pointing the loader elsewhere changes nothing until it is
    // released.
    lintara::SetLintaraLibraryFolder(kPartial);
    // The second bind does not reload from kPartial, which lacks MRZ_GetParam. The entry keeps the
    // kFull address.
    lintara::BindLintaraFunctions();
    EXPECT_EQ(reinterpret_cast<void*>(lintara::lintaraFunctions().MRZ_GetParam), fake.symbol("MRZ_GetParam"));
    // Release clears the table along with the library, so the entries go back to null.
    lintara::ReleaseLintaraLibrary();
    EXPECT_EQ(lintara::lintaraFunctions().MRZ_Init, nullptr);
    EXPECT_FALSE(lintara::lintaraLoader().isLoaded());
}

TEST_F(LintaraLoader, AFailedBindLeavesNoHalfTable)
{
    lintara::SetLintaraLibraryFolder(kPartial);
    const std::string expected = "Error loading MRZ library. Func MRZ_GetParam\r\n" +
                                 dlsymError(kPartial + "/liblintara.so", "MRZ_GetParam");
    // MRZ_GETConfigAsRawStringByName is missing too; the first in table
    // order is named, every time.
    EXPECT_EQ(raisedText(lintara::BindLintaraFunctions), expected);
    // MRZ_Init was found before the bind failed, yet it stays null: a failed bind sets no entry.
    EXPECT_EQ(lintara::lintaraFunctions().MRZ_Init, nullptr);
    // A second attempt raises the same text, so a failed bind leaves no state that changes the
    // next outcome.
    EXPECT_EQ(raisedText(lintara::BindLintaraFunctions), expected);

    lintara::ReleaseLintaraLibrary();
    lintara::SetLintaraLibraryFolder(emptyFolder());
    // With no library file in the folder, load reports failure and bind raises the not-found text.
    // An optional look-up returns null without raising.
    EXPECT_FALSE(lintara::LoadLintaraLibrary());
    EXPECT_EQ(raisedText(lintara::BindLintaraFunctions),
              "Error loading MRZ library. liblintara.so not foud / loaded");
    EXPECT_EQ(lintara::LoadLintaraFunction("MRZ_Init", false), nullptr);
}

}  // namespace
