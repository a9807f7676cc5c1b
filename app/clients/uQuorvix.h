// The scanner driver library Quorvix (libquorvix.so) as the program binds
// it: the records that cross its boundary, its callbacks, and the loader
// instance with the table of its 21 functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mrz_client/library_loader.h"

namespace velmora {

#ifndef QV_STDCALL
#if defined(_WIN32) && !defined(_WIN64)
#define QV_STDCALL __stdcall
#else
#define QV_STDCALL
#endif
#endif

// What a unit can do (8 bytes). Booleans are bytes, 0 = false.
struct TScannerDeviceProperties {
    uint8_t CanDoImages;
    uint8_t CanDoRFID;
    uint8_t CanDoDoubleSided;
    uint8_t CanDoBarcodes;
    int32_t ImageDPI;
};

// One scanner unit (404 bytes, little-endian). Texts are 8-bit (UTF-8),
// zero-terminated within their field, or filling it wholly.
struct TScannerDeviceInfo {
    int32_t idx;  // the unit's own index in Quorvix's enumeration
    char Name[128];
    char Desc[128];
    char Info[128];
    uint8_t inUse;  // in use elsewhere
    uint8_t reserved[3];
    int32_t subtype;  // kind of unit; 0 = document scanner
    TScannerDeviceProperties properties;

    // The texts, read within their fields.
    std::string name() const;
    std::string desc() const;
    std::string info() const;
    // Name without the maker's brand: the first occurrence of the brand with
    // its web domain, then the first occurrence of the brand word, both
    // ignoring case; blanks are kept.
    std::string cleanName() const;
};

// One NFC reader name that Quorvix prefers for the connected unit (260
// bytes); the first four bytes are not read.
struct TQvNFCDeviceInfo {
    int32_t reserved;
    char name[256];
};

// The drawing target of QV_DrawScannerIcon: 32-bit pixels 0xAARRGGBB,
// `stride` bytes from one row to the next.
struct TQvCanvas {
    uint32_t* pixels;
    int32_t width;
    int32_t height;
    int32_t stride;
};

static_assert(sizeof(TScannerDeviceProperties) == 8);
static_assert(sizeof(TScannerDeviceInfo) == 404);
static_assert(offsetof(TScannerDeviceInfo, Name) == 4);
static_assert(offsetof(TScannerDeviceInfo, Desc) == 132);
static_assert(offsetof(TScannerDeviceInfo, Info) == 260);
static_assert(offsetof(TScannerDeviceInfo, inUse) == 388);
static_assert(offsetof(TScannerDeviceInfo, subtype) == 392);
static_assert(offsetof(TScannerDeviceInfo, properties) == 396);
static_assert(sizeof(TQvNFCDeviceInfo) == 260);
static_assert(offsetof(TQvNFCDeviceInfo, name) == 4);

// The brand word that cleanName removes, and its web domain.
inline constexpr const char* kQuorvixBrand = "Dormisk";
inline constexpr const char* kQuorvixBrandDomain = "Dormisk.com";

// Event codes and data types the program acts on.
inline constexpr int32_t kQvEventDocumentScanning = 3;
inline constexpr int32_t kQvEventIconChanged = 10;
inline constexpr int32_t kQvDataMrz = 1;
inline constexpr int32_t kQvDataMrzAlt = 18;

extern "C" {
// Data, event and error callbacks run on a thread of the library; the
// enumeration callback runs inside QV_EnumScanners on the caller's thread.
// Pointers are valid only during the call.
typedef void(QV_STDCALL* TQvDataCallBack)(int32_t unit, int32_t dataType, const uint8_t* data,
                                          int32_t dataLen, int32_t p1, int32_t p2, int32_t p3, uintptr_t p4,
                                          void* userData);
typedef void(QV_STDCALL* TQvEventCallBack)(int32_t unit, int32_t eventCode, void* userData);
typedef void(QV_STDCALL* TQvErrorCallBack)(int32_t unit, int32_t errorCode, void* userData);
typedef void(QV_STDCALL* TQvEnumCallBack)(int32_t idx, int32_t count, const TScannerDeviceInfo* info,
                                          void* userData);

typedef int32_t(QV_STDCALL* TQV_Init)(void);
typedef int32_t(QV_STDCALL* TQV_Done)(void);
typedef int32_t(QV_STDCALL* TQV_Version)(char* buffer, int32_t* length);
typedef int32_t(QV_STDCALL* TQV_VersionExtras)(char* buffer, int32_t* length);
typedef int32_t(QV_STDCALL* TQV_ScanForScannerDevices)(int32_t* count);
typedef int32_t(QV_STDCALL* TQV_EnumScanners)(TQvEnumCallBack callBack, void* userData);
typedef int32_t(QV_STDCALL* TQV_DrawScannerIcon)(int32_t unitIndex, TQvCanvas* canvas, int32_t left,
                                                 int32_t top, int32_t right, int32_t bottom);
typedef int32_t(QV_STDCALL* TQV_SetErrorCallBack)(TQvErrorCallBack callBack, void* userData);
typedef int32_t(QV_STDCALL* TQV_SetDataCallBack)(TQvDataCallBack callBack, void* userData);
typedef int32_t(QV_STDCALL* TQV_SetEventCallBack)(TQvEventCallBack callBack, void* userData);
typedef int32_t(QV_STDCALL* TQV_Connect)(int32_t unitIndex);
typedef int32_t(QV_STDCALL* TQV_Disconnect)(void);
typedef int32_t(QV_STDCALL* TQV_IsConnected)(void);
typedef int32_t(QV_STDCALL* TQV_GetBarcodesEnabled)(void);
typedef int32_t(QV_STDCALL* TQV_GetImagesEnabled)(void);
typedef int32_t(QV_STDCALL* TQV_SetBarcodesEnabled)(int32_t enabled);
typedef int32_t(QV_STDCALL* TQV_SetImagesEnabled)(int32_t enabled);
typedef int32_t(QV_STDCALL* TQV_GetPrefferedNFCDevicesCount)(int32_t* count);
typedef int32_t(QV_STDCALL* TQV_GetPrefferedNFCDeviceInfo)(int32_t index, TQvNFCDeviceInfo* info);
typedef int32_t(QV_STDCALL* TQV_ConnectedSerial)(char* buffer, int32_t* length);
typedef int32_t(QV_STDCALL* TQV_GetConnectedDeviceInfo)(TScannerDeviceInfo* info);
}

// The bound functions, in binding order; empty until BindQuorvixFunctions.
struct TQuorvixFunctions {
    TQV_Init QV_Init = nullptr;
    TQV_Done QV_Done = nullptr;
    TQV_Version QV_Version = nullptr;
    TQV_VersionExtras QV_VersionExtras = nullptr;
    TQV_ScanForScannerDevices QV_ScanForScannerDevices = nullptr;
    TQV_EnumScanners QV_EnumScanners = nullptr;
    TQV_DrawScannerIcon QV_DrawScannerIcon = nullptr;
    TQV_SetErrorCallBack QV_SetErrorCallBack = nullptr;
    TQV_SetDataCallBack QV_SetDataCallBack = nullptr;
    TQV_SetEventCallBack QV_SetEventCallBack = nullptr;
    TQV_Connect QV_Connect = nullptr;
    TQV_Disconnect QV_Disconnect = nullptr;
    TQV_IsConnected QV_IsConnected = nullptr;
    TQV_GetBarcodesEnabled QV_GetBarcodesEnabled = nullptr;
    TQV_GetImagesEnabled QV_GetImagesEnabled = nullptr;
    TQV_SetBarcodesEnabled QV_SetBarcodesEnabled = nullptr;
    TQV_SetImagesEnabled QV_SetImagesEnabled = nullptr;
    TQV_GetPrefferedNFCDevicesCount QV_GetPrefferedNFCDevicesCount = nullptr;
    TQV_GetPrefferedNFCDeviceInfo QV_GetPrefferedNFCDeviceInfo = nullptr;
    TQV_ConnectedSerial QV_ConnectedSerial = nullptr;
    TQV_GetConnectedDeviceInfo QV_GetConnectedDeviceInfo = nullptr;

