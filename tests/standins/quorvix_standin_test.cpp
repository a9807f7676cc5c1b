// The scanner driver stand-in, driven through its exports the way the
// program binds them: loaded by absolute path, functions bound by name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "standin_test_util.h"
#include "standins/quorvix/quorvix_api.h"
#include "standins/quorvix/quorvix_sim.h"
#include "tests/support/standin_controls.h"

using namespace standin_test;

namespace {

// clang-format off
#define QV_FUNCTIONS(X) \
    X(QV_Init) \
    X(QV_Done) \
    X(QV_Version) \
    X(QV_VersionExtras) \
    X(QV_ScanForScannerDevices) \
    X(QV_EnumScanners) \
    X(QV_DrawScannerIcon) \
    X(QV_SetErrorCallBack) \
    X(QV_SetDataCallBack) \
    X(QV_SetEventCallBack) \
    X(QV_Connect) \
    X(QV_Disconnect) \
    X(QV_IsConnected) \
    X(QV_GetBarcodesEnabled) \
    X(QV_GetImagesEnabled) \
    X(QV_SetBarcodesEnabled) \
    X(QV_SetImagesEnabled) \
    X(QV_GetPrefferedNFCDevicesCount) \
    X(QV_GetPrefferedNFCDeviceInfo) \
    X(QV_ConnectedSerial) \
    X(QV_GetConnectedDeviceInfo)
// clang-format on

// The bound library, shared by every test (the stand-in stays loaded): the
// library's functions and its control exports.
struct Api : test_support::QuorvixSim<TScannerDeviceInfo> {
// Declares one pointer member per driver function, typed from the header's declaration, so each
// bound pointer has the header's exact signature.
#define MEMBER(name) decltype(&::name) name = nullptr;
    QV_FUNCTIONS(MEMBER)
#undef MEMBER

    Api() : StandinControls("libquorvix.so")
    {
        // When the library did not open, nothing is bound and every function member stays nullptr;
        // SetUp then stops the test on `qv.error`.
        if (!lib.isOpen()) return;
// Looks each function up under its identifier turned into a string, keeping spellings such as
// "Preffered" exactly as the program uses them.
#define BIND(name) bind(#name, name);
        QV_FUNCTIONS(BIND)
#undef BIND
    }
};
// The shared table of the control exports is this stand-in's header's.
#define SAME_AS_HEADER(name, params) static_assert(std::is_same_v<decltype(&::name), decltype(Api::name)>);
// One static_assert per control export, so a type differing from the header fails the build.
BRELM_QVSIM_CONTROLS(SAME_AS_HEADER)
#undef SAME_AS_HEADER

Api& api()
{
    // Opened and bound once for the whole test binary; tests share it and rely on SetUp and
    // TearDown resetting it.
    static Api a;
    return a;
}

// Builds a unit record from a zeroed struct. strncpy copies at most one byte less than the Name
// field, so Name always keeps a terminating zero; snprintf cuts Desc and Info to their fields.
TScannerDeviceInfo unitRecord(const char* name, bool inUse = false, int32_t subtype = 0)
{
    TScannerDeviceInfo info{};
    std::strncpy(info.Name, name, sizeof info.Name - 1);
    std::snprintf(info.Desc, sizeof info.Desc, "desc of %s", name);
    std::snprintf(info.Info, sizeof info.Info, "info of %s", name);
    info.inUse = inUse ? 1 : 0;
    info.subtype = subtype;
    info.properties = TScannerDeviceProperties{1, 1, 0, 1, 600};
    return info;
}

// What arrived through the three callbacks, in order.
struct Delivery {
    // One delivery from any of the three callbacks, in arrival order. `code` holds the data type,
    // event code or error code depending on `kind`, and p1 to p4 are set only for data.
    char kind;  // 'd'ata, 'e'vent, 'r'ror
    int32_t unit;
    int32_t code;  // data type, event code or error code
    std::string bytes;
    int32_t p1, p2, p3;
    uintptr_t p4;
    std::thread::id thread;
};

// Collects deliveries from the three callbacks. Writes go through `signal.update` and reads hold
// `signal.mutex()`, since the library's thread appends while the test reads.
struct Recorder {
    Signal signal;
    std::vector<Delivery> items;
    // An event with this code blocks in the callback until `latch` opens.
    int32_t blockOn = -1;
    Latch latch;
    bool blockedEntered = false;
    bool blockedFinished = false;
    std::function<void()> onEvent;  // extra work inside the event callback

    void add(Delivery d)
    {
        // Every callback records through here, so each append happens under the signal's lock and
        // wakes its waiters.
        signal.update([&] { items.push_back(std::move(d)); });
    }
    bool waitCount(std::size_t n)
    {
        // Waits under the signal until n deliveries are in; tests ASSERT the result, so a wait
        // that gives up fails the test.
        return signal.waitFor([&] { return items.size() >= n; });
    }
    std::vector<Delivery> snapshot()
    {
        // Copies under the lock so callers can walk the list while the library thread keeps
        // appending.
        std::lock_guard<std::mutex> lock(signal.mutex());
        return items;
    }
};

// The data callback; unlike the eID callback, `user` comes last. A length of zero or below yields
// empty bytes without reading `data`, so a null pointer with length 0 is safe.
void QV_STDCALL onData(int32_t unit, int32_t type, const uint8_t* data, int32_t len, int32_t p1, int32_t p2,
                       int32_t p3, uintptr_t p4, void* user)
{
    std::string bytes = len > 0
                            ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(len))
                            : std::string();
    // The data type is stored in `code`, and p1 to p4 pass through unchanged.
    static_cast<Recorder*>(user)->add({'d', unit, type, bytes, p1, p2, p3, p4, std::this_thread::get_id()});
}

// Blocks before running the hook and before recording, so a blocked event is recorded only after
// the latch opens; the Done tests depend on this order.
void QV_STDCALL onEvent(int32_t unit, int32_t code, void* user)
{
    auto* r = static_cast<Recorder*>(user);
    // Compared without a sentinel check, so the default -1 blocks only if an event with code -1 is
    // fired.
    if (code == r->blockOn) {
        r->signal.update([&] { r->blockedEntered = true; });
        r->latch.wait();
        r->signal.update([&] { r->blockedFinished = true; });
    }
    // Runs inside the library's callback, which is where the re-entry test calls back into the
    // library.
    if (r->onEvent) r->onEvent();
    r->add({'e', unit, code, {}, 0, 0, 0, 0, std::this_thread::get_id()});
}

void QV_STDCALL onError(int32_t unit, int32_t code, void* user)
{
    // Errors carry no payload; only the unit and the code are recorded.
    static_cast<Recorder*>(user)->add({'r', unit, code, {}, 0, 0, 0, 0, std::this_thread::get_id()});
}

