/*
 * Loads, then unloads, the test settings and the inspect data types, in the same order both ways.
 */
#include "chip_reading/api/library_load.h"

#include "chip_reading/api/uFrmTestSettings.h"
#include "chip_reading/api/uInspectDataTypes.h"

namespace sorvane {

void libraryLoadSteps()
{
    testSettingsLoad();
    inspectTypesLoad();
}

void libraryUnloadSteps()
{
    testSettingsUnload();
    inspectTypesUnload();
}

}  // namespace sorvane
