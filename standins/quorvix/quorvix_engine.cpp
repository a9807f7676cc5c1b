/*
 * Simulates the scanner driver: a list of units, one of which may be connected, with image and
 * barcode switches, version texts, per-unit serials and preferred NFC names, all kept under the
 * state_ lock. The QV_ calls run their checks inside callFrame, which is also given the function's
 * name and a text of its arguments. Control calls from tests and the command language take the
 * lock themselves. Events, errors and data are posted with postLocked as closures that carry a
 * copy of gate_ and the unit connected at posting time, and reach the host through the gate's
 * callback slots. Until QV_Init succeeds, most calls answer QV_E_NOT_INITIALISED or 0.
 */
#include "standins/quorvix/quorvix_engine.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "standins/common/sim_text.h"

namespace standin::quorvix {

static_assert(QV_OK == kOk && QV_E_NOT_INITIALISED == kNotInitialised && QV_E_BAD_ARGUMENT == kBadArgument &&
              QV_E_INTERNAL == kInternal);

namespace {

// These are the texts QV_Version and QV_VersionExtras answer until setVersion changes them;
// resetDevicesLocked puts them back.
constexpr const char* kDefaultVersion = "1.0.0.0 (simulator)";
constexpr const char* kDefaultExtras = "Quorvix scanner driver simulator\r\nNo hardware is used";

// All 21 exported QV_ names, in the order of quorvix_api.h, handed to SimControl in kNames.
constexpr std::array<const char*, 21> kFunctions = {"QV_Init",
                                                    "QV_Done",
                                                    "QV_Version",
                                                    "QV_VersionExtras",
                                                    "QV_ScanForScannerDevices",
                                                    "QV_EnumScanners",
                                                    "QV_DrawScannerIcon",
                                                    "QV_SetErrorCallBack",
                                                    "QV_SetDataCallBack",
                                                    "QV_SetEventCallBack",
                                                    "QV_Connect",
                                                    "QV_Disconnect",
                                                    "QV_IsConnected",
                                                    "QV_GetBarcodesEnabled",
                                                    "QV_GetImagesEnabled",
                                                    "QV_SetBarcodesEnabled",
                                                    "QV_SetImagesEnabled",
                                                    "QV_GetPrefferedNFCDevicesCount",
                                                    "QV_GetPrefferedNFCDeviceInfo",
                                                    "QV_ConnectedSerial",
                                                    "QV_GetConnectedDeviceInfo"};

// The words of the command language that set the scanner up.
constexpr std::string_view kSetupCommands[] = {"units", "unit", "nfc", "serial", "version", "version-extras"};

constexpr SimControl::Names kNames{
    "quorvix", "QV_Done", kFunctions, kSetupCommands, "QUORVIX_SIM_COMMANDS", "QUORVIX_SIM_LOG", 3};

}  // namespace

// A function-local static: it is built on first use, only once even when first calls come in at
// the same time, and destroyed at program exit, which runs shutDown.
Engine& Engine::instance()
{
    static Engine engine;
    return engine;
}

Engine::Engine() : SimControl(kNames)
{
    // Starts from the same device state that a reset leaves.
    resetDevicesLocked();
}

Engine::~Engine()
{
    shutDown();
}

// The device defaults are no units, none connected, images on, barcodes off and the default texts;
// initialised_ is not touched here.
void Engine::resetDevicesLocked()
{
    units_.clear();
    connected_ = -1;
    images_ = true;
    barcodes_ = false;
    version_ = kDefaultVersion;
    extras_ = kDefaultExtras;
}

// ---- the library's functions ----

int32_t Engine::init()
{
    // life_ is held through the whole start, including startFeed, while state_ is held only around
    // the checks and startLocked. A forced failure is answered even when the library is already
    // started; otherwise a second QV_Init succeeds without starting again.
    std::lock_guard<std::mutex> life(life_);
    {
        std::lock_guard<std::mutex> lock(state_);
        if (auto f = forcedLocked("QV_Init")) {
            logCall("QV_Init", "", *f);
            return *f;
        }
        if (initialised_) {
            logCall("QV_Init", "", QV_OK);
            return QV_OK;
        }
        startLocked();
    }
    // Setup lines already in the command file (units, names) take effect
    // before QV_Init returns, so the host's first enumeration sees them.
    startFeed();
    logCall("QV_Init", "", QV_OK);
    return QV_OK;
}

int32_t Engine::version(char* buffer, int32_t* length, bool extras)
{
    return callFrame(extras ? "QV_VersionExtras" : "QV_Version",
                     ptrArg(buffer) + "," + (length ? numArg(*length) : "null"), [&]() -> int32_t {
                         // This works before QV_Init as well; a false answer from copyTwoCall
                         // becomes QV_E_BAD_ARGUMENT.
                         return copyTwoCall(extras ? extras_ : version_, buffer, length) ? QV_OK
                                                                                         : QV_E_BAD_ARGUMENT;
                     });
}

int32_t Engine::scanForDevices(int32_t* count)
{
    return callFrame("QV_ScanForScannerDevices", ptrArg(count), [&]() -> int32_t {
        if (!count) return QV_E_BAD_ARGUMENT;
        // When not initialised, 0 is still stored in *count, so a caller that ignores the status
        // sees no units.
        if (!initialised_) {
            *count = 0;
            return QV_E_NOT_INITIALISED;
        }
        *count = static_cast<int32_t>(units_.size());
        return QV_OK;
    });
}

int32_t Engine::enumScanners(TQvEnumCallBack callBack, void* userData)
{
    std::vector<TScannerDeviceInfo> snapshot;
    const int32_t r =
        callFrame("QV_EnumScanners", fnArg(callBack) + "," + ptrArg(userData), [&]() -> int32_t {
            // The snapshot is filled only when the checks pass, so on any failure the loop below
            // calls nothing and r is the failure status.
            if (!initialised_) return QV_E_NOT_INITIALISED;
            if (!callBack) return QV_E_BAD_ARGUMENT;
            for (const auto& u : units_) snapshot.push_back(u.info);
            return QV_OK;
        });
    // Called without the lock: the host may call back into the library.
    const auto count = static_cast<int32_t>(snapshot.size());
    for (int32_t i = 0; i < count; ++i) {
        // Each callback gets its own copy with idx set to its position, and count is the same on
        // every call; with 3 units the calls are (0,3), (1,3) and (2,3).
        TScannerDeviceInfo copy = snapshot[static_cast<std::size_t>(i)];
        copy.idx = i;
        callBack(i, count, &copy, userData);
    }
    return r;
}

int32_t Engine::drawIcon(int32_t unit, TQvCanvas* canvas, int32_t left, int32_t top, int32_t right,
                         int32_t bottom)
{
    const std::string args = numArg(unit) + "," + ptrArg(canvas) + "," + numArg(left) + "," + numArg(top) +
                             "," + numArg(right) + "," + numArg(bottom);
    return callFrame("QV_DrawScannerIcon", args, [&]() -> int32_t {
        if (!initialised_) return QV_E_NOT_INITIALISED;
        if (unit < 0 || unit >= static_cast<int32_t>(units_.size())) return QV_E_NO_SUCH_UNIT;
        // The stride is compared in 64 bits so that width*4 cannot overflow; a width of 100 needs
        // a stride of at least 400 bytes.
        if (!canvas || !canvas->pixels || canvas->width < 0 || canvas->height < 0 ||
            canvas->stride < static_cast<int64_t>(canvas->width) * 4)
            return QV_E_BAD_ARGUMENT;
        // A plain icon: a frame and a fill in the unit's own colour.
        static constexpr uint32_t kColours[] = {0xFF2E7D32, 0xFF1565C0, 0xFFC62828, 0xFF6A1B9A, 0xFFEF6C00};
        // Units cycle through five fills: unit 7 takes kColours[7 % 5], the third entry.
        const uint32_t fill = kColours[static_cast<std::size_t>(unit) % std::size(kColours)];
        const uint32_t frame = 0xFF202020;
        // The rectangle is clipped to the canvas, and right and bottom are exclusive: left -2 and
        // right 10 on a width of 8 draw columns 0 to 7.
        const int32_t x0 = std::max(left, 0), y0 = std::max(top, 0);
        const int32_t x1 = std::min(right, canvas->width), y1 = std::min(bottom, canvas->height);
        for (int32_t y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(canvas->pixels) +
                                                    static_cast<std::ptrdiff_t>(y) * canvas->stride);
            for (int32_t x = x0; x < x1; ++x) {
                // Edges are taken from the unclipped rectangle, so a side that lies outside the
                // canvas is not drawn; in the example above, neither the left nor the right frame
                // column appears.
                const bool edge = x == left || y == top || x == right - 1 || y == bottom - 1;
                row[x] = edge ? frame : fill;
            }
        }
        return QV_OK;
    });
}

