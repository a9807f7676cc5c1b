// The exported functions: thin C wrappers that keep every exception inside
// the library.
#include <cstring>
#include <string>
#include <vector>

#include "standins/quorvix/quorvix_engine.h"
#include "standins/quorvix/quorvix_sim.h"

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

template <class F>
int32_t guarded(F&& f) noexcept
{
    try {
        return f();
    } catch (...) {
        return QV_E_INTERNAL;
    }
}

quorvix::Engine& eng()
{
    return quorvix::Engine::instance();
}

template <class Fn>
standin::CallbackGate::AnyFn anyFn(Fn fn)
{
    return reinterpret_cast<standin::CallbackGate::AnyFn>(fn);
}

std::vector<uint8_t> copyBytes(const uint8_t* data, int32_t length)
{
    if (!data || length <= 0) return {};
    return std::vector<uint8_t>(data, data + length);
}

}  // namespace

QV_EXPORT int32_t QV_STDCALL QV_Init(void)
{
    return guarded([] { return eng().init(); });
}
QV_EXPORT int32_t QV_STDCALL QV_Done(void)
{
    return guarded([] { return eng().done(); });
}
QV_EXPORT int32_t QV_STDCALL QV_Version(char* buffer, int32_t* length)
{
    return guarded([&] { return eng().version(buffer, length, false); });
}
QV_EXPORT int32_t QV_STDCALL QV_VersionExtras(char* buffer, int32_t* length)
{
    return guarded([&] { return eng().version(buffer, length, true); });
}
QV_EXPORT int32_t QV_STDCALL QV_ScanForScannerDevices(int32_t* count)
{
    return guarded([&] { return eng().scanForDevices(count); });
}
QV_EXPORT int32_t QV_STDCALL QV_EnumScanners(TQvEnumCallBack callBack, void* userData)
{
    return guarded([&] { return eng().enumScanners(callBack, userData); });
}
QV_EXPORT int32_t QV_STDCALL QV_DrawScannerIcon(int32_t unitIndex, TQvCanvas* canvas, int32_t left,
                                                int32_t top, int32_t right, int32_t bottom)
{
    return guarded([&] { return eng().drawIcon(unitIndex, canvas, left, top, right, bottom); });
}
QV_EXPORT int32_t QV_STDCALL QV_SetErrorCallBack(TQvErrorCallBack callBack, void* userData)
{
    return guarded([&] { return eng().setCallBack(quorvix::Engine::kErrorSlot, anyFn(callBack), userData); });
}
QV_EXPORT int32_t QV_STDCALL QV_SetDataCallBack(TQvDataCallBack callBack, void* userData)
{
    return guarded([&] { return eng().setCallBack(quorvix::Engine::kDataSlot, anyFn(callBack), userData); });
}
QV_EXPORT int32_t QV_STDCALL QV_SetEventCallBack(TQvEventCallBack callBack, void* userData)
{
    return guarded([&] { return eng().setCallBack(quorvix::Engine::kEventSlot, anyFn(callBack), userData); });
}
QV_EXPORT int32_t QV_STDCALL QV_Connect(int32_t unitIndex)
{
    return guarded([&] { return eng().connect(unitIndex); });
}
QV_EXPORT int32_t QV_STDCALL QV_Disconnect(void)
{
    return guarded([] { return eng().disconnect(); });
}
QV_EXPORT int32_t QV_STDCALL QV_IsConnected(void)
{
    return guarded([] { return eng().isConnected(); });
}
QV_EXPORT int32_t QV_STDCALL QV_GetBarcodesEnabled(void)
{
    return guarded([] { return eng().getEnabled(true); });
}
QV_EXPORT int32_t QV_STDCALL QV_GetImagesEnabled(void)
{
    return guarded([] { return eng().getEnabled(false); });
}
QV_EXPORT int32_t QV_STDCALL QV_SetBarcodesEnabled(int32_t enabled)
{
    return guarded([&] { return eng().setEnabled(true, enabled); });
}
QV_EXPORT int32_t QV_STDCALL QV_SetImagesEnabled(int32_t enabled)
{
    return guarded([&] { return eng().setEnabled(false, enabled); });
}
QV_EXPORT int32_t QV_STDCALL QV_GetPrefferedNFCDevicesCount(int32_t* count)
{
    return guarded([&] { return eng().preferredCount(count); });
}
QV_EXPORT int32_t QV_STDCALL QV_GetPrefferedNFCDeviceInfo(int32_t index, TQvNFCDeviceInfo* info)
{
    return guarded([&] { return eng().preferredInfo(index, info); });
}
QV_EXPORT int32_t QV_STDCALL QV_ConnectedSerial(char* buffer, int32_t* length)
{
    return guarded([&] { return eng().connectedSerial(buffer, length); });
}
QV_EXPORT int32_t QV_STDCALL QV_GetConnectedDeviceInfo(TScannerDeviceInfo* info)
{
    return guarded([&] { return eng().connectedInfo(info); });
}

