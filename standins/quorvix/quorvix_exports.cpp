// The exported functions: thin C wrappers that keep every exception inside
// the library (the export guard, which says in the console sink what it
// caught). The control exports both stand-ins have are defined by
// STANDIN_CONTROL_EXPORTS.
#include <cstring>
#include <string>
#include <vector>

#include "platform/export_guard.h"
#include "standins/common/sim_exports.h"
#include "standins/quorvix/quorvix_engine.h"
#include "standins/quorvix/quorvix_sim.h"

namespace {

using standin::anyFn;
using standin::kInternal;
using standin::quorvix::Engine;

// Every export reaches the same Engine through this, so the QV_ and QVSIM_ functions act on one
// shared state.
Engine& eng()
{
    return Engine::instance();
}

// Turns a caller's pointer and length into a vector it owns. A null pointer or a length of zero or
// less gives an empty vector, so callers that must reject those cases check them before calling.
// For example, (p, 3) copies p[0..2].
std::vector<uint8_t> copyBytes(const uint8_t* data, int32_t length)
{
    if (!data || length <= 0) return {};
    return std::vector<uint8_t>(data, data + length);
}

}  // namespace

// Each export runs its engine call inside guardExport under its own name. The name labels what the
// guard reports, and an exception comes back as kInternal instead of crossing the C boundary.
STANDIN_EXPORT int32_t QV_STDCALL QV_Init(void)
{
    return plat::guardExport("QV_Init", kInternal, [] { return eng().init(); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_Done(void)
{
    return plat::guardExport("QV_Done", kInternal, [] { return eng().done(); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_Version(char* buffer, int32_t* length)
{
    // QV_Version and QV_VersionExtras share one engine method, and the bool picks the extras text.
    return plat::guardExport("QV_Version", kInternal, [&] { return eng().version(buffer, length, false); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_VersionExtras(char* buffer, int32_t* length)
{
    return plat::guardExport("QV_VersionExtras", kInternal,
                             [&] { return eng().version(buffer, length, true); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_ScanForScannerDevices(int32_t* count)
{
    return plat::guardExport("QV_ScanForScannerDevices", kInternal,
                             [&] { return eng().scanForDevices(count); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_EnumScanners(TQvEnumCallBack callBack, void* userData)
{
    return plat::guardExport("QV_EnumScanners", kInternal,
                             [&] { return eng().enumScanners(callBack, userData); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_DrawScannerIcon(int32_t unitIndex, TQvCanvas* canvas, int32_t left,
                                                     int32_t top, int32_t right, int32_t bottom)
{
    return plat::guardExport("QV_DrawScannerIcon", kInternal,
                             [&] { return eng().drawIcon(unitIndex, canvas, left, top, right, bottom); });
}
// The three callback setters differ only in the slot. anyFn erases the typed function pointer so
// one setCallBack serves all three, and afterwards only the slot tells them apart.
STANDIN_EXPORT int32_t QV_STDCALL QV_SetErrorCallBack(TQvErrorCallBack callBack, void* userData)
{
    return plat::guardExport("QV_SetErrorCallBack", kInternal, [&] {
        return eng().setCallBack(Engine::kErrorSlot, anyFn(callBack), userData);
    });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_SetDataCallBack(TQvDataCallBack callBack, void* userData)
{
    return plat::guardExport("QV_SetDataCallBack", kInternal,
                             [&] { return eng().setCallBack(Engine::kDataSlot, anyFn(callBack), userData); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_SetEventCallBack(TQvEventCallBack callBack, void* userData)
{
    return plat::guardExport("QV_SetEventCallBack", kInternal, [&] {
        return eng().setCallBack(Engine::kEventSlot, anyFn(callBack), userData);
    });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_Connect(int32_t unitIndex)
{
    return plat::guardExport("QV_Connect", kInternal, [&] { return eng().connect(unitIndex); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_Disconnect(void)
{
    return plat::guardExport("QV_Disconnect", kInternal, [] { return eng().disconnect(); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_IsConnected(void)
{
    return plat::guardExport("QV_IsConnected", kInternal, [] { return eng().isConnected(); });
}
// The barcode exports pass true to getEnabled and setEnabled, and the image exports pass false.
// Swapping the two would cross the flags.
STANDIN_EXPORT int32_t QV_STDCALL QV_GetBarcodesEnabled(void)
{
    return plat::guardExport("QV_GetBarcodesEnabled", kInternal, [] { return eng().getEnabled(true); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_GetImagesEnabled(void)
{
    return plat::guardExport("QV_GetImagesEnabled", kInternal, [] { return eng().getEnabled(false); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_SetBarcodesEnabled(int32_t enabled)
{
    return plat::guardExport("QV_SetBarcodesEnabled", kInternal,
                             [&] { return eng().setEnabled(true, enabled); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_SetImagesEnabled(int32_t enabled)
{
    return plat::guardExport("QV_SetImagesEnabled", kInternal,
                             [&] { return eng().setEnabled(false, enabled); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_GetPrefferedNFCDevicesCount(int32_t* count)
{
    return plat::guardExport("QV_GetPrefferedNFCDevicesCount", kInternal,
                             [&] { return eng().preferredCount(count); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_GetPrefferedNFCDeviceInfo(int32_t index, TQvNFCDeviceInfo* info)
{
    return plat::guardExport("QV_GetPrefferedNFCDeviceInfo", kInternal,
                             [&] { return eng().preferredInfo(index, info); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_ConnectedSerial(char* buffer, int32_t* length)
{
    return plat::guardExport("QV_ConnectedSerial", kInternal,
                             [&] { return eng().connectedSerial(buffer, length); });
}
STANDIN_EXPORT int32_t QV_STDCALL QV_GetConnectedDeviceInfo(TScannerDeviceInfo* info)
{
    return plat::guardExport("QV_GetConnectedDeviceInfo", kInternal,
                             [&] { return eng().connectedInfo(info); });
}

// ---- control ----

STANDIN_CONTROL_EXPORTS(QVSIM, eng())

STANDIN_EXPORT int32_t QVSIM_AddUnit(const TScannerDeviceInfo* info)
{
    // A null record is refused before the guard with -1 rather than a QV_E_ status, because
    // addUnit takes the record by reference and cannot be given null.
    if (!info) return -1;
    return plat::guardExport("QVSIM_AddUnit", kInternal, [&] { return eng().addUnit(*info); });
}
STANDIN_EXPORT int32_t QVSIM_RemoveUnit(int32_t unitIndex)
{
    return plat::guardExport("QVSIM_RemoveUnit", kInternal, [&] { return eng().removeUnit(unitIndex); });
}
STANDIN_EXPORT int32_t QVSIM_AddPreferredNFC(int32_t unitIndex, const char* name, int32_t answer)
{
    // A null text is refused here because building a std::string_view from a null char pointer is
    // undefined. Since the check sits outside the guard, the answer is QV_E_BAD_ARGUMENT, not
    // kInternal.
    if (!name) return QV_E_BAD_ARGUMENT;
    return plat::guardExport("QVSIM_AddPreferredNFC", kInternal,
                             [&] { return eng().addPreferred(unitIndex, name, answer); });
}
STANDIN_EXPORT int32_t QVSIM_SetSerial(int32_t unitIndex, const char* serial)
{
    if (!serial) return QV_E_BAD_ARGUMENT;
    return plat::guardExport("QVSIM_SetSerial", kInternal,
                             [&] { return eng().setSerial(unitIndex, serial); });
}
STANDIN_EXPORT int32_t QVSIM_SetVersion(const char* version, const char* extras)
{
    // Both pointers go to setVersion as they are, nulls included, because it takes const char*
    // rather than views.
    return plat::guardExport("QVSIM_SetVersion", kInternal,
                             [&] { return eng().setVersion(version, extras); });
}
STANDIN_EXPORT int32_t QVSIM_LayDocument(int32_t dataType, const uint8_t* mrz, int32_t length)
{
    // A negative length is refused, and so is a null pointer with a positive length. A null
    // pointer with length 0 passes, and copyBytes turns it into an empty vector. For example,
    // (nullptr, 0) is accepted and (nullptr, 4) answers QV_E_BAD_ARGUMENT.
    if (length < 0 || (!mrz && length > 0)) return QV_E_BAD_ARGUMENT;
    return plat::guardExport("QVSIM_LayDocument", kInternal,
                             [&] { return eng().layDocument(dataType, copyBytes(mrz, length)); });
}
STANDIN_EXPORT int32_t QVSIM_FireEvent(int32_t code)
{
    return plat::guardExport("QVSIM_FireEvent", kInternal, [&] { return eng().fireEvent(code); });
}
STANDIN_EXPORT int32_t QVSIM_FireData(int32_t dataType, const uint8_t* data, int32_t length, int32_t p1,
                                      int32_t p2, int32_t p3, uintptr_t p4)
{
    // This uses the same length and pointer rule as QVSIM_LayDocument, and p1 to p4 are passed
    // through unchanged.
    if (length < 0 || (!data && length > 0)) return QV_E_BAD_ARGUMENT;
    return plat::guardExport("QVSIM_FireData", kInternal, [&] {
        return eng().fireData(dataType, copyBytes(data, length), p1, p2, p3, p4);
    });
}
STANDIN_EXPORT int32_t QVSIM_FireError(int32_t code)
{
    // QVSIM_FireError, like QVSIM_FireEvent, takes only a code, so there is nothing to check
    // before the guard.
    return plat::guardExport("QVSIM_FireError", kInternal, [&] { return eng().fireError(code); });
}