    template <class F>
    void forEachEntry(F&& f)
    {
        f("QV_Init", QV_Init);
        f("QV_Done", QV_Done);
        f("QV_Version", QV_Version);
        f("QV_VersionExtras", QV_VersionExtras);
        f("QV_ScanForScannerDevices", QV_ScanForScannerDevices);
        f("QV_EnumScanners", QV_EnumScanners);
        f("QV_DrawScannerIcon", QV_DrawScannerIcon);
        f("QV_SetErrorCallBack", QV_SetErrorCallBack);
        f("QV_SetDataCallBack", QV_SetDataCallBack);
        f("QV_SetEventCallBack", QV_SetEventCallBack);
        f("QV_Connect", QV_Connect);
        f("QV_Disconnect", QV_Disconnect);
        f("QV_IsConnected", QV_IsConnected);
        f("QV_GetBarcodesEnabled", QV_GetBarcodesEnabled);
        f("QV_GetImagesEnabled", QV_GetImagesEnabled);
        f("QV_SetBarcodesEnabled", QV_SetBarcodesEnabled);
        f("QV_SetImagesEnabled", QV_SetImagesEnabled);
        f("QV_GetPrefferedNFCDevicesCount", QV_GetPrefferedNFCDevicesCount);
        f("QV_GetPrefferedNFCDeviceInfo", QV_GetPrefferedNFCDeviceInfo);
        f("QV_ConnectedSerial", QV_ConnectedSerial);
        f("QV_GetConnectedDeviceInfo", QV_GetConnectedDeviceInfo);
    }
};

lintara::TLibraryLoader& quorvixLoader();

// Loads libquorvix.so from the loader's folder; false leaves it not loaded
// (nothing is reported until a function is asked for).
bool LoadQuorvixLibrary();
// The address of one export; see TLibraryLoader::loadFunction.
void* LoadQuorvixFunction(const char* name, bool required);
// Binds the whole table once, every function required; the first missing
// one raises ELibraryLoadError. Does nothing when the table is bound.
void BindQuorvixFunctions();
// The table (read it only after BindQuorvixFunctions succeeded).
const TQuorvixFunctions& quorvixFunctions();
// Releases the library and empties the table.
void ReleaseQuorvixLibrary();
// The folder libquorvix.so is loaded from; "" is the program's own.
void SetQuorvixLibraryFolder(const std::string& folder);

}  // namespace velmora
