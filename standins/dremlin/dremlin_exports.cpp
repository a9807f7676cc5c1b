// The exported functions: thin C wrappers that keep every exception inside
// the library (the export guard, which says in the console sink what it
// caught). The control exports both stand-ins have are defined by
// STANDIN_CONTROL_EXPORTS.
#include <string>

#include "platform/export_guard.h"
#include "standins/common/sim_exports.h"
#include "standins/dremlin/dremlin_engine.h"
#include "standins/dremlin/dremlin_sim.h"

namespace {

using standin::kInternal;
using standin::dremlin::Engine;

// Every export reaches the one engine through this; Engine::instance builds it on first use.
Engine& eng()
{
    return Engine::instance();
}

// Copies exactly length bytes, so the data need not be zero-terminated and may hold zero bytes; a
// null pointer or a length of 0 or less gives an empty string.
std::string copyText(const char* data, int32_t length)
{
    if (!data || length <= 0) return {};
    return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace

STANDIN_EXPORT int32_t ZEPH_STDCALL ZEPH_Init(TZEPH_EventCallBack callBack, void* userData)
{
    // The second argument of guardExport is the status answered when the call throws; for most
    // exports it is kInternal.
    return plat::guardExport("ZEPH_Init", kInternal, [&] { return eng().init(callBack, userData); });
}
STANDIN_EXPORT int32_t ZEPH_STDCALL ZEPH_Done(void)
{
    return plat::guardExport("ZEPH_Done", kInternal, [] { return eng().done(); });
}
STANDIN_EXPORT int32_t ZEPH_STDCALL ZEPH_ISLoaded(void)
{
    // A failure here must read as "not usable".
    return plat::guardExport("ZEPH_ISLoaded", 0, [] { return eng().isLoaded(); });
}
STANDIN_EXPORT int32_t ZEPH_STDCALL ZEPH_RegisterEventCallBack(TZEPH_EventCallBack callBack, void* userData)
{
    return plat::guardExport("ZEPH_RegisterEventCallBack", kInternal,
                             [&] { return eng().registerCallBack(callBack, userData); });
}
STANDIN_EXPORT int32_t ZEPH_STDCALL ZEPH_NumReadersAvail(void)
{
    // Answers 0 when the call throws, so a failure reads as no readers instead of kInternal, which
    // would read as a count of readers.
    return plat::guardExport("ZEPH_NumReadersAvail", 0, [] { return eng().numReaders(); });
}
STANDIN_EXPORT int32_t ZEPH_STDCALL ZEPH_GetReaderInfo(int32_t readerIndex, uint32_t* flags,
                                                       char* description, int32_t descriptionSize,
                                                       char* manufacturer, int32_t manufacturerSize,
                                                       TBrelmEIDVersion* hardwareVersion,
                                                       TBrelmEIDVersion* firmwareVersion)
{
    return plat::guardExport("ZEPH_GetReaderInfo", kInternal, [&] {
        // The pointers go to the engine as given; any checks on them happen in the engine.
        return eng().readerInfo(readerIndex, flags, description, descriptionSize, manufacturer,
                                manufacturerSize, hardwareVersion, firmwareVersion);
    });
}
STANDIN_EXPORT int32_t ZEPH_STDCALL ZEPH_SetReadOptions(int32_t readID, int32_t readAddress,
                                                        int32_t readPhoto, int32_t readCardData,
                                                        int32_t readMCert, int32_t readSignData,
                                                        int32_t readSignAddress, int32_t readCertificates)
{
    return plat::guardExport("ZEPH_SetReadOptions", kInternal, [&] {
        // The eight flags are packed in parameter order, so index 0 is readID and index 7 is
        // readCertificates; the engine's options_ has the same eight places.
        return eng().setReadOptions({readID, readAddress, readPhoto, readCardData, readMCert, readSignData,
                                     readSignAddress, readCertificates});
    });
}
STANDIN_EXPORT int32_t ZEPH_STDCALL ZEPH_GetVersion(char* buffer, int32_t* length)
{
    return plat::guardExport("ZEPH_GetVersion", kInternal, [&] { return eng().version(buffer, length); });
}

// ---- control ----

STANDIN_CONTROL_EXPORTS(EIDSIM, eng())

STANDIN_EXPORT int32_t EIDSIM_ClearReaders(void)
{
    return plat::guardExport("EIDSIM_ClearReaders", kInternal, [] { return eng().clearReaders(); });
}
STANDIN_EXPORT int32_t EIDSIM_AddReader(const char* description, const char* manufacturer, uint32_t flags)
{
    return plat::guardExport("EIDSIM_AddReader", kInternal, [&] {
        // A null text becomes an empty one, since a string_view may not be built from a null
        // pointer.
        return eng().addReader(description ? description : "", manufacturer ? manufacturer : "", flags);
    });
}
STANDIN_EXPORT int32_t EIDSIM_SetVersion(const char* version)
{
    // This check runs before the guard, so its answer comes straight back without going through
    // guardExport.
    if (!version) return ZEPH_E_BAD_ARGUMENT;
    return plat::guardExport("EIDSIM_SetVersion", kInternal, [&] { return eng().setVersion(version); });
}
STANDIN_EXPORT int32_t EIDSIM_InsertCard(uint32_t readerIndex, const char* document, int32_t length)
{
    // A null document with length 0 is accepted and inserts an empty document; a null one with a
    // positive length, or any negative length, is refused. For example, (nullptr, 0) inserts an
    // empty document and (nullptr, 5) answers ZEPH_E_BAD_ARGUMENT.
    if (length < 0 || (!document && length > 0)) return ZEPH_E_BAD_ARGUMENT;
    return plat::guardExport("EIDSIM_InsertCard", kInternal,
                             [&] { return eng().insertCard(readerIndex, copyText(document, length)); });
}
STANDIN_EXPORT int32_t EIDSIM_RemoveCard(uint32_t readerIndex)
{
    return plat::guardExport("EIDSIM_RemoveCard", kInternal, [&] { return eng().removeCard(readerIndex); });
}
STANDIN_EXPORT int32_t EIDSIM_FireEvent(uint32_t eventID, uint32_t readerID, const char* data, int32_t length)
{
    // The same rule as for EIDSIM_InsertCard applies: (nullptr, 0) fires the event with no data,
    // and a negative length is refused.
    if (length < 0 || (!data && length > 0)) return ZEPH_E_BAD_ARGUMENT;
    return plat::guardExport("EIDSIM_FireEvent", kInternal,
                             [&] { return eng().fireEvent(eventID, readerID, copyText(data, length)); });
}