int32_t Engine::setCallBack(int slot, CallbackGate::AnyFn fn, void* userData)
{
    static constexpr const char* kSetters[] = {"QV_SetDataCallBack", "QV_SetEventCallBack",
                                               "QV_SetErrorCallBack"};
    // slot picks both the logged name and the callback slot: 0 is data, 1 is event, 2 is error.
    return setCallback(kSetters[slot], static_cast<std::size_t>(slot), fn, userData);
}

int32_t Engine::connect(int32_t unit)
{
    return callFrame("QV_Connect", numArg(unit), [&]() -> int32_t {
        if (!initialised_) return QV_E_NOT_INITIALISED;
        // Connected is checked before the unit number, so any QV_Connect while a unit is connected
        // answers QV_E_ALREADY_CONNECTED, even for a bad index.
        if (connected_ >= 0) return QV_E_ALREADY_CONNECTED;
        if (unit < 0 || unit >= static_cast<int32_t>(units_.size())) return QV_E_NO_SUCH_UNIT;
        if (units_[static_cast<std::size_t>(unit)].info.inUse) return QV_E_UNIT_IN_USE;
        connected_ = unit;
        return QV_OK;
    });
}

int32_t Engine::disconnect()
{
    return callFrame("QV_Disconnect", "", [&]() -> int32_t {
        if (!initialised_) return QV_E_NOT_INITIALISED;
        if (connected_ < 0) return QV_E_NOT_CONNECTED;
        connected_ = -1;
        return QV_OK;
    });
}

