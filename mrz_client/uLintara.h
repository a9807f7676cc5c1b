// The loader instance of the MRZ parsing library (liblintara.so) in the
// deliverable that carries this code: its library reference and the table of
// the ten functions the MRZ client calls. One per deliverable.
#pragma once

#include <string>

#include "mrz_client/library_loader.h"
#include "mrz_parsing/lintara_api.h"

namespace lintara {

// The bound functions, in binding order; empty until BindLintaraFunctions.
struct TLintaraFunctions {
    MRZ_Init_Fn MRZ_Init = nullptr;
    MRZ_Done_Fn MRZ_Done = nullptr;
    MRZ_Version_Fn MRZ_Version = nullptr;
    MRZ_Parse_Fn MRZ_Parse = nullptr;
    MRZ_GetResult_Fn MRZ_GetResult = nullptr;
    MRZ_GetParam_Fn MRZ_GetParam = nullptr;
    MRZ_SetParam_Fn MRZ_SetParam = nullptr;
    MRZ_ConfigNamesCount_Fn MRZ_ConfigNamesCount = nullptr;
    MRZ_GetConfigNameByIDX_Fn MRZ_GetConfigNameByIDX = nullptr;
    MRZ_GETConfigAsRawStringByName_Fn MRZ_GETConfigAsRawStringByName = nullptr;

    template <class F>
    void forEachEntry(F&& f)
    {
        f("MRZ_Init", MRZ_Init);
        f("MRZ_Done", MRZ_Done);
        f("MRZ_Version", MRZ_Version);
        f("MRZ_Parse", MRZ_Parse);
        f("MRZ_GetResult", MRZ_GetResult);
        f("MRZ_GetParam", MRZ_GetParam);
        f("MRZ_SetParam", MRZ_SetParam);
        f("MRZ_ConfigNamesCount", MRZ_ConfigNamesCount);
        f("MRZ_GetConfigNameByIDX", MRZ_GetConfigNameByIDX);
        f("MRZ_GETConfigAsRawStringByName", MRZ_GETConfigAsRawStringByName);
    }
};

TLibraryLoader& lintaraLoader();

// Loads liblintara.so from the loader's folder; false leaves it not loaded
// (nothing is reported until a function is asked for).
bool LoadLintaraLibrary();
// The address of one export; see TLibraryLoader::loadFunction.
void* LoadLintaraFunction(const char* name, bool required);
// Binds the whole table once, every function required; the first missing
// one raises ELibraryLoadError. Does nothing when the table is bound.
void BindLintaraFunctions();
// The table (read it only after BindLintaraFunctions succeeded).
const TLintaraFunctions& lintaraFunctions();
// Releases the library and empties the table (the end of the deliverable,
// or a test that points the loader elsewhere).
void ReleaseLintaraLibrary();
// The folder liblintara.so is loaded from; "" is the carrying module's own.
void SetLintaraLibraryFolder(const std::string& folder);

}  // namespace lintara
