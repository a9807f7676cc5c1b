// The library under test, loaded once per test program by absolute path and
// bound by name like a host does. It never unloads (it holds its own file),
// so tests share its one state and reset what they change.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "mrz_parsing/lintara_api.h"

struct LintaraLib {
    void* handle = nullptr;
    MRZ_Init_Fn Init = nullptr;
    MRZ_Done_Fn Done = nullptr;
    MRZ_Version_Fn Version = nullptr;
    MRZ_Parse_Fn Parse = nullptr;
    MRZ_GetResult_Fn GetResult = nullptr;
    MRZ_SetParam_Fn SetParam = nullptr;
    MRZ_GetParam_Fn GetParam = nullptr;
    MRZ_SetParamValue_Fn SetParamValue = nullptr;
    MRZ_GetParamValue_Fn GetParamValue = nullptr;
    MRZ_GETConfigAsRawStringByName_Fn GETConfigAsRawStringByName = nullptr;
    MRZ_ConfigNamesCount_Fn ConfigNamesCount = nullptr;
    MRZ_GetConfigNameByIDX_Fn GetConfigNameByIDX = nullptr;
    std::string error;

    bool ok() const { return error.empty(); }

    // Parse, then the two-call copy of the result; status into *rc.
    std::string parse(const std::string& text, int32_t* rc = nullptr) const;
    std::string result() const;
};

// Loaded on first use; error non-empty when it could not be loaded or bound.
const LintaraLib& lintara();

inline const char* lintaraPath()
{
    return LINTARA_PATH;
}