int32_t Engine::isConnected()
{
    // Answers 0, not a status, when not initialised.
    return callFrame("QV_IsConnected", "",
                     [&]() -> int32_t { return initialised_ && connected_ >= 0 ? 1 : 0; });
}

int32_t Engine::getEnabled(bool barcodes)
{
    // Answers 1 or 0 rather than a status; after a reset, images read 1 and barcodes read 0, and
    // both read 0 before QV_Init.
    return callFrame(barcodes ? "QV_GetBarcodesEnabled" : "QV_GetImagesEnabled", "",
                     [&]() -> int32_t { return initialised_ && (barcodes ? barcodes_ : images_) ? 1 : 0; });
}

int32_t Engine::setEnabled(bool barcodes, int32_t enabled)
{
    return callFrame(barcodes ? "QV_SetBarcodesEnabled" : "QV_SetImagesEnabled", numArg(enabled),
                     [&]() -> int32_t {
                         if (!initialised_) return QV_E_NOT_INITIALISED;
                         (barcodes ? barcodes_ : images_) = enabled != 0;
                         return QV_OK;
                     });
}

// The connected unit, for the functions that need one: its status when
// there is none (state lock held).
int32_t Engine::connectedStatusLocked() const
{
    // QV_OK means connected_ is a valid index into units_, which removeUnit keeps true by clearing
    // or shifting it.
    if (!initialised_) return QV_E_NOT_INITIALISED;
    return connected_ < 0 ? QV_E_NOT_CONNECTED : QV_OK;
}

int32_t Engine::preferredCount(int32_t* count)
{
    return callFrame("QV_GetPrefferedNFCDevicesCount", ptrArg(count), [&]() -> int32_t {
        if (!count) return QV_E_BAD_ARGUMENT;
        if (const int32_t r = connectedStatusLocked(); r != QV_OK) return r;
        *count = static_cast<int32_t>(units_[static_cast<std::size_t>(connected_)].preferred.size());
        return QV_OK;
    });
}

