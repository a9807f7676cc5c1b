// The simulated scanner driver: its units and the connection, on top of
// what both stand-ins share (callbacks and their thread, command feed, call
// log, injected failures).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standins/common/sim_control.h"
#include "standins/quorvix/quorvix_api.h"

namespace standin::quorvix {

// Holds the simulated scanner library's state in one process-wide object that instance() returns,
// on top of the shared SimControl machinery. The QV_ exports call the first group of methods and
// the QVSIM_ control exports call the second. Both groups read and change the same unit list,
// connected index, enabled flags and version texts, which are kept under the state lock.
// connected_ is an index into units_ or -1 for no connection, and onDoneLocked sets it back to -1
// when done runs.
class Engine : public SimControl {
public:
    static Engine& instance();
    ~Engine() override;

    // The library's functions (QV_Done is SimControl::done).
    int32_t init();
    int32_t version(char* buffer, int32_t* length, bool extras);
    int32_t scanForDevices(int32_t* count);
    int32_t enumScanners(TQvEnumCallBack callBack, void* userData);
    int32_t drawIcon(int32_t unit, TQvCanvas* canvas, int32_t left, int32_t top, int32_t right,
                     int32_t bottom);
    int32_t setCallBack(int slot, CallbackGate::AnyFn fn, void* userData);
    int32_t connect(int32_t unit);
    int32_t disconnect();
    int32_t isConnected();
    int32_t getEnabled(bool barcodes);
    int32_t setEnabled(bool barcodes, int32_t enabled);
    int32_t preferredCount(int32_t* count);
    int32_t preferredInfo(int32_t index, TQvNFCDeviceInfo* info);
    int32_t connectedSerial(char* buffer, int32_t* length);
    int32_t connectedInfo(TScannerDeviceInfo* info);

    // Control of the units and deliveries.
    int32_t addUnit(const TScannerDeviceInfo& info);
    int32_t removeUnit(int32_t unit);
    int32_t addPreferred(int32_t unit, std::string_view name, int32_t answer);
    int32_t setSerial(int32_t unit, std::string_view serial);
    int32_t setVersion(const char* version, const char* extras);
    int32_t layDocument(int32_t dataType, std::vector<uint8_t> mrz);
    int32_t fireEvent(int32_t code);
    int32_t fireData(int32_t dataType, std::vector<uint8_t> data, int32_t p1, int32_t p2, int32_t p3,
                     uintptr_t p4);
    int32_t fireError(int32_t code);
    int32_t runCommand(std::string_view line, CommandFeed* feed) override;

    // These are the slot numbers the three QV_Set…CallBack exports pass to setCallBack: data is 0,
    // event is 1 and error is 2.
    enum Slot { kDataSlot = 0, kEventSlot = 1, kErrorSlot = 2 };

private:
    struct Unit {
        TScannerDeviceInfo info{};
        std::vector<std::pair<std::string, int32_t>> preferred;  // name, answer
        std::string serial;
    };

    Engine();
    void resetDevicesLocked() override;
    void onDoneLocked() override { connected_ = -1; }
    Unit defaultUnit(int number) const;
    int32_t connectedStatusLocked() const;

    // Under the state lock.
    std::vector<Unit> units_;
    // -1 means no unit is connected, and onDoneLocked sets it back to this.
    int32_t connected_ = -1;
    bool images_ = true;
    // getEnabled and setEnabled use these two flags: their bool picks barcodes_ when true and
    // images_ when false. Images start enabled and barcodes start disabled.
    bool barcodes_ = false;
    std::string version_;
    std::string extras_;
};

}  // namespace standin::quorvix
