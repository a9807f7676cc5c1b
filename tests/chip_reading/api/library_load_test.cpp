// What the chip library does when it is loaded and unloaded. The export
// unit is linked into this program as into libsorvane.so, so its load hook
// ran when the program loaded, before any test.
#include <gtest/gtest.h>

#include "chip_reading/api/library_load.h"
#include "chip_reading/api/uFrmTestSettings.h"
#include "chip_reading/api/uInspectDataTypes.h"
#include "chip_reading/session/uScanSessionConfig.h"
#include "platform/registry_store.h"

using namespace sorvane;

TEST(LibraryLoad, TheLoadFillsTheInspectTypesAndTheUnloadEmptiesThem)
{
    // Nothing in this program filled them: the load did.
    ASSERT_EQ(13, inspectDataTypeCount());
    EXPECT_EQ(0, inspectDataTypeIndex("8 bit, Binary"));
    EXPECT_EQ(12, inspectDataTypeIndex("Unicode Character"));
    EXPECT_EQ(hostProgramFolder() + "emrtdstate/", testOpts().statefolder);

    plat::RegistryKey::deleteKey(kTestSettingsKey);
    libraryUnloadSteps();
    EXPECT_EQ(0, inspectDataTypeCount());
    EXPECT_TRUE(plat::RegistryKey::keyExists(kTestSettingsKey));

    libraryLoadSteps();
    EXPECT_EQ(13, inspectDataTypeCount());
}