int32_t Engine::preferredInfo(int32_t index, TQvNFCDeviceInfo* info)
{
    return callFrame("QV_GetPrefferedNFCDeviceInfo", numArg(index) + "," + ptrArg(info), [&]() -> int32_t {
        if (!info) return QV_E_BAD_ARGUMENT;
        if (const int32_t r = connectedStatusLocked(); r != QV_OK) return r;
        const auto& list = units_[static_cast<std::size_t>(connected_)].preferred;
        if (index < 0 || index >= static_cast<int32_t>(list.size())) return QV_E_BAD_ARGUMENT;
        const auto& [name, answer] = list[static_cast<std::size_t>(index)];
        // Each entry carries its own answer; an entry whose answer is not QV_OK is returned as
        // that status instead of filling info. The nfc command always adds QV_OK.
        if (answer != QV_OK) return answer;
        info->reserved = index;
        copyField(name, info->name, sizeof info->name);
        return QV_OK;
    });
}

int32_t Engine::connectedSerial(char* buffer, int32_t* length)
{
    return callFrame("QV_ConnectedSerial", ptrArg(buffer) + "," + (length ? numArg(*length) : "null"),
                     [&]() -> int32_t {
                         // Only length must be given; a null buffer asks just for the serial's
                         // length.
                         if (!length) return QV_E_BAD_ARGUMENT;
                         if (const int32_t r = connectedStatusLocked(); r != QV_OK) return r;
                         copyTwoCall(units_[static_cast<std::size_t>(connected_)].serial, buffer, length);
                         return QV_OK;
                     });
}

int32_t Engine::connectedInfo(TScannerDeviceInfo* info)
{
    return callFrame("QV_GetConnectedDeviceInfo", ptrArg(info), [&]() -> int32_t {
        if (!info) return QV_E_BAD_ARGUMENT;
        if (const int32_t r = connectedStatusLocked(); r != QV_OK) return r;
        *info = units_[static_cast<std::size_t>(connected_)].info;
        info->idx = connected_;
        return QV_OK;
    });
}

// ---- control ----

int32_t Engine::addUnit(const TScannerDeviceInfo& info)
{
    std::lock_guard<std::mutex> lock(state_);
    Unit u;
    u.info = info;
    // idx is the position in units_, whatever the given record said; the first unit gets idx 0 and
    // serial QVSIM-10001, the second gets QVSIM-10002.
    u.info.idx = static_cast<int32_t>(units_.size());
    u.serial = "QVSIM-" + std::to_string(10001 + units_.size());
    units_.push_back(std::move(u));
    return units_.back().info.idx;
}

int32_t Engine::removeUnit(int32_t unit)
{
    std::lock_guard<std::mutex> lock(state_);
    // -1 removes every unit and disconnects.
    if (unit == -1) {
        units_.clear();
        connected_ = -1;
        return QV_OK;
    }
    if (unit < 0 || unit >= static_cast<int32_t>(units_.size())) return QV_E_NO_SUCH_UNIT;
    units_.erase(units_.begin() + unit);
    // Later units move down one place and are renumbered, and the connection follows its unit:
    // with unit 3 connected, removing unit 1 leaves it connected as 2, while removing unit 3
    // disconnects.
    for (std::size_t i = 0; i < units_.size(); ++i) units_[i].info.idx = static_cast<int32_t>(i);
    if (connected_ == unit)
        connected_ = -1;
    else if (connected_ > unit)
        --connected_;
    return QV_OK;
}

int32_t Engine::addPreferred(int32_t unit, std::string_view name, int32_t answer)
{
    std::lock_guard<std::mutex> lock(state_);
    if (unit < 0 || unit >= static_cast<int32_t>(units_.size())) return QV_E_NO_SUCH_UNIT;
    // Names are appended in order, and the same name may be added twice.
    units_[static_cast<std::size_t>(unit)].preferred.emplace_back(std::string(name), answer);
    return QV_OK;
}