// ---- control ----

QV_EXPORT int32_t QVSIM_Reset(void)
{
    return guarded([] { return eng().reset(); });
}
QV_EXPORT int32_t QVSIM_IsInitialised(void)
{
    return guarded([] { return eng().isInitialised(); });
}
QV_EXPORT int32_t QVSIM_AddUnit(const TScannerDeviceInfo* info)
{
    if (!info) return -1;
    return guarded([&] { return eng().addUnit(*info); });
}
QV_EXPORT int32_t QVSIM_RemoveUnit(int32_t unitIndex)
{
    return guarded([&] { return eng().removeUnit(unitIndex); });
}
QV_EXPORT int32_t QVSIM_AddPreferredNFC(int32_t unitIndex, const char* name, int32_t answer)
{
    if (!name) return QV_E_BAD_ARGUMENT;
    return guarded([&] { return eng().addPreferred(unitIndex, name, answer); });
}
QV_EXPORT int32_t QVSIM_SetSerial(int32_t unitIndex, const char* serial)
{
    if (!serial) return QV_E_BAD_ARGUMENT;
    return guarded([&] { return eng().setSerial(unitIndex, serial); });
}
QV_EXPORT int32_t QVSIM_SetVersion(const char* version, const char* extras)
{
    return guarded([&] { return eng().setVersion(version, extras); });
}
QV_EXPORT int32_t QVSIM_LayDocument(int32_t dataType, const uint8_t* mrz, int32_t length)
{
    if (length < 0 || (!mrz && length > 0)) return QV_E_BAD_ARGUMENT;
    return guarded([&] { return eng().layDocument(dataType, copyBytes(mrz, length)); });
}
QV_EXPORT int32_t QVSIM_FireEvent(int32_t code)
{
    return guarded([&] { return eng().fireEvent(code); });
}
QV_EXPORT int32_t QVSIM_FireData(int32_t dataType, const uint8_t* data, int32_t length, int32_t p1,
                                 int32_t p2, int32_t p3, uintptr_t p4)
{
    if (length < 0 || (!data && length > 0)) return QV_E_BAD_ARGUMENT;
    return guarded([&] { return eng().fireData(dataType, copyBytes(data, length), p1, p2, p3, p4); });
}
QV_EXPORT int32_t QVSIM_FireError(int32_t code)
{
    return guarded([&] { return eng().fireError(code); });
}
QV_EXPORT int32_t QVSIM_WaitIdle(int32_t milliseconds)
{
    return guarded([&] { return eng().waitIdle(milliseconds); });
}
QV_EXPORT int32_t QVSIM_FailFunction(const char* name, int32_t code)
{
    if (!name) return QV_E_BAD_ARGUMENT;
    return guarded([&] { return eng().failFunction(name, code); });
}
QV_EXPORT int32_t QVSIM_ClearFailures(void)
{
    return guarded([] { return eng().clearFailures(); });
}
QV_EXPORT int32_t QVSIM_CallLog(char* buffer, int32_t* length)
{
    return guarded([&] { return eng().callLog(buffer, length); });
}
QV_EXPORT int32_t QVSIM_ClearCallLog(void)
{
    return guarded([] { return eng().clearCallLog(); });
}
QV_EXPORT int32_t QVSIM_SetStopTimeout(int32_t milliseconds)
{
    return guarded([&] { return eng().setStopTimeout(milliseconds); });
}
QV_EXPORT int32_t QVSIM_RunCommand(const char* line)
{
    if (!line) return QV_E_BAD_ARGUMENT;
    return guarded([&] { return eng().runCommand(line, nullptr); });
}