class QuorvixTest : public ::testing::Test {
protected:
    Api& qv = api();

    void SetUp() override
    {
        // A failed load or bind stops the test before any nullptr member is called.
        ASSERT_TRUE(qv.error.empty()) << "cannot bind: " << qv.error;
        ::unsetenv("QUORVIX_SIM_COMMANDS");
        // The command-file variable is unset first, so the library is reset without a command file
        // from an earlier test.
        qv.QVSIM_Reset();
    }
    void TearDown() override
    {
        // Ends the library's threads before the recorder goes away.
        qv.QVSIM_Reset();
        ::unsetenv("QUORVIX_SIM_COMMANDS");
    }
    void registerAll()
    {
        // All three callbacks get the same Recorder as their user argument.
        ASSERT_EQ(qv.QV_SetDataCallBack(onData, &rec), 0);
        ASSERT_EQ(qv.QV_SetEventCallBack(onEvent, &rec), 0);
        ASSERT_EQ(qv.QV_SetErrorCallBack(onError, &rec), 0);
    }
    // Reads the call log with the same length-then-buffer helper the driver's text functions use.
    std::string callLog() { return twoCallText(qv.QVSIM_CallLog); }
    // Adds a copy of the record as the next unit, at the end of the list.
    int32_t addUnit(const TScannerDeviceInfo& info) { return qv.QVSIM_AddUnit(&info); }
    // Lists each enumerated unit as "index/count:Name". Name is read with strnlen bounded by its
    // field, because a full-length Name has no terminator. The enumeration's answer is ignored, so
    // a refusal before QV_Init shows up as an empty list.
    std::vector<std::string> units()
    {
        std::vector<std::string> names;
        auto cb = [](int32_t idx, int32_t count, const TScannerDeviceInfo* info, void* user) {
            auto* out = static_cast<std::vector<std::string>*>(user);
            out->push_back(std::to_string(idx) + "/" + std::to_string(count) + ":" +
                           std::string(info->Name, strnlen(info->Name, sizeof info->Name)));
        };
        qv.QV_EnumScanners(cb, &names);
        return names;
    }

    Recorder rec;
};

TEST_F(QuorvixTest, ExportsOnlyTheDriverAndControlFunctions)
{
    // Every name the program binds is there (the fixture bound all of
    // them); helpers compiled into the library stay hidden.
    EXPECT_EQ(qv.lib.symbol("_ZN7quorvix6Engine8instanceEv"), nullptr);
    // The correctly spelled name is not exported; only the program's misspelled one is.
    EXPECT_EQ(qv.lib.symbol("QV_GetPreferredNFCDevicesCount"), nullptr)
        << "the bound name keeps its spelling";
}

TEST_F(QuorvixTest, VariantLackingOneExportForHostTests)
{
    plat::DynamicLibrary variant;
    // A separately built library without QV_Connect, for host code that must cope with a missing
    // export.
    ASSERT_TRUE(variant.open(std::string(BRELM_STANDIN_VARIANTS) + "/no-QV_Connect/libquorvix.so"))
        << variant.lastError();
    EXPECT_EQ(variant.symbol("QV_Connect"), nullptr);
    // The other driver functions and the control exports remain in that variant.
    for (const char* name : {"QV_Init", "QV_Disconnect", "QV_GetConnectedDeviceInfo", "QVSIM_Reset"})
        EXPECT_NE(variant.symbol(name), nullptr) << name;
}