int32_t Engine::setSerial(int32_t unit, std::string_view serial)
{
    std::lock_guard<std::mutex> lock(state_);
    if (unit < 0 || unit >= static_cast<int32_t>(units_.size())) return QV_E_NO_SUCH_UNIT;
    units_[static_cast<std::size_t>(unit)].serial = std::string(serial);
    return QV_OK;
}

int32_t Engine::setVersion(const char* version, const char* extras)
{
    std::lock_guard<std::mutex> lock(state_);
    // A null leaves that text as it was.
    if (version) version_ = version;
    if (extras) extras_ = extras;
    return QV_OK;
}

int32_t Engine::fireEvent(int32_t code)
{
    std::lock_guard<std::mutex> lock(state_);
    // The closure carries a copy of gate_ and the unit connected now, or -1 if none; unlike
    // layDocument, this does not check initialised_.
    auto gate = gate_;
    const int32_t unit = connected_;
    return postLocked([gate, unit, code] {
        gate->invoke(kEventSlot, [&](const CallbackGate::Target& t) {
            reinterpret_cast<TQvEventCallBack>(t.fn)(unit, code, t.user);
        });
    });
}

int32_t Engine::fireError(int32_t code)
{
    std::lock_guard<std::mutex> lock(state_);
    auto gate = gate_;
    const int32_t unit = connected_;
    return postLocked([gate, unit, code] {
        gate->invoke(kErrorSlot, [&](const CallbackGate::Target& t) {
            reinterpret_cast<TQvErrorCallBack>(t.fn)(unit, code, t.user);
        });
    });
}

int32_t Engine::fireData(int32_t dataType, std::vector<uint8_t> data, int32_t p1, int32_t p2, int32_t p3,
                         uintptr_t p4)
{
    std::lock_guard<std::mutex> lock(state_);
    auto gate = gate_;
    const int32_t unit = connected_;
    // The vector is exactly as long as the data, so a host that reads past
    // the length it was given is caught by the address sanitizer.
    return postLocked([gate, unit, dataType, data = std::move(data), p1, p2, p3, p4] {
        gate->invoke(kDataSlot, [&](const CallbackGate::Target& t) {
            // Empty data reaches the host as a null pointer with length 0.
            reinterpret_cast<TQvDataCallBack>(t.fn)(unit, dataType, data.empty() ? nullptr : data.data(),
                                                    static_cast<int32_t>(data.size()), p1, p2, p3, p4,
                                                    t.user);
        });
    });
}

int32_t Engine::layDocument(int32_t dataType, std::vector<uint8_t> mrz)
{
    // Both under one lock, so nothing can come between the event and its data.
    std::lock_guard<std::mutex> lock(state_);
    if (!initialised_) return QV_E_NOT_INITIALISED;
    auto gate = gate_;
    const int32_t unit = connected_;
    // The scanning event is posted first, then the data; the status returned is that of posting
    // the data.
    postLocked([gate, unit] {
        gate->invoke(kEventSlot, [&](const CallbackGate::Target& t) {
            reinterpret_cast<TQvEventCallBack>(t.fn)(unit, QV_EVENT_DOCUMENT_SCANNING, t.user);
        });
    });
    return postLocked([gate, unit, dataType, data = std::move(mrz)] {
        gate->invoke(kDataSlot, [&](const CallbackGate::Target& t) {
            reinterpret_cast<TQvDataCallBack>(t.fn)(unit, dataType, data.empty() ? nullptr : data.data(),
                                                    static_cast<int32_t>(data.size()), 0, 0, 0, 0, t.user);
        });
    });
}

Engine::Unit Engine::defaultUnit(int number) const
{
    Unit u;
    // In the units command, number starts at 1, so the first default unit is named Quorvix
    // Simulator 1 with Info SIM1.
    copyField("Quorvix Simulator " + std::to_string(number), u.info.Name, sizeof u.info.Name);
    copyField("Simulated document scanner", u.info.Desc, sizeof u.info.Desc);
    copyField("SIM" + std::to_string(number), u.info.Info, sizeof u.info.Info);
    // Images, RFID and barcodes are on, duplex is off, and the resolution is 300 dpi.
    u.info.properties = TScannerDeviceProperties{1, 1, 0, 1, 300};
    return u;
}

}  // namespace standin::quorvix
