// The exported functions: thin C wrappers that keep every exception inside
// the library.
#include <string>

#include "standins/dremlin/dremlin_engine.h"
#include "standins/dremlin/dremlin_sim.h"

#define ZEPH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

template <class F>
int32_t guarded(F&& f) noexcept
{
    try {
        return f();
    } catch (...) {
        return ZEPH_E_INTERNAL;
    }
}

dremlin::Engine& eng()
{
    return dremlin::Engine::instance();
}

std::string copyText(const char* data, int32_t length)
{
    if (!data || length <= 0) return {};
    return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace

ZEPH_EXPORT int32_t ZEPH_STDCALL ZEPH_Init(TZEPH_EventCallBack callBack, void* userData)
{
    return guarded([&] { return eng().init(callBack, userData); });
}
ZEPH_EXPORT int32_t ZEPH_STDCALL ZEPH_Done(void)
{
    return guarded([] { return eng().done(); });
}
ZEPH_EXPORT int32_t ZEPH_STDCALL ZEPH_ISLoaded(void)
{
    // A failure here must read as "not usable".
    try {
        return eng().isLoaded();
    } catch (...) {
        return 0;
    }
}
ZEPH_EXPORT int32_t ZEPH_STDCALL ZEPH_RegisterEventCallBack(TZEPH_EventCallBack callBack, void* userData)
{
    return guarded([&] { return eng().registerCallBack(callBack, userData); });
}
ZEPH_EXPORT int32_t ZEPH_STDCALL ZEPH_NumReadersAvail(void)
{
    try {
        return eng().numReaders();
    } catch (...) {
        return 0;
    }
}
ZEPH_EXPORT int32_t ZEPH_STDCALL ZEPH_GetReaderInfo(int32_t readerIndex, uint32_t* flags, char* description,
                                                    int32_t descriptionSize, char* manufacturer,
                                                    int32_t manufacturerSize,
                                                    TBrelmEIDVersion* hardwareVersion,
                                                    TBrelmEIDVersion* firmwareVersion)
{
    return guarded([&] {
        return eng().readerInfo(readerIndex, flags, description, descriptionSize, manufacturer,
                                manufacturerSize, hardwareVersion, firmwareVersion);
    });
}
ZEPH_EXPORT int32_t ZEPH_STDCALL ZEPH_SetReadOptions(int32_t readID, int32_t readAddress, int32_t readPhoto,
                                                     int32_t readCardData, int32_t readMCert,
                                                     int32_t readSignData, int32_t readSignAddress,
                                                     int32_t readCertificates)
{
    return guarded([&] {
        return eng().setReadOptions({readID, readAddress, readPhoto, readCardData, readMCert, readSignData,
                                     readSignAddress, readCertificates});
    });
}
ZEPH_EXPORT int32_t ZEPH_STDCALL ZEPH_GetVersion(char* buffer, int32_t* length)
{
    return guarded([&] { return eng().version(buffer, length); });
}

// ---- control ----

ZEPH_EXPORT int32_t EIDSIM_Reset(void)
{
    return guarded([] { return eng().reset(); });
}
ZEPH_EXPORT int32_t EIDSIM_IsInitialised(void)
{
    return guarded([] { return eng().isInitialised(); });
}
ZEPH_EXPORT int32_t EIDSIM_ClearReaders(void)
{
    return guarded([] { return eng().clearReaders(); });
}
ZEPH_EXPORT int32_t EIDSIM_AddReader(const char* description, const char* manufacturer, uint32_t flags)
{
    return guarded([&] {
        return eng().addReader(description ? description : "", manufacturer ? manufacturer : "", flags);
    });
}
ZEPH_EXPORT int32_t EIDSIM_SetVersion(const char* version)
{
    if (!version) return ZEPH_E_BAD_ARGUMENT;
    return guarded([&] { return eng().setVersion(version); });
}
ZEPH_EXPORT int32_t EIDSIM_InsertCard(uint32_t readerIndex, const char* document, int32_t length)
{
    if (length < 0 || (!document && length > 0)) return ZEPH_E_BAD_ARGUMENT;
    return guarded([&] { return eng().insertCard(readerIndex, copyText(document, length)); });
}
ZEPH_EXPORT int32_t EIDSIM_RemoveCard(uint32_t readerIndex)
{
    return guarded([&] { return eng().removeCard(readerIndex); });
}
ZEPH_EXPORT int32_t EIDSIM_FireEvent(uint32_t eventID, uint32_t readerID, const char* data, int32_t length)
{
    if (length < 0 || (!data && length > 0)) return ZEPH_E_BAD_ARGUMENT;
    return guarded([&] { return eng().fireEvent(eventID, readerID, copyText(data, length)); });
}
ZEPH_EXPORT int32_t EIDSIM_WaitIdle(int32_t milliseconds)
{
    return guarded([&] { return eng().waitIdle(milliseconds); });
}
ZEPH_EXPORT int32_t EIDSIM_FailFunction(const char* name, int32_t code)
{
    if (!name) return ZEPH_E_BAD_ARGUMENT;
    return guarded([&] { return eng().failFunction(name, code); });
}
ZEPH_EXPORT int32_t EIDSIM_ClearFailures(void)
{
    return guarded([] { return eng().clearFailures(); });
}
ZEPH_EXPORT int32_t EIDSIM_CallLog(char* buffer, int32_t* length)
{
    return guarded([&] { return eng().callLog(buffer, length); });
}
ZEPH_EXPORT int32_t EIDSIM_ClearCallLog(void)
{
    return guarded([] { return eng().clearCallLog(); });
}
ZEPH_EXPORT int32_t EIDSIM_SetStopTimeout(int32_t milliseconds)
{
    return guarded([&] { return eng().setStopTimeout(milliseconds); });
}
ZEPH_EXPORT int32_t EIDSIM_RunCommand(const char* line)
{
    if (!line) return ZEPH_E_BAD_ARGUMENT;
    return guarded([&] { return eng().runCommand(line, nullptr); });
}
