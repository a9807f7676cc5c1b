// The chip reading library Sorvane (libsorvane.so) as the program binds it:
// the loader instance with the table of its 28 functions (the functions and
// callback types are the library's own header).
#pragma once

#include <cstdint>
#include <string>

#include "chip_reading/api/sorvane_api.h"
#include "mrz_client/library_loader.h"

namespace velmora {

// The bound functions, in binding order; empty until BindSorvaneFunctions.
struct TSorvaneFunctions {
    KOVA_Init_Fn KOVA_Init = nullptr;
    KOVA_Done_Fn KOVA_Done = nullptr;
    KOVA_Version_Fn KOVA_Version = nullptr;
    KOVA_VersionMRZ_Fn KOVA_VersionMRZ = nullptr;
    KOVA_VersionSSL_Fn KOVA_VersionSSL = nullptr;
    KOVA_DeviceCount_Fn KOVA_DeviceCount = nullptr;
    KOVA_DeviceName_Fn KOVA_DeviceName = nullptr;
    KOVA_SetProgressCallBack_Fn KOVA_SetProgressCallBack = nullptr;
    KOVA_SETConfigBool_Fn KOVA_SETConfigBool = nullptr;
    KOVA_SETConfigInt_Fn KOVA_SETConfigInt = nullptr;
    KOVA_GETConfigBool_Fn KOVA_GETConfigBool = nullptr;
    KOVA_GETConfigInt_Fn KOVA_GETConfigInt = nullptr;
    KOVA_PrivacyAllowAll_Fn KOVA_PrivacyAllowAll = nullptr;
    KOVA_PrivacyAllowNone_Fn KOVA_PrivacyAllowNone = nullptr;
    KOVA_SetReadDG_Fn KOVA_SetReadDG = nullptr;
    KOVA_GetReadDG_Fn KOVA_GetReadDG = nullptr;
    KOVA_ParseMRZ_Fn KOVA_ParseMRZ = nullptr;
    KOVA_SetNFCResultCallBack_Fn KOVA_SetNFCResultCallBack = nullptr;
    KOVA_ReadNFC_Fn KOVA_ReadNFC = nullptr;
    KOVA_SetAgeSmartMode_Fn KOVA_SetAgeSmartMode = nullptr;
    KOVA_GetAgeSmartMode_Fn KOVA_GetAgeSmartMode = nullptr;
    KOVA_SetAccessMode_Fn KOVA_SetAccessMode = nullptr;
    KOVA_GetAccessMode_Fn KOVA_GetAccessMode = nullptr;
    KOVA_ConfigNamesCount_Fn KOVA_ConfigNamesCount = nullptr;
    KOVA_GETConfigAsRawStringByName_Fn KOVA_GETConfigAsRawStringByName = nullptr;
    KOVA_GetConfigNameByIDX_Fn KOVA_GetConfigNameByIDX = nullptr;
    KOVA_GetDGsSupported_Fn KOVA_GetDGsSupported = nullptr;
    KOVA_GetDGDesc_Fn KOVA_GetDGDesc = nullptr;

    template <class F>
    void forEachEntry(F&& f)
    {
        f("KOVA_Init", KOVA_Init);
        f("KOVA_Done", KOVA_Done);
        f("KOVA_Version", KOVA_Version);
        f("KOVA_VersionMRZ", KOVA_VersionMRZ);
        f("KOVA_VersionSSL", KOVA_VersionSSL);
        f("KOVA_DeviceCount", KOVA_DeviceCount);
        f("KOVA_DeviceName", KOVA_DeviceName);
        f("KOVA_SetProgressCallBack", KOVA_SetProgressCallBack);
        f("KOVA_SETConfigBool", KOVA_SETConfigBool);
        f("KOVA_SETConfigInt", KOVA_SETConfigInt);
        f("KOVA_GETConfigBool", KOVA_GETConfigBool);
        f("KOVA_GETConfigInt", KOVA_GETConfigInt);
        f("KOVA_PrivacyAllowAll", KOVA_PrivacyAllowAll);
        f("KOVA_PrivacyAllowNone", KOVA_PrivacyAllowNone);
        f("KOVA_SetReadDG", KOVA_SetReadDG);
        f("KOVA_GetReadDG", KOVA_GetReadDG);
        f("KOVA_ParseMRZ", KOVA_ParseMRZ);
        f("KOVA_SetNFCResultCallBack", KOVA_SetNFCResultCallBack);
        f("KOVA_ReadNFC", KOVA_ReadNFC);
        f("KOVA_SetAgeSmartMode", KOVA_SetAgeSmartMode);
        f("KOVA_GetAgeSmartMode", KOVA_GetAgeSmartMode);
        f("KOVA_SetAccessMode", KOVA_SetAccessMode);
        f("KOVA_GetAccessMode", KOVA_GetAccessMode);
        f("KOVA_ConfigNamesCount", KOVA_ConfigNamesCount);
        f("KOVA_GETConfigAsRawStringByName", KOVA_GETConfigAsRawStringByName);
        f("KOVA_GetConfigNameByIDX", KOVA_GetConfigNameByIDX);
        f("KOVA_GetDGsSupported", KOVA_GetDGsSupported);
        f("KOVA_GetDGDesc", KOVA_GetDGDesc);
    }
};

lintara::TLibraryLoader& sorvaneLoader();

// Loads libsorvane.so from the loader's folder; false leaves it not loaded
// (nothing is reported until a function is asked for).
bool LoadSorvaneLibrary();
// Binds the whole table once, every function required; the first missing
// one raises ELibraryLoadError. Does nothing when the table is bound.
void BindSorvaneFunctions();
// The table (read it only after BindSorvaneFunctions succeeded).
const TSorvaneFunctions& sorvaneFunctions();
// Releases the library and empties the table.
void ReleaseSorvaneLibrary();
// The folder libsorvane.so is loaded from; "" is the program's own.
void SetSorvaneLibraryFolder(const std::string& folder);

}  // namespace velmora
