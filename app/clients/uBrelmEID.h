// The eID reader library Dremlin (libdremlin.so) as the program binds it:
// its records, its event callback and its eight functions. Dremlin is
// optional: when the library or any of the eight functions is missing it
// simply counts as not loaded, and nothing is reported.
#pragma once

#include <cstdint>
#include <string>

#include "mrz_client/library_loader.h"

namespace velmora {

#ifndef ZEPH_STDCALL
#if defined(_WIN32) && !defined(_WIN64)
#define ZEPH_STDCALL __stdcall
#else
#define ZEPH_STDCALL
#endif
#endif

// A hardware or firmware version (2 bytes).
struct TBrelmEIDVersion {
    uint8_t major;
    uint8_t minor;
};
using PBrelmEIDVersion = TBrelmEIDVersion*;
static_assert(sizeof(TBrelmEIDVersion) == 2);

// The Linux file; the word is never shown (a missing Dremlin is silent).
inline constexpr lintara::TLibrarySpec kDremlinLibrary{"libdremlin.so", "EID"};

extern "C" {
// Run on a thread of the library; `data` (`dataLen` bytes, may be null) is
// valid only during the call.
typedef int32_t(ZEPH_STDCALL* TZEPH_EventCallBack)(void* userData, uint32_t eventID, uint32_t readerID,
                                                   const char* data, uint32_t dataLen);

typedef int32_t(ZEPH_STDCALL* TZEPH_Init)(TZEPH_EventCallBack callBack, void* userData);
typedef int32_t(ZEPH_STDCALL* TZEPH_Done)(void);
typedef int32_t(ZEPH_STDCALL* TZEPH_ISLoaded)(void);
typedef int32_t(ZEPH_STDCALL* TZEPH_RegisterEventCallBack)(TZEPH_EventCallBack callBack, void* userData);
typedef int32_t(ZEPH_STDCALL* TZEPH_NumReadersAvail)(void);
typedef int32_t(ZEPH_STDCALL* TZEPH_GetReaderInfo)(int32_t readerIndex, uint32_t* flags, char* description,
                                                   int32_t descriptionSize, char* manufacturer,
                                                   int32_t manufacturerSize,
                                                   TBrelmEIDVersion* hardwareVersion,
                                                   TBrelmEIDVersion* firmwareVersion);
typedef int32_t(ZEPH_STDCALL* TZEPH_SetReadOptions)(int32_t readID, int32_t readAddress, int32_t readPhoto,
                                                    int32_t readCardData, int32_t readMCert,
                                                    int32_t readSignData, int32_t readSignAddress,
                                                    int32_t readCertificates);
typedef int32_t(ZEPH_STDCALL* TZEPH_GetVersion)(char* buffer, int32_t* length);
}

// Loads and binds Dremlin. Each object holds its own reference to the
// library; the loader opens it only by absolute path.
class TBrelmEIDReaderInterface {
public:
    // Runs load().
    TBrelmEIDReaderInterface();
    // Runs unload().
    ~TBrelmEIDReaderInterface();
    TBrelmEIDReaderInterface(const TBrelmEIDReaderInterface&) = delete;
    TBrelmEIDReaderInterface& operator=(const TBrelmEIDReaderInterface&) = delete;

    // unload(), then the library and its eight functions; isLoaded() only
    // when all eight are found, otherwise unloaded again. Never raises.
    void load();
    // Releases the library (when held) and empties the entry points.
    void unload();

    bool isLoaded() const { return fIsLoaded; }
    // A library is held and all eight functions were found.
    bool LibLoaded() const { return fLoader.isLoaded() && fIsLoaded; }
    // LibLoaded and ZEPH_ISLoaded answers non-zero.
    bool EngineLoaded() const;

    // The bound entry points; null while not loaded.
    TZEPH_Init ZEPH_Init = nullptr;
    TZEPH_Done ZEPH_Done = nullptr;
    TZEPH_ISLoaded ZEPH_ISLoaded = nullptr;
    TZEPH_RegisterEventCallBack ZEPH_RegisterEventCallBack = nullptr;
    TZEPH_NumReadersAvail ZEPH_NumReadersAvail = nullptr;
    TZEPH_GetReaderInfo ZEPH_GetReaderInfo = nullptr;
    TZEPH_SetReadOptions ZEPH_SetReadOptions = nullptr;
    TZEPH_GetVersion ZEPH_GetVersion = nullptr;

private:
    void clearEntryPoints();

    lintara::TLibraryLoader fLoader{kDremlinLibrary};
    bool fIsLoaded = false;
};

// The folder libdremlin.so is loaded from by interfaces that load from now
// on; "" (the default) is the program's own folder.
void SetDremlinLibraryFolder(const std::string& folder);
std::string DremlinLibraryFolder();

}  // namespace velmora
