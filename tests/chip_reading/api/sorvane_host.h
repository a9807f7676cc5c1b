// libsorvane.so as a host sees it: loaded once per test program by absolute
// path and bound by name. It never unloads (it holds its own file), so tests
// end with KOVA_Done and share nothing else.
#pragma once

#include <cstdint>
#include <string>

#include "chip_reading/api/sorvane_api.h"

#define SORVANE_EXPORTS(X)        \
    X(Init)                       \
    X(Done)                       \
    X(Version)                    \
    X(VersionMRZ)                 \
    X(VersionSSL)                 \
    X(DeviceCount)                \
    X(DeviceName)                 \
    X(SetProgressCallBack)        \
    X(SetNFCResultCallBack)       \
    X(SETConfigBool)              \
    X(GETConfigBool)              \
    X(SETConfigInt)               \
    X(GETConfigInt)               \
    X(GETConfigAsRawStringByName) \
    X(ConfigNamesCount)           \
    X(GetConfigNameByIDX)         \
    X(PrivacyAllowAll)            \
    X(PrivacyAllowNone)           \
    X(SetReadDG)                  \
    X(GetReadDG)                  \
    X(GetDGsSupported)            \
    X(GetDGDesc)                  \
    X(ParseMRZ)                   \
    X(ReadNFC)                    \
    X(SetAgeSmartMode)            \
    X(GetAgeSmartMode)            \
    X(SetAccessMode)              \
    X(GetAccessMode)

struct SorvaneLib {
    void* handle = nullptr;
#define SORVANE_FIELD(name) KOVA_##name##_Fn name = nullptr;
    SORVANE_EXPORTS(SORVANE_FIELD)
#undef SORVANE_FIELD
    std::string error;

    bool ok() const
    {
        return error.empty();
    }
    // KOVA_Init with this program's name.
    int32_t init() const;
};

// Loaded on first use; error non-empty when it could not be loaded or bound.
const SorvaneLib& sorvane();

inline const char* sorvanePath()
{
    return SORVANE_PATH;
}
