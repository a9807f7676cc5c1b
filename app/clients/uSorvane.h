// The chip reading library Sorvane (libsorvane.so) as the program binds it:
// its exported functions and callback types, and the loader instance with
// the table of its 28 functions.
#pragma once

#include <cstdint>
#include <string>

#include "mrz_client/uLibraryLoader.h"

#ifndef KOVA_STDCALL
#if defined(_WIN32) && !defined(_WIN64)
#define KOVA_STDCALL __stdcall
#else
#define KOVA_STDCALL
#endif
#endif

// The library's interface. Texts are 8-bit (UTF-8) with explicit byte
// counts; booleans in are non-zero for true, out-values are -1 and 0.
// Callbacks run on the library's read thread; their texts are valid only
// during the call.
extern "C" {
typedef void(KOVA_STDCALL* TCB_KOVA_Progress)(double overall, double step, const char* msg, int32_t msgLen,
                                              void* userData);
typedef void(KOVA_STDCALL* TCB_KOVA_NFCResults)(const char* scanJson, int32_t scanJsonLength, void* userData);

typedef int32_t(KOVA_STDCALL* KOVA_Init_Fn)(const char* host, int32_t hostLen);
typedef int32_t(KOVA_STDCALL* KOVA_Done_Fn)(void);
typedef int32_t(KOVA_STDCALL* KOVA_Version_Fn)(char* buffer, int32_t* length);
typedef int32_t(KOVA_STDCALL* KOVA_VersionMRZ_Fn)(char* buffer, int32_t* length);
typedef int32_t(KOVA_STDCALL* KOVA_VersionSSL_Fn)(char* buffer, int32_t* length);
typedef int32_t(KOVA_STDCALL* KOVA_DeviceCount_Fn)(void);
typedef int32_t(KOVA_STDCALL* KOVA_DeviceName_Fn)(int32_t index, char* buffer, int32_t* length);
typedef int32_t(KOVA_STDCALL* KOVA_SetProgressCallBack_Fn)(TCB_KOVA_Progress callBack, void* userData);
typedef int32_t(KOVA_STDCALL* KOVA_SETConfigBool_Fn)(int32_t id, int32_t value);
typedef int32_t(KOVA_STDCALL* KOVA_SETConfigInt_Fn)(int32_t id, int32_t value);
typedef int32_t(KOVA_STDCALL* KOVA_GETConfigBool_Fn)(int32_t id, int32_t* value);
typedef int32_t(KOVA_STDCALL* KOVA_GETConfigInt_Fn)(int32_t id, int32_t* value);
typedef int32_t(KOVA_STDCALL* KOVA_PrivacyAllowAll_Fn)(void);
typedef int32_t(KOVA_STDCALL* KOVA_PrivacyAllowNone_Fn)(void);
typedef int32_t(KOVA_STDCALL* KOVA_SetReadDG_Fn)(int32_t dg, int32_t family, int32_t flag);
typedef int32_t(KOVA_STDCALL* KOVA_GetReadDG_Fn)(int32_t dg, int32_t family, int32_t* value);
typedef int32_t(KOVA_STDCALL* KOVA_ParseMRZ_Fn)(const char* mrz, int32_t mrzLen, TCB_KOVA_NFCResults callBack,
                                                void* userData);
typedef int32_t(KOVA_STDCALL* KOVA_SetNFCResultCallBack_Fn)(TCB_KOVA_NFCResults callBack, void* userData);
typedef int32_t(KOVA_STDCALL* KOVA_ReadNFC_Fn)(const char* mrz, int32_t mrzLen, const char* reader,
                                               int32_t readerLen);
typedef int32_t(KOVA_STDCALL* KOVA_SetAgeSmartMode_Fn)(int32_t flag);
typedef int32_t(KOVA_STDCALL* KOVA_GetAgeSmartMode_Fn)(int32_t* value);
typedef int32_t(KOVA_STDCALL* KOVA_SetAccessMode_Fn)(int32_t mode);
typedef int32_t(KOVA_STDCALL* KOVA_GetAccessMode_Fn)(int32_t* mode);
typedef int32_t(KOVA_STDCALL* KOVA_ConfigNamesCount_Fn)(void);
typedef int32_t(KOVA_STDCALL* KOVA_GETConfigAsRawStringByName_Fn)(const char* name, int32_t nameLen,
                                                                  char* buffer, int32_t* length);
typedef int32_t(KOVA_STDCALL* KOVA_GetConfigNameByIDX_Fn)(int32_t index, char* buffer, int32_t* length);
typedef int32_t(KOVA_STDCALL* KOVA_GetDGsSupported_Fn)(int32_t family);
typedef int32_t(KOVA_STDCALL* KOVA_GetDGDesc_Fn)(int32_t dg, int32_t family, char* buffer, int32_t* length);
}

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