TEST_F(QuorvixTest, EnumeratesUnitsOnlyWhenInitialised)
{
    addUnit(unitRecord("Alpha"));
    addUnit(unitRecord("Beta", true));

    // Set to -5 so the check below shows that the refused call still wrote 0.
    int32_t count = -5;
    EXPECT_EQ(qv.QV_ScanForScannerDevices(&count), QV_E_NOT_INITIALISED);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(units().empty());
    // Connecting is refused before QV_Init even though units exist.
    EXPECT_EQ(qv.QV_Connect(0), QV_E_NOT_INITIALISED);

    ASSERT_EQ(qv.QV_Init(), 0);
    EXPECT_EQ(qv.QV_ScanForScannerDevices(&count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(units(), (std::vector<std::string>{"0/2:Alpha", "1/2:Beta"}));
    // Null output pointers are refused, whether a count or an enumeration callback.
    EXPECT_EQ(qv.QV_ScanForScannerDevices(nullptr), QV_E_BAD_ARGUMENT);
    EXPECT_EQ(qv.QV_EnumScanners(nullptr, nullptr), QV_E_BAD_ARGUMENT);

    // Unplugging moves later units down.
    addUnit(unitRecord("Gamma"));
    // Removing index 0 shifts Beta to 0 and Gamma to 1, and the count stays 2.
    EXPECT_EQ(qv.QVSIM_RemoveUnit(0), 0);
    EXPECT_EQ(units(), (std::vector<std::string>{"0/2:Beta", "1/2:Gamma"}));
    EXPECT_EQ(qv.QVSIM_RemoveUnit(7), QV_E_NO_SUCH_UNIT);
}

TEST_F(QuorvixTest, RecordsCrossTheBoundaryByteForByte)
{
    // Texts that fill their whole field carry no terminator; the record the
    // library hands out is a copy with every byte as it was added.
    TScannerDeviceInfo full{};
    // Each text field is filled to its last byte, leaving no terminator, to show that nothing is
    // cut or added.
    std::memset(full.Name, 'N', sizeof full.Name);
    std::memset(full.Desc, 'D', sizeof full.Desc);
    std::memset(full.Info, 'I', sizeof full.Info);
    full.inUse = 0;
    full.subtype = 7;
    full.properties = TScannerDeviceProperties{0, 1, 1, 0, 1200};
    ASSERT_EQ(qv.QVSIM_AddUnit(&full), 0);
    ASSERT_EQ(qv.QV_Init(), 0);

    TScannerDeviceInfo seen{};
    auto cb = [](int32_t, int32_t, const TScannerDeviceInfo* info, void* user) {
        *static_cast<TScannerDeviceInfo*>(user) = *info;
    };
    ASSERT_EQ(qv.QV_EnumScanners(cb, &seen), 0);
    // Compares the whole struct byte for byte; `full` was zeroed first, so idx is 0, which is also
    // the unit's index.
    EXPECT_EQ(std::memcmp(&seen, &full, sizeof full), 0);

    ASSERT_EQ(qv.QV_Connect(0), 0);
    TScannerDeviceInfo connected{};
    // Set to -9 so the comparison shows that the call overwrote idx with the unit's own index 0.
    connected.idx = -9;
    ASSERT_EQ(qv.QV_GetConnectedDeviceInfo(&connected), 0);
    EXPECT_EQ(std::memcmp(&connected, &full, sizeof full), 0);
}

TEST_F(QuorvixTest, ConnectsOneFreeUnitAtATime)
{
    // Three units: 0 is free, 1 is in use elsewhere, 2 is free.
    addUnit(unitRecord("Free"));
    addUnit(unitRecord("Busy", true));
    addUnit(unitRecord("Other"));
    ASSERT_EQ(qv.QV_Init(), 0);

    // Each step gives a call, the answer it must give, and the QV_IsConnected value that must hold
    // afterwards.
    struct Step {
        const char* what;
        std::function<int32_t()> call;
        int32_t expected;
        int32_t connectedAfter;
    };
    TScannerDeviceInfo info{};
    // Only index 2 can be connected, since there are three units and unit 1 is busy; unplugging
    // the connected unit also ends the connection.
    const std::vector<Step> steps = {
        {"disconnect with nothing connected", [&] { return qv.QV_Disconnect(); }, QV_E_NOT_CONNECTED, 0},
        {"info with nothing connected", [&] { return qv.QV_GetConnectedDeviceInfo(&info); },
         QV_E_NOT_CONNECTED, 0},
        {"unit out of range", [&] { return qv.QV_Connect(3); }, QV_E_NO_SUCH_UNIT, 0},
        {"negative unit", [&] { return qv.QV_Connect(-1); }, QV_E_NO_SUCH_UNIT, 0},
        {"unit in use elsewhere", [&] { return qv.QV_Connect(1); }, QV_E_UNIT_IN_USE, 0},
        {"free unit", [&] { return qv.QV_Connect(2); }, 0, 1},
        {"second connect", [&] { return qv.QV_Connect(0); }, QV_E_ALREADY_CONNECTED, 1},
        {"info of the connected unit", [&] { return qv.QV_GetConnectedDeviceInfo(&info); }, 0, 1},
        {"info into nothing", [&] { return qv.QV_GetConnectedDeviceInfo(nullptr); }, QV_E_BAD_ARGUMENT, 1},
        {"disconnect", [&] { return qv.QV_Disconnect(); }, 0, 0},
        {"connect again", [&] { return qv.QV_Connect(0); }, 0, 1},
        {"unplugging the connected unit", [&] { return qv.QVSIM_RemoveUnit(0); }, 0, 0},
    };
    // Every step is checked for its answer and for the connection state after it, so a failing
    // call that still connected would be caught.
    for (const auto& s : steps) {
        EXPECT_EQ(s.call(), s.expected) << s.what;
        EXPECT_EQ(qv.QV_IsConnected(), s.connectedAfter) << s.what;
        if (std::string(s.what) == "info of the connected unit") {
            // Unit 2 is "Other", and the record's idx is its index at the time of the call.
            EXPECT_EQ(info.idx, 2) << "the record carries the unit's own index";
            EXPECT_STREQ(info.Name, "Other");
        }
    }
    // QV_Done ends the connection ("Other" is unit 1 now).
    ASSERT_EQ(qv.QV_Connect(1), 0);
    ASSERT_EQ(qv.QV_Done(), 0);
    EXPECT_EQ(qv.QV_IsConnected(), 0);
    // A second QV_Done is refused as not initialised.
    EXPECT_EQ(qv.QV_Done(), QV_E_NOT_INITIALISED);
}

TEST_F(QuorvixTest, PreferredNfcReadersOfTheConnectedUnitInOrder)
{
    addUnit(unitRecord("Scanner A"));
    addUnit(unitRecord("Scanner B"));
    // Preferred NFC readers all belong to unit 1. The third argument is the answer given when that
    // index is queried, so "broken" answers 7.
    qv.QVSIM_AddPreferredNFC(1, "ACS ACR1252 1S CL Reader PICC 0", 0);
    qv.QVSIM_AddPreferredNFC(1, "broken", 7);
    qv.QVSIM_AddPreferredNFC(1, "Virtual PCD 00 00", 0);
    const std::string longName(300, 'x');
    // 300 characters, more than the 256-byte name field holds.
    qv.QVSIM_AddPreferredNFC(1, longName.c_str(), 0);
    ASSERT_EQ(qv.QV_Init(), 0);

    int32_t count = -1;
    // Before any connection both NFC calls are refused as not connected.
    EXPECT_EQ(qv.QV_GetPrefferedNFCDevicesCount(&count), QV_E_NOT_CONNECTED);
    // This local `rec` hides the fixture's Recorder within this test.
    TQvNFCDeviceInfo rec{};
    EXPECT_EQ(qv.QV_GetPrefferedNFCDeviceInfo(0, &rec), QV_E_NOT_CONNECTED);

    ASSERT_EQ(qv.QV_Connect(0), 0);
    ASSERT_EQ(qv.QV_GetPrefferedNFCDevicesCount(&count), 0);
    // Unit 0 has no preferred readers, so its count is 0.
    EXPECT_EQ(count, 0);
    qv.QV_Disconnect();
    ASSERT_EQ(qv.QV_Connect(1), 0);
    ASSERT_EQ(qv.QV_GetPrefferedNFCDevicesCount(&count), 0);
    ASSERT_EQ(count, 4);

    struct Expect {
        int32_t index;
        int32_t answer;
        std::string name;
    };
    const Expect table[] = {
        {0, 0, "ACS ACR1252 1S CL Reader PICC 0"},
        {1, 7, ""},  // the answer given for this index; the record is not filled
        {2, 0, "Virtual PCD 00 00"},
        {3, 0, std::string(256, 'x')},  // fills the field, no terminator
        {4, QV_E_BAD_ARGUMENT, ""},
        {-1, QV_E_BAD_ARGUMENT, ""},
    };
    for (const auto& e : table) {
        TQvNFCDeviceInfo r;
        // Zeroed before each call so strnlen reads an empty name when the record is left unfilled.
        std::memset(&r, 0, sizeof r);
        EXPECT_EQ(qv.QV_GetPrefferedNFCDeviceInfo(e.index, &r), e.answer) << e.index;
        // The 300-character name is cut to the 256-byte field with no terminator, so strnlen
        // bounded by the field yields exactly 256 'x'.
        EXPECT_EQ(std::string(r.name, strnlen(r.name, sizeof r.name)), e.name) << e.index;
    }
    EXPECT_EQ(qv.QV_GetPrefferedNFCDeviceInfo(0, nullptr), QV_E_BAD_ARGUMENT);
    // Adding a preferred reader to a unit that does not exist is refused.
    EXPECT_EQ(qv.QVSIM_AddPreferredNFC(5, "no such unit", 0), QV_E_NO_SUCH_UNIT);
}

TEST_F(QuorvixTest, TextsFollowTheTwoCallProtocol)
{
    addUnit(unitRecord("Unit"));
    qv.QVSIM_SetSerial(0, "SN-0042");
    // The extras text includes CR LF, and it must come back with those bytes unchanged.
    qv.QVSIM_SetVersion("2.5.1.7", "line one\r\nline two");
    ASSERT_EQ(qv.QV_Init(), 0);
    ASSERT_EQ(qv.QV_Connect(0), 0);

    struct Text {
        const char* what;
        // The struct holds plain function pointers; initialising it from the bound members also
        // shows the three share one signature.
        int32_t (*fn)(char*, int32_t*);
        std::string expected;
    };
    const Text texts[] = {{"version", qv.QV_Version, "2.5.1.7"},
                          {"extras", qv.QV_VersionExtras, "line one\r\nline two"},
                          {"serial", qv.QV_ConnectedSerial, "SN-0042"}};
    for (const auto& t : texts) {
        int32_t length = 0;
        // A null buffer asks only for the text's length.
        ASSERT_EQ(t.fn(nullptr, &length), 0) << t.what;
        EXPECT_EQ(length, static_cast<int32_t>(t.expected.size())) << t.what;
        // A short buffer gets a prefix and nothing beyond it.
        char small[8];
        std::memset(small, '#', sizeof small);
        // A room of 4 in an 8-byte buffer filled with '#': the first four characters are written,
        // length comes back 4, and byte 4 stays '#'.
        length = 4;
        ASSERT_EQ(t.fn(small, &length), 0) << t.what;
        EXPECT_EQ(length, 4) << t.what;
        EXPECT_EQ(std::string(small, 4), t.expected.substr(0, 4)) << t.what;
        EXPECT_EQ(small[4], '#') << t.what << ": no terminator is written";
        // Reads the full text with the two calls, length first and then a buffer of that size.
        EXPECT_EQ(twoCallText(t.fn), t.expected) << t.what;
        // A null length pointer is refused even with a buffer given.
        EXPECT_EQ(t.fn(small, nullptr), QV_E_BAD_ARGUMENT) << t.what;
    }
    qv.QV_Disconnect();
    int32_t length = 0;
    // The serial belongs to the connected unit, so it is refused once disconnected.
    EXPECT_EQ(qv.QV_ConnectedSerial(nullptr, &length), QV_E_NOT_CONNECTED);
}

TEST_F(QuorvixTest, ImageAndBarcodeSwitches)
{
    // Before QV_Init the setters are refused and the getters answer 0.
    EXPECT_EQ(qv.QV_SetBarcodesEnabled(1), QV_E_NOT_INITIALISED);
    EXPECT_EQ(qv.QV_GetImagesEnabled(), 0);
    ASSERT_EQ(qv.QV_Init(), 0);
    // After QV_Init, images are on and barcodes off.
    EXPECT_EQ(qv.QV_GetImagesEnabled(), 1);
    EXPECT_EQ(qv.QV_GetBarcodesEnabled(), 0);
    EXPECT_EQ(qv.QV_SetImagesEnabled(0), 0);
    EXPECT_EQ(qv.QV_SetBarcodesEnabled(1), 0);
    EXPECT_EQ(qv.QV_GetImagesEnabled(), 0);
    EXPECT_EQ(qv.QV_GetBarcodesEnabled(), 1);
    EXPECT_EQ(qv.QV_SetBarcodesEnabled(5), 0);
    EXPECT_EQ(qv.QV_GetBarcodesEnabled(), 1) << "any non-zero switches on";
}

TEST_F(QuorvixTest, DrawsTheIconInsideTheRectangleOnly)
{
    addUnit(unitRecord("Unit"));
    constexpr int W = 48, H = 48;
    // A 48x48 canvas of 32-bit pixels, all zero, so any drawn pixel shows up as non-zero.
    std::vector<uint32_t> pixels(W * H, 0);
    // The stride is given in bytes: four per pixel across a 48-pixel row.
    TQvCanvas canvas{pixels.data(), W, H, W * 4};
    EXPECT_EQ(qv.QV_DrawScannerIcon(0, &canvas, 0, 0, W, H), QV_E_NOT_INITIALISED);
    ASSERT_EQ(qv.QV_Init(), 0);

    // The rectangle covers x and y from 8 up to, but not including, 40; the loop below checks
    // every pixel for that.
    ASSERT_EQ(qv.QV_DrawScannerIcon(0, &canvas, 8, 8, 40, 40), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= 8 && x < 40 && y >= 8 && y < 40;
            ASSERT_EQ(pixels[y * W + x] != 0, inside) << x << "," << y;
        }
    // A rectangle beyond the canvas is clipped (ASan would see a write past it).
    std::fill(pixels.begin(), pixels.end(), 0);
    // Clipped to the canvas, this rectangle covers every x and rows 30 to 47, so pixel (47,47) is
    // drawn and (0,29) stays blank.
    ASSERT_EQ(qv.QV_DrawScannerIcon(0, &canvas, -20, 30, 100, 200), 0);
    EXPECT_NE(pixels[47 * W + 47], 0u);
    EXPECT_EQ(pixels[29 * W + 0], 0u);

    // The only unit is 0, so unit 1 does not exist.
    EXPECT_EQ(qv.QV_DrawScannerIcon(1, &canvas, 0, 0, W, H), QV_E_NO_SUCH_UNIT);
    EXPECT_EQ(qv.QV_DrawScannerIcon(0, nullptr, 0, 0, W, H), QV_E_BAD_ARGUMENT);
    TQvCanvas narrow{pixels.data(), W, H, W};  // a stride shorter than a row
    // A stride of 48 bytes is shorter than one 192-byte row of pixels.
    EXPECT_EQ(qv.QV_DrawScannerIcon(0, &narrow, 0, 0, W, H), QV_E_BAD_ARGUMENT);
}

TEST_F(QuorvixTest, DocumentsArriveAsEventThenMrzOnTheLibrarysThread)
{
    addUnit(unitRecord("Unit 0"));
    addUnit(unitRecord("Unit 1"));
    ASSERT_EQ(qv.QV_Init(), 0);
    registerAll();
    // Unit 1 is connected, and every delivery below must name it.
    ASSERT_EQ(qv.QV_Connect(1), 0);

    // Raw bytes pass untouched: line breaks, bytes below 16, a zero byte.
    const std::string td3 =
        "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\rL898902C36UTO7408122F1204159ZE184226B<<<<<10";
    const std::string raw("AB\x00\x01\x0f\nCD", 8);
    // Laying a document gives event 3 and then the data under its type: 1 for the MRZ and 18 for
    // the alternate type, as the expectation table shows.
    ASSERT_EQ(qv.QVSIM_LayDocument(QV_DATA_MRZ, reinterpret_cast<const uint8_t*>(td3.data()),
                                   static_cast<int32_t>(td3.size())),
              0);
    ASSERT_EQ(qv.QVSIM_LayDocument(QV_DATA_MRZ_ALT, reinterpret_cast<const uint8_t*>(raw.data()),
                                   static_cast<int32_t>(raw.size())),
              0);
    ASSERT_EQ(qv.QVSIM_FireEvent(QV_EVENT_ICON_CHANGED), 0);
    ASSERT_EQ(qv.QVSIM_FireError(42), 0);
    const uint8_t barcode[] = {0xde, 0xad};
    // Data type 5 with bytes and the four extra values 1, 2, 3 and 4, which must arrive unchanged.
    ASSERT_EQ(qv.QVSIM_FireData(5, barcode, 2, 1, 2, 3, 4), 0);
    // Data without bytes: onData gives an empty string for length 0.
    ASSERT_EQ(qv.QVSIM_FireData(6, nullptr, 0, 0, 0, 0, 0), 0);
    // Eight deliveries: two for each laid document, then the event, the error and the two data
    // calls, in the order they were made.
    ASSERT_TRUE(rec.waitCount(8));

    auto got = rec.snapshot();
    struct Want {
        char kind;
        int32_t code;
        std::string bytes;
    };
    const Want want[] = {{'e', 3, ""},  {'d', 1, td3}, {'e', 3, ""},         {'d', 18, raw},
                         {'e', 10, ""}, {'r', 42, ""}, {'d', 5, "\xde\xad"}, {'d', 6, ""}};
    ASSERT_EQ(got.size(), std::size(want));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        EXPECT_EQ(got[i].code, want[i].code) << i;
        EXPECT_EQ(got[i].bytes, want[i].bytes) << i;
        EXPECT_EQ(got[i].unit, 1) << i << ": the connected unit";
        EXPECT_NE(got[i].thread, std::this_thread::get_id()) << i;
        EXPECT_EQ(got[i].thread, got[0].thread) << i << ": one library thread";
    }
    EXPECT_EQ(got[6].p1, 1);
    EXPECT_EQ(got[6].p4, 4u);
    // A null document with a non-zero length is refused.
    EXPECT_EQ(qv.QVSIM_LayDocument(1, nullptr, 3), QV_E_BAD_ARGUMENT);
}

TEST_F(QuorvixTest, NothingIsDeliveredOutsideInitAndAfterUnregistering)
{
    // Events cannot be fired before QV_Init.
    EXPECT_EQ(qv.QVSIM_FireEvent(3), QV_E_NOT_INITIALISED);
    // Registering works before QV_Init (the program registers even when it failed).
    registerAll();
    ASSERT_EQ(qv.QV_Init(), 0);
    // Registering a second time with the same callbacks still yields one delivery per event.
    registerAll();
    ASSERT_EQ(qv.QVSIM_FireEvent(1), 0);
    ASSERT_EQ(qv.QVSIM_WaitIdle(20000), 0);
    ASSERT_EQ(rec.snapshot().size(), 1u);

    // Unregistered data and error callbacks: only the event still arrives.
    ASSERT_EQ(qv.QV_SetDataCallBack(nullptr, nullptr), 0);
    // A null callback unregisters it even though a user pointer is given.
    ASSERT_EQ(qv.QV_SetErrorCallBack(nullptr, &rec), 0);
    const uint8_t b = 'x';
    qv.QVSIM_FireData(1, &b, 1, 0, 0, 0, 0);
    qv.QVSIM_FireError(9);
    qv.QVSIM_FireEvent(2);
    ASSERT_EQ(qv.QVSIM_WaitIdle(20000), 0);
    auto got = rec.snapshot();
    // Only the event arrives; the data and the error are not recorded.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].code, 2);

    // QV_Done drops the callbacks: after a new QV_Init nothing arrives
    // until the host registers again.
    ASSERT_EQ(qv.QV_Done(), 0);
    // After QV_Done, firing is refused as not initialised.
    EXPECT_EQ(qv.QVSIM_FireEvent(4), QV_E_NOT_INITIALISED);
    ASSERT_EQ(qv.QV_Init(), 0);
    qv.QVSIM_FireEvent(5);
    ASSERT_EQ(qv.QVSIM_WaitIdle(20000), 0);
    // The event after the new QV_Init reaches no one, because QV_Done dropped the callbacks.
    EXPECT_EQ(rec.snapshot().size(), 2u);
}

TEST_F(QuorvixTest, InjectedFailures)
{
    addUnit(unitRecord("Unit"));
    // An unknown function name is refused.
    EXPECT_EQ(qv.QVSIM_FailFunction("QV_NoSuchFunction", 1), QV_E_BAD_ARGUMENT);

    ASSERT_EQ(qv.QVSIM_FailFunction("QV_Init", 13), 0);
    EXPECT_EQ(qv.QV_Init(), 13);
    EXPECT_EQ(qv.QVSIM_IsInitialised(), 0) << "a failed init leaves the library uninitialised";
    // Uninitialised after the failed Init, enumeration yields nothing.
    EXPECT_TRUE(units().empty());
    qv.QVSIM_ClearFailures();
    ASSERT_EQ(qv.QV_Init(), 0);

    struct Case {
        const char* function;
        std::function<int32_t()> call;
    };
    int32_t count = 0;
    TScannerDeviceInfo info{};
    TQvNFCDeviceInfo nfc{};
    char buf[16];
    // 16, the size of `buf`, passed as the room for the version text.
    int32_t len = sizeof buf;
    // Each listed function, when forced, answers the injected 21 in place of its own result.
    const Case cases[] = {
        {"QV_Connect", [&] { return qv.QV_Connect(0); }},
        {"QV_ScanForScannerDevices", [&] { return qv.QV_ScanForScannerDevices(&count); }},
        {"QV_Version", [&] { return qv.QV_Version(buf, &len); }},
        {"QV_GetConnectedDeviceInfo", [&] { return qv.QV_GetConnectedDeviceInfo(&info); }},
        {"QV_GetPrefferedNFCDevicesCount", [&] { return qv.QV_GetPrefferedNFCDevicesCount(&count); }},
        {"QV_GetPrefferedNFCDeviceInfo", [&] { return qv.QV_GetPrefferedNFCDeviceInfo(0, &nfc); }},
        {"QV_IsConnected", [&] { return qv.QV_IsConnected(); }},
        {"QV_SetEventCallBack", [&] { return qv.QV_SetEventCallBack(onEvent, &rec); }},
        {"QV_Disconnect", [&] { return qv.QV_Disconnect(); }},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(qv.QVSIM_FailFunction(c.function, 21), 0) << c.function;
        EXPECT_EQ(c.call(), 21) << c.function;
    }
    qv.QVSIM_ClearFailures();
    // The forced QV_Connect answered 21 without connecting, so connecting works once failures are
    // cleared.
    EXPECT_EQ(qv.QV_IsConnected(), 0) << "the failed connect did not connect";
    EXPECT_EQ(qv.QV_Connect(0), 0);
}

TEST_F(QuorvixTest, CallLogListsTheDriverCallsInOrder)
{
    addUnit(unitRecord("Unit"));
    int32_t len = 0;
    qv.QV_Init();
    qv.QV_Version(nullptr, &len);
    qv.QV_SetDataCallBack(onData, &rec);
    qv.QV_SetEventCallBack(nullptr, nullptr);
    qv.QV_SetImagesEnabled(0);
    qv.QV_SetBarcodesEnabled(1);
    qv.QV_Connect(0);
    qv.QV_Connect(0);
    // Firing an event is not logged.
    qv.QVSIM_FireEvent(3);  // control calls are not logged
    qv.QV_Done();
    // Null pointers are logged as "null" and others as "cb" or "ptr". The second connect answers
    // 6, the already-connected answer.
    EXPECT_EQ(callLog(),
              "QV_Init()=0\n"
              "QV_Version(null,0)=0\n"
              "QV_SetDataCallBack(cb,ptr)=0\n"
              "QV_SetEventCallBack(null,null)=0\n"
              "QV_SetImagesEnabled(0)=0\n"
              "QV_SetBarcodesEnabled(1)=0\n"
              "QV_Connect(0)=0\n"
              "QV_Connect(0)=6\n"
              "QV_Done()=0\n");
    qv.QVSIM_ClearCallLog();
    // After clearing, the log reads back empty.
    EXPECT_EQ(callLog(), "");
}

// The host stops the library while its callback is still running and a
// further event is queued: QV_Done waits for the running callback (which
// the test lets finish only after QV_Done was called), drops the queued
// event and returns; nothing is called after that.
TEST_F(QuorvixTest, DoneWaitsForTheRunningCallbackAndDropsTheQueue)
{
    ASSERT_EQ(qv.QV_Init(), 0);
    registerAll();
    // Done must wait for the running callback rather than give up on the stop bound.
    qv.QVSIM_SetStopTimeout(600000);  // far beyond the watchdog: Done must wait for the callback
    rec.blockOn = 77;
    ASSERT_EQ(qv.QVSIM_FireEvent(77), 0);
    // Queued behind the blocked event, 78 must be dropped by QV_Done.
    ASSERT_EQ(qv.QVSIM_FireEvent(78), 0);  // queued behind the blocked one
    ASSERT_TRUE(rec.signal.waitFor([&] { return rec.blockedEntered; }));

    auto done = runAsync([&] { return qv.QV_Done(); });
    // QV_Done has begun once the library no longer counts as initialised.
    ASSERT_TRUE(pollUntil([&] { return qv.QVSIM_IsInitialised() == 0; }));
    EXPECT_NE(done.wait_for(std::chrono::milliseconds(50)), std::future_status::ready)
        << "QV_Done returned while a callback was still running";
    rec.latch.open();
    EXPECT_EQ(awaitOrDie(done, "QV_Done"), 0);

    auto got = rec.snapshot();
    EXPECT_TRUE(rec.blockedFinished);
    // Event 77 is recorded because onEvent records after the latch opens; event 78 never arrives.
    ASSERT_EQ(got.size(), 1u) << "the queued event is dropped";
    EXPECT_EQ(got[0].code, 77);
}

// A callback that never returns on its own (a host waiting for the thread
// that stops the library) cannot hold QV_Done past the stop bound.
TEST_F(QuorvixTest, DoneReturnsAfterTheBoundWhenACallbackHangs)
{
    ASSERT_EQ(qv.QV_Init(), 0);
    registerAll();
    // A 100 ms bound, so QV_Done gives up on the blocked callback.
    qv.QVSIM_SetStopTimeout(100);
    rec.blockOn = 5;
    ASSERT_EQ(qv.QVSIM_FireEvent(5), 0);
    ASSERT_TRUE(rec.signal.waitFor([&] { return rec.blockedEntered; }));

    EXPECT_EQ(awaitOrDie(runAsync([&] { return qv.QV_Done(); }), "QV_Done"), 0);
    // QV_Done returned while the callback was still blocked.
    EXPECT_FALSE(rec.blockedFinished);
    rec.latch.open();
    // The let-go callback ends and records its event.
    ASSERT_TRUE(rec.signal.waitFor([&] { return !rec.items.empty() && rec.items.back().code == 5; }));

    // The library works again after a new QV_Init.
    ASSERT_EQ(qv.QV_Init(), 0);
    registerAll();
    ASSERT_EQ(qv.QVSIM_FireEvent(6), 0);
    ASSERT_TRUE(rec.signal.waitFor([&] { return !rec.items.empty() && rec.items.back().code == 6; }));
}

TEST_F(QuorvixTest, CallingBackIntoTheLibraryFromACallbackDoesNotDeadlock)
{
    ASSERT_EQ(qv.QV_Init(), 0);
    registerAll();
    // Added after QV_Init, so the callbacks below run with a unit present.
    addUnit(unitRecord("Unit"));
    std::atomic<int> step{0};
    std::atomic<int32_t> doneAnswer{-1};
    rec.onEvent = [&] {
        // `step` counts hook calls: the first (event 10) queries and unregisters, the second
        // (event 11) stops the library from inside the callback.
        switch (step++) {
            case 0:  // what the program does on event 10, and more
                qv.QV_IsConnected();
                qv.QV_SetErrorCallBack(nullptr, nullptr);
                break;
            case 1:
                doneAnswer = qv.QV_Done();
                break;
            default:
                break;
        }
    };
    qv.QVSIM_FireEvent(10);
    qv.QVSIM_FireEvent(11);
    qv.QVSIM_FireEvent(12);  // dropped: the library was stopped from inside the callback
    // Events 10 and 11 are recorded after their hooks return, 11 after QV_Done already ran inside
    // it.
    ASSERT_TRUE(rec.signal.waitFor([&] { return rec.items.size() >= 2; }));
    ASSERT_TRUE(pollUntil([&] { return doneAnswer.load() != -1; }));
    EXPECT_EQ(doneAnswer.load(), 0);
    EXPECT_EQ(qv.QVSIM_IsInitialised(), 0);
    // After the stop made from inside the callback, firing is refused and the count stays 2.
    EXPECT_EQ(qv.QVSIM_FireEvent(13), QV_E_NOT_INITIALISED);
    EXPECT_EQ(rec.snapshot().size(), 2u);
}

TEST_F(QuorvixTest, CommandLanguage)
{
    ASSERT_EQ(qv.QV_Init(), 0);
    registerAll();

    // Setup commands.
    ASSERT_EQ(qv.QVSIM_RunCommand("units 2"), 0);
    EXPECT_EQ(units(), (std::vector<std::string>{"0/2:Quorvix Simulator 1", "1/2:Quorvix Simulator 2"}));
    // Fields split on '|': name, description, info, subtype, inUse, then four capability flags
    // (images, RFID, double-sided, barcodes), then DPI, as the checks below read them.
    ASSERT_EQ(qv.QVSIM_RunCommand("unit Desk A | front desk | FW 2.1 | 3 | 1 | 0 | 1 | 1 | 0 | 400"), 0);
    ASSERT_EQ(qv.QVSIM_RunCommand("nfc 1 Virtual PCD 00 00"), 0);
    ASSERT_EQ(qv.QVSIM_RunCommand("serial 1 ABC 123"), 0);
    // The escape "\r" in the command text becomes a real CR byte.
    ASSERT_EQ(qv.QVSIM_RunCommand("version 9.9\\r"), 0);
    // A line starting with '#' is a comment and answers 0.
    ASSERT_EQ(qv.QVSIM_RunCommand("# a comment"), 0);
    TScannerDeviceInfo desk{};
    auto grab = [](int32_t idx, int32_t, const TScannerDeviceInfo* info, void* user) {
        // "Desk A" was added after the two default units, so it is index 2.
        if (idx == 2) *static_cast<TScannerDeviceInfo*>(user) = *info;
    };
    qv.QV_EnumScanners(grab, &desk);
    EXPECT_STREQ(desk.Name, "Desk A");
    EXPECT_STREQ(desk.Desc, "front desk");
    EXPECT_STREQ(desk.Info, "FW 2.1");
    EXPECT_EQ(desk.subtype, 3);
    EXPECT_EQ(desk.inUse, 1);
    EXPECT_EQ(desk.properties.CanDoImages, 0);
    EXPECT_EQ(desk.properties.CanDoRFID, 1);
    EXPECT_EQ(desk.properties.CanDoDoubleSided, 1);
    EXPECT_EQ(desk.properties.CanDoBarcodes, 0);
    EXPECT_EQ(desk.properties.ImageDPI, 400);
    EXPECT_EQ(twoCallText(qv.QV_Version), "9.9\r");
    // A unit given by name alone takes the defaults checked below: empty description, free, images
    // on, single-sided and 300 DPI.
    ASSERT_EQ(qv.QVSIM_RunCommand("unit Lone"), 0);
    TScannerDeviceInfo lone{};
    auto grabLast = [](int32_t idx, int32_t count, const TScannerDeviceInfo* info, void* user) {
        if (idx == count - 1) *static_cast<TScannerDeviceInfo*>(user) = *info;
    };
    qv.QV_EnumScanners(grabLast, &lone);
    EXPECT_STREQ(lone.Name, "Lone");
    EXPECT_STREQ(lone.Desc, "");
    EXPECT_EQ(lone.inUse, 0);
    EXPECT_EQ(lone.properties.CanDoImages, 1);
    EXPECT_EQ(lone.properties.CanDoDoubleSided, 0);
    EXPECT_EQ(lone.properties.ImageDPI, 300);
    // Removes "Lone" again, then connects unit 1, the unit the serial and NFC lines named.
    ASSERT_EQ(qv.QVSIM_RemoveUnit(3), 0);
    ASSERT_EQ(qv.QV_Connect(1), 0);
    EXPECT_EQ(twoCallText(qv.QV_ConnectedSerial), "ABC 123");
    TQvNFCDeviceInfo nfc{};
    ASSERT_EQ(qv.QV_GetPrefferedNFCDeviceInfo(0, &nfc), 0);
    EXPECT_STREQ(nfc.name, "Virtual PCD 00 00");

    // Deliveries: '|' only separates lines for the eye; escapes give raw bytes.
    ASSERT_EQ(qv.QVSIM_RunCommand("scan I<UTOD231458907<<<<<<<<<<<<<<<|7408122F1204159UTO<<<<<<<<<<<6"), 0);
    // Escapes give raw bytes (CR, 0x01 and a zero byte), a bare '|' is dropped, and "\|" yields a
    // literal '|', for 8 bytes in all.
    ASSERT_EQ(qv.QVSIM_RunCommand("mrz 18 AB\\rCD\\x01\\x00|\\|"), 0);
    // Hex byte pairs, read in either case.
    ASSERT_EQ(qv.QVSIM_RunCommand("data 30 de AD 00"), 0);
    ASSERT_EQ(qv.QVSIM_RunCommand("event 10"), 0);
    ASSERT_EQ(qv.QVSIM_RunCommand("error -4"), 0);
    // Returns at once because a unit is connected.
    ASSERT_EQ(qv.QVSIM_RunCommand("wait-connected 1000"), 0);
    // Seven deliveries: event 3 and data 1 for the scan, event 3 and data 18 for the mrz line, the
    // data 30, the event and the error.
    ASSERT_TRUE(rec.waitCount(7));
    auto got = rec.snapshot();
    EXPECT_EQ(got[0].kind, 'e');
    EXPECT_EQ(got[0].code, 3);
    EXPECT_EQ(got[1].code, 1);
    EXPECT_EQ(got[1].bytes, "I<UTOD231458907<<<<<<<<<<<<<<<7408122F1204159UTO<<<<<<<<<<<6");
    EXPECT_EQ(got[3].code, 18);
    EXPECT_EQ(got[3].bytes, std::string("AB\rCD\x01\x00|", 8));
    EXPECT_EQ(got[4].code, 30);
    EXPECT_EQ(got[4].bytes, std::string("\xde\xad\x00", 3));
    EXPECT_EQ(got[5].kind, 'e');
    EXPECT_EQ(got[5].code, 10);
    EXPECT_EQ(got[6].kind, 'r');
    EXPECT_EQ(got[6].code, -4);

    ASSERT_EQ(qv.QVSIM_RunCommand("remove-unit 0"), 0);
    // The connected unit was 1; removing unit 0 moves it to 0 and keeps it connected.
    EXPECT_EQ(qv.QV_IsConnected(), 1) << "the connected unit moved to index 0";
    ASSERT_EQ(qv.QVSIM_RunCommand("remove-unit all"), 0);
    EXPECT_EQ(qv.QV_IsConnected(), 0);
    // With no unit connected, the wait ends after its 30 and answers not connected.
    EXPECT_EQ(qv.QVSIM_RunCommand("wait-connected 30"), QV_E_NOT_CONNECTED);
    ASSERT_EQ(qv.QVSIM_RunCommand("fail QV_Connect 8"), 0);
    // The injected QV_Connect failure outlasts replacing the units.
    ASSERT_EQ(qv.QVSIM_RunCommand("units 1"), 0);
    EXPECT_EQ(qv.QV_Connect(0), 8);
    ASSERT_EQ(qv.QVSIM_RunCommand("clear-failures"), 0);
    EXPECT_EQ(qv.QV_Connect(0), 0);

    // Each line after the first must be refused as a bad argument: a missing or non-numeric value,
    // a negative count, an inUse of 2, an odd-length hex token, an unfinished escape, an unknown
    // function or an unknown command.
    const char* bad[] = {"",  // empty lines are fine (answer 0), so start the table with real faults
                         "units",
                         "units -1",
                         "units x",
                         "unit",
                         "unit A|b|c|notanumber",
                         "unit A|b|c|0|2",
                         "nfc x name",
                         "nfc 0",
                         "serial 0",
                         "mrz",
                         "mrz x ABC",
                         "scan AB\\q",
                         "scan AB\\x4",
                         "data 1 abc",
                         "data 1 zz",
                         "event",
                         "event ten",
                         "error",
                         "sleep -1",
                         "sleep x",
                         "wait-connected -5",
                         "fail QV_Nothing 1",
                         "fail QV_Connect",
                         "remove-unit",
                         "remove-unit x",
                         "frobnicate 1"};
    EXPECT_EQ(qv.QVSIM_RunCommand(bad[0]), 0);
    for (std::size_t i = 1; i < std::size(bad); ++i)
        EXPECT_EQ(qv.QVSIM_RunCommand(bad[i]), QV_E_BAD_ARGUMENT) << bad[i];
}

// The command file: setup lines are in force when QV_Init returns, the
// rest runs on the feed's thread, lines appended later are followed, and a
// new QV_Init goes on where the last run stopped.
TEST_F(QuorvixTest, CommandFileIsFollowedAcrossRestarts)
{
    const TempDir tmp("qvsim");
    const std::string dir = tmp.path();
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/commands";
    appendFile(
        path,
        "# simulated desk\n"
        "units 1\n"
        "nfc 0 Virtual PCD 00 00\n"
        "wait-connected\n"
        "scan P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<|L898902C36UTO7408122F1204159ZE184226B<<<<<10\n");
    ::setenv("QUORVIX_SIM_COMMANDS", path.c_str(), 1);
    // The variable is read here; the file's setup lines have already run when QV_Init returns.
    ASSERT_EQ(qv.QV_Init(), 0);
    registerAll();

    int32_t count = 0;
    ASSERT_EQ(qv.QV_ScanForScannerDevices(&count), 0);
    EXPECT_EQ(count, 1) << "setup lines run before QV_Init returns";
    // The wait-connected line holds back the scan that follows it.
    EXPECT_TRUE(rec.snapshot().empty()) << "the scan waits for a connection";
    ASSERT_EQ(qv.QV_Connect(0), 0);
    // Event 3 and the MRZ data, with the '|' in the scan line dropped.
    ASSERT_TRUE(rec.waitCount(2));
    EXPECT_EQ(rec.snapshot()[1].bytes,
              "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C36UTO7408122F1204159ZE184226B<<<<<10");

    // A line written in two pieces is one command, run once its line end comes.
    appendFile(path, "event 41\nerror 4");
    // Only "event 41" runs; the unfinished "error 4" waits for its line end.
    ASSERT_TRUE(rec.waitCount(3));
    appendFile(path, "2\n");
    ASSERT_TRUE(rec.waitCount(4));
    EXPECT_EQ(rec.snapshot()[2].code, 41);
    // Both pieces joined into "error 42".
    EXPECT_EQ(rec.snapshot()[3].code, 42);

    // Stopped and started again (as a host reloading the library would):
    // nothing is run twice.
    ASSERT_EQ(qv.QV_Done(), 0);
    ASSERT_EQ(qv.QV_Init(), 0);
    registerAll();
    // The leading line break gives an empty line, which runs as a no-op.
    appendFile(path, "\nevent 43\n");
    ASSERT_TRUE(rec.waitCount(5));
    ASSERT_EQ(qv.QVSIM_WaitIdle(20000), 0);
    auto got = rec.snapshot();
    // Exactly five after WaitIdle: none of the lines read before the restart ran again.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[4].code, 43);

    // A file written anew (">" in a shell) is read from its start again.
    writeFile(path, "event 44\n");
    ASSERT_TRUE(rec.waitCount(6));
    // The rewritten file is shorter than what was already read, yet its line runs.
    EXPECT_EQ(rec.snapshot()[5].code, 44);
    EXPECT_EQ(awaitOrDie(runAsync([&] { return qv.QV_Done(); }), "QV_Done"), 0);
}

TEST_F(QuorvixTest, CommandFifoStopsCleanlyAndTakesWritersInTurn)
{
    const TempDir tmp("qvsim");
    const std::string dir = tmp.path();
    const std::string fifo = dir + "/feed";
    // Made with mkfifo so the commands path is a named pipe.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::setenv("QUORVIX_SIM_COMMANDS", fifo.c_str(), 1);

    // No writer ever came: QV_Init does not block and QV_Done ends the reader.
    ASSERT_EQ(awaitOrDie(runAsync([&] { return qv.QV_Init(); }), "QV_Init"), 0);
    ASSERT_EQ(awaitOrDie(runAsync([&] { return qv.QV_Done(); }), "QV_Done"), 0);

    ASSERT_EQ(qv.QV_Init(), 0);
    registerAll();
    // Two writers one after the other, as two shell commands would be.
    appendFile(fifo, "event 7\n");
    // The second writer is read after the first closed. Its mrz line gives event 3 and then the
    // data, so four deliveries in all.
    appendFile(fifo, "error 8\nmrz 18 X\n");
    ASSERT_TRUE(rec.waitCount(4));
    auto got = rec.snapshot();
    EXPECT_EQ(got[0].code, 7);
    EXPECT_EQ(got[1].kind, 'r');
    EXPECT_EQ(got[3].bytes, "X");

    // A command that waits ends its wait at QV_Done.
    appendFile(fifo, "sleep 600000\n");
    ASSERT_EQ(qv.QVSIM_WaitIdle(20000), 0);
    // QV_Done returns promptly even though the sleep line asked for 600000.
    EXPECT_EQ(awaitOrDie(runAsync([&] { return qv.QV_Done(); }), "QV_Done"), 0);
}

TEST_F(QuorvixTest, CallLogFileNamedByTheEnvironment)
{
    const TempDir tmp("qvsim");
    const std::string dir = tmp.path();
    const std::string path = dir + "/calls.log";
    ::setenv("QUORVIX_SIM_LOG", path.c_str(), 1);
    qv.QV_Init();
    qv.QV_Connect(3);
    ::unsetenv("QUORVIX_SIM_LOG");
    qv.QV_Done();
    // The file holds the Init and the refused connect to unit 3 in the log's format; the QV_Done
    // made after the variable was unset does not appear.
    EXPECT_EQ(readWholeFile(path), "QV_Init()=0\nQV_Connect(3)=4\n");
}

}  // namespace
