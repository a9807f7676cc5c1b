// The scanner driver client against the Quorvix stand-in, loaded through
// the program's own loader from the program's folder; the stand-in's
// control exports (bound from the same file) add units and fire events on
// the stand-in's own thread.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/clients/uQuorvixHandler.h"
#include "app/settings/uProgSettings.h"
#include "clients_test_util.h"
#include "tests/support/standin_controls.h"

using namespace velmora;

using namespace clients_test;

namespace {

// The stand-in's control exports (tests/support/standin_controls.h) over
// the program's own unit record.
struct Sim : test_support::QuorvixSim<velmora::TScannerDeviceInfo> {
    // Binds the control exports from libquorvix.so, the same file the handler loads through the
    // program's loader.
    Sim() : StandinControls("libquorvix.so") {}
    std::string log() { return twoCallText(QVSIM_CallLog); }
    std::vector<std::string> calls() { return callNames(log()); }
};

Sim& sim()
{
    static Sim s;
    return s;
}

velmora::TScannerDeviceInfo simUnit(const char* name, bool inUse = false, int32_t subtype = 0)
{
    velmora::TScannerDeviceInfo info{};
    // Copying one byte less than the field leaves the zero from {} at its end, so the name is
    // always terminated.
    std::strncpy(info.Name, name, sizeof info.Name - 1);
    std::snprintf(info.Desc, sizeof info.Desc, "desc of %s", name);
    std::snprintf(info.Info, sizeof info.Info, "info of %s", name);
    info.inUse = inUse ? 1 : 0;
    info.subtype = subtype;
    // Every unit gets the same properties; the enumeration test reads back the 600 dpi.
    info.properties = velmora::TScannerDeviceProperties{1, 1, 0, 1, 600};
    return info;
}

std::vector<uint8_t> bytesOf(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// What reached the handler's three events, in order, and on which thread.
struct Delivery {
    // One letter per event kind, so a failing comparison prints readably.
    char kind;  // 'd'ata, 'e'vent, e'r'ror
    int32_t code;
    std::vector<uint8_t> bytes;
    int32_t p1 = 0, p2 = 0, p3 = 0;
    uintptr_t p4 = 0;
    bool onMain = false;
};

// items has no lock; each handler event is recorded with onMainThread, and the tests check that
// this was true for every one.
struct Recorder {
    std::vector<Delivery> items;

    void attach(velmora::TScannerDeviceEngineHandler& h)
    {
        h.SetOnGotData([this](int32_t type, const uint8_t* data, int32_t len, int32_t p1, int32_t p2,
                              int32_t p3, uintptr_t p4) {
            Delivery d{'d', type, {}, p1, p2, p3, p4, onMainThread()};
            if (data && len > 0) d.bytes.assign(data, data + len);
            items.push_back(std::move(d));
        });
        h.SetOnGotEvent([this](int32_t code) {
            items.push_back({'e', code, {}, 0, 0, 0, 0, onMainThread()});
        });
        h.SetOnGotError([this](int32_t code) {
            items.push_back({'r', code, {}, 0, 0, 0, 0, onMainThread()});
        });
    }
};

class ScannerClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim().error.empty()) << sim().error;
        sim().QVSIM_Reset();
        // Drops any library bound by an earlier test and clears the folder override; an empty
        // folder means the program's own folder.
        velmora::ReleaseQuorvixLibrary();
        velmora::SetQuorvixLibraryFolder("");
        // Fresh settings, so LastScannerID starts at -1 and LastScannerName empty, as the refusal
        // test expects.
        velmora::ProgSettings() = velmora::TProgSettings{};
    }
    void TearDown() override
    {
        // The handler goes before the library is released, because its destructor still calls
        // Quorvix (unregistering, disconnect, QV_Done).
        handler.reset();
        sim().QVSIM_Reset();
        velmora::ReleaseQuorvixLibrary();
        velmora::SetQuorvixLibraryFolder("");
    }

    // Units "Alpha" (in use), "Alpha", "Beta", "alpha".
    void addUnits()
    {
        // Unit 0 is in use, units 0 and 1 share a name, and unit 3 differs only in case; together
        // they exercise findByName's rules.
        for (auto u : {simUnit("Alpha", true), simUnit("Alpha"), simUnit("Beta", false, 2), simUnit("alpha")})
            sim().QVSIM_AddUnit(&u);
    }
    void make()
    {
        // Constructing the handler binds Quorvix and calls QV_Init; the recorder is attached
        // afterwards, so it sees only events that come later.
        handler = std::make_unique<velmora::TScannerDeviceEngineHandler>();
        recorder.attach(*handler);
    }

    std::unique_ptr<velmora::TScannerDeviceEngineHandler> handler;
    Recorder recorder;
};

// ---- binding ----

TEST_F(ScannerClient, MissingLibraryAndMissingFunctionEndStartUpWithTheLoaderTexts)
{
    TempDir empty("no-quorvix");
    velmora::SetQuorvixLibraryFolder(empty.path());
    const std::string notFound = "Error loading Scanner Device library. libquorvix.so not foud / loaded";
    try {
        velmora::TScannerDeviceEngineHandler h;
        FAIL() << "a handler came up without the library";
    } catch (const lintara::ELibraryLoadError& e) {
        EXPECT_EQ(e.what(), notFound);
    }
    // A failed load leaves the function table empty, so nothing half-bound is left to call.
    EXPECT_FALSE(velmora::quorvixFunctions().QV_Init) << "a failed bind leaves no table";

    // A library without QV_EnumScanners: the first missing function in the
    // binding order is named, followed by the system's text.
    velmora::ReleaseQuorvixLibrary();
    velmora::SetQuorvixLibraryFolder(BRELM_CLIENTS_VARIANTS "/no-QV_EnumScanners");
    const std::string prefix = "Error loading Scanner Device library. Func QV_EnumScanners\r\n";
    // The second attempt must raise the same text, so the failed bind is not left cached as a
    // partial table.
    for (int attempt = 0; attempt < 2; ++attempt) {  // a retry raises the same text
        try {
            velmora::BindQuorvixFunctions();
            FAIL() << "bound a library that lacks a function";
        } catch (const lintara::ELibraryLoadError& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.substr(0, prefix.size()), prefix);
            EXPECT_NE(text.find("QV_EnumScanners", prefix.size()), std::string::npos) << text;
        }
        EXPECT_FALSE(velmora::quorvixFunctions().QV_Init);
    }
    EXPECT_TRUE(velmora::quorvixLoader().libraryPath().rfind(BRELM_CLIENTS_VARIANTS, 0) == 0);

    // Back to the program's folder: the real stand-in binds.
    velmora::ReleaseQuorvixLibrary();
    velmora::SetQuorvixLibraryFolder("");
    // With the override cleared, the loader path is the program's folder again.
    EXPECT_EQ(velmora::quorvixLoader().libraryPath(), binPath("libquorvix.so"));
    ASSERT_NO_THROW(make());
    EXPECT_TRUE(handler->DidInit());
}

// ---- life cycle ----

TEST_F(ScannerClient, CreateAndDestroyCallQuorvixInOrder)
{
    sim().QVSIM_SetVersion("9.8.7", nullptr);
    make();
    EXPECT_TRUE(handler->DidInit());
    EXPECT_EQ(handler->Version(), "9.8.7");
    EXPECT_EQ(handler->ActiveUnitIndex(), -1);
    // Construction calls QV_Version twice, then registers the three callbacks in data, event,
    // error order.
    EXPECT_EQ(sim().calls(),
              (std::vector<std::string>{"QV_Init", "QV_Version", "QV_Version", "QV_SetDataCallBack",
                                        "QV_SetEventCallBack", "QV_SetErrorCallBack"}));

    // Not connected: unregister in the same order, no disconnect, QV_Done.
    sim().QVSIM_ClearCallLog();
    handler.reset();
    auto lines = logLines(sim().log());
    std::vector<std::string> names = callNames(sim().log());
    EXPECT_EQ(names, (std::vector<std::string>{"QV_SetDataCallBack", "QV_SetEventCallBack",
                                               "QV_SetErrorCallBack", "QV_IsConnected", "QV_Done"}));
    // The three unregistering calls pass null for both callback and user data; the log shows
    // arguments and result after the '('.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i].substr(lines[i].find('(')), "(null,null)=0") << lines[i];

    // Connected: the unit is disconnected before QV_Done.
    addUnits();
    make();
    // Unit 1 is connectable; unit 0 is the one marked in use.
    ASSERT_TRUE(handler->connect(1));
    sim().QVSIM_ClearCallLog();
    handler.reset();
    EXPECT_EQ(callNames(sim().log()),
              (std::vector<std::string>{"QV_SetDataCallBack", "QV_SetEventCallBack", "QV_SetErrorCallBack",
                                        "QV_IsConnected", "QV_Disconnect", "QV_Done"}));
}

TEST_F(ScannerClient, FailedInitRegistersCallbacksButConnectsAndEnumeratesNothing)
{
    addUnits();
    // QV_Init answers 99; the handler must still register its callbacks once.
    sim().QVSIM_FailFunction("QV_Init", 99);
    make();
    EXPECT_FALSE(handler->DidInit());
    EXPECT_EQ(countOf(sim().calls(), "QV_SetEventCallBack"), 1);

    sim().QVSIM_ClearCallLog();
    EXPECT_FALSE(handler->connected());
    // Before a good QV_Init, connectEX fails without calling Quorvix at all.
    EXPECT_FALSE(handler->connectEX(1, false, true));
    EXPECT_TRUE(sim().calls().empty()) << "connectEX must not call Quorvix before a good QV_Init";

    // getUnits still scans, answers the count the scan reported (0 here) and never calls
    // QV_EnumScanners.
    EXPECT_EQ(handler->getUnits(nullptr), 0) << "the count is what QV_ScanForScannerDevices reported";
    EXPECT_TRUE(handler->scanners().empty());
    EXPECT_EQ(sim().calls(), (std::vector<std::string>{"QV_ScanForScannerDevices"}));

    sim().QVSIM_ClearCallLog();
    handler.reset();
    // No QV_Done is sent for a library whose QV_Init failed.
    EXPECT_EQ(countOf(sim().calls(), "QV_Done"), 0);
}

// ---- units ----

TEST_F(ScannerClient, EnumerationCopiesEveryRecordAndReportsEachUnit)
{
    addUnits();
    make();
    struct Seen {
        int32_t idx, count;
        std::string name;
        bool sender;
    };
    std::vector<Seen> seen;
    // The callback sees each unit's own index, the total count and the handler itself as sender;
    // the copies are kept in scanners().
    EXPECT_EQ(handler->getUnits([&](velmora::TScannerDeviceEngineHandler* sender, int32_t idx, int32_t count,
                                    const velmora::TScannerDeviceInfo& unit) {
        seen.push_back({idx, count, unit.name(), sender == handler.get()});
    }),
              4);
    ASSERT_EQ(seen.size(), 4u);
    ASSERT_EQ(handler->scanners().size(), 4u);
    const char* names[] = {"Alpha", "Alpha", "Beta", "alpha"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].idx, i);
        EXPECT_EQ(seen[i].count, 4);
        EXPECT_EQ(seen[i].name, names[i]);
        EXPECT_TRUE(seen[i].sender);
        const velmora::TScannerDeviceInfo& u = handler->scanners()[i];
        EXPECT_EQ(u.idx, i);
        EXPECT_EQ(u.name(), names[i]);
        EXPECT_EQ(u.info(), std::string("info of ") + names[i]);
        EXPECT_EQ(u.properties.ImageDPI, 600);
    }
    // Per-unit fields survive the copy: unit 0 is in use and Beta keeps subtype 2.
    EXPECT_EQ(handler->scanners()[0].inUse, 1);
    EXPECT_EQ(handler->scanners()[2].subtype, 2);
}

TEST_F(ScannerClient, FindByNameTakesTheFirstFreeUnitOfExactlyThatName)
{
    addUnits();
    make();
    // Without `activate` nothing is enumerated, so an empty list finds nothing.
    sim().QVSIM_ClearCallLog();
    // With activate false nothing is enumerated, so an empty list finds nothing.
    EXPECT_EQ(handler->findByName("Beta", false), -1);
    EXPECT_EQ(countOf(sim().calls(), "QV_EnumScanners"), 0);

    struct Case {
        const char* name;
        int32_t expected;
        int32_t activeAfter;
    };
    // Trace "Alpha": unit 0 matches but is in use, so unit 1 is chosen. Matching is exact and
    // case-sensitive, so "ALPHA" finds nothing, and a miss keeps the active unit from the previous
    // case.
    const Case cases[] = {
        {"Alpha", 1, 1},                                      // the first "Alpha" is in use
        {"Beta", 2, 2},   {"alpha", 3, 3}, {"ALPHA", -1, 3},  // no match: the active unit stays
        {"Gamma", -1, 3}, {"", -1, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(handler->findByName(c.name, true), c.expected) << c.name;
        EXPECT_EQ(handler->ActiveUnitIndex(), c.activeAfter) << c.name;
    }
    // Without activate a match is answered but does not become active.
    EXPECT_EQ(handler->findByName("Beta", false), 2);
    EXPECT_EQ(handler->ActiveUnitIndex(), 3);
}

TEST_F(ScannerClient, ActiveUnitInfoAndNameFollowTheUnitsOwnIndex)
{
    addUnits();
    make();
    // With no active unit the record has idx -1, inUse 1, subtype -1 and no name or abilities.
    const velmora::TScannerDeviceInfo none = handler->ActiveUnitInfo();
    EXPECT_EQ(none.idx, -1);
    EXPECT_EQ(none.inUse, 1);
    EXPECT_EQ(none.subtype, -1);
    EXPECT_EQ(none.name(), "");
    EXPECT_EQ(none.properties.CanDoImages + none.properties.CanDoRFID + none.properties.CanDoBarcodes, 0);
    EXPECT_EQ(handler->ActiveUnitName(), "");

    handler->selFirst();
    EXPECT_EQ(handler->ActiveUnitIndex(), 0);
    // The active name is the unit's name followed by its info in parentheses.
    EXPECT_EQ(handler->ActiveUnitName(), "Alpha (info of Alpha)");
    EXPECT_EQ(handler->findByName("Beta", true), 2);
    EXPECT_EQ(handler->ActiveUnitInfo().subtype, 2);

    // An index that no listed unit has gives the empty record, never a
    // neighbouring entry or a read past the list.
    EXPECT_FALSE(handler->connect(7));
    EXPECT_EQ(handler->ActiveUnitIndex(), 7);
    EXPECT_EQ(handler->ActiveUnitInfo().idx, -1);
    EXPECT_EQ(handler->ActiveUnitName(), "");
}

// ---- connection ----

TEST_F(ScannerClient, ConnectExSetsDeliveryConnectsAndRemembersTheUnit)
{
    addUnits();
    make();
    handler->getUnits(nullptr);
    sim().QVSIM_ClearCallLog();
    // Arguments (1, false, true): images are switched off and barcodes on before the connected
    // check, then the unit is connected and its record fetched. The settings remember both the
    // unit's id and its name.
    EXPECT_TRUE(handler->connectEX(1, false, true));
    const std::vector<std::string> lines = logLines(sim().log());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "QV_SetImagesEnabled(0)=0");
    EXPECT_EQ(lines[1], "QV_SetBarcodesEnabled(1)=0");
    EXPECT_EQ(lines[2], "QV_IsConnected()=0");
    EXPECT_EQ(lines[3], "QV_Connect(1)=0");
    EXPECT_EQ(callNames(lines[4])[0], "QV_GetConnectedDeviceInfo");
    EXPECT_TRUE(handler->connected());
    EXPECT_FALSE(handler->ImagesEnabled());
    EXPECT_TRUE(handler->BarcodeEnabled());
    EXPECT_EQ(velmora::ProgSettings().LastScannerID, 1);
    EXPECT_EQ(velmora::ProgSettings().LastScannerName, "Alpha");

    // While connected: false, nothing connected, but the requested unit is
    // the active one.
    sim().QVSIM_ClearCallLog();
    // A connect while connected is refused without calling Quorvix; the active index still moves
    // to 2, but the remembered unit stays 1.
    EXPECT_FALSE(handler->connect(2));
    EXPECT_EQ(countOf(sim().calls(), "QV_Connect"), 0);
    EXPECT_EQ(handler->ActiveUnitIndex(), 2);
    EXPECT_EQ(velmora::ProgSettings().LastScannerID, 1);

    // The first disconnect succeeds; a second finds nothing connected and returns false.
    EXPECT_TRUE(handler->disconnect());
    EXPECT_FALSE(handler->connected());
    EXPECT_FALSE(handler->disconnect()) << "nothing left to disconnect";
    EXPECT_EQ(handler->ActiveUnitIndex(), 2) << "disconnect keeps the active index";
}

TEST_F(ScannerClient, ConnectRefusalsLeaveTheUnitUnconnected)
{
    addUnits();
    make();
    handler->getUnits(nullptr);
    struct Case {
        int32_t unit;
        bool reachesQuorvix;
        int32_t activeAfter;
    };
    // Negative indexes never reach Quorvix and set the active index to -1. Other indexes are
    // passed to QV_Connect and become active even when refused, and no record is fetched after a
    // refusal.
    const Case cases[] = {
        {0, true, 0},     // in use elsewhere: Quorvix refuses
        {9, true, 9},     // no such unit: Quorvix refuses
        {-1, false, -1},  // never an index below 0
        {-5, false, -1},
    };
    for (const Case& c : cases) {
        sim().QVSIM_ClearCallLog();
        EXPECT_FALSE(handler->connect(c.unit)) << c.unit;
        EXPECT_EQ(countOf(sim().calls(), "QV_Connect"), c.reachesQuorvix ? 1 : 0) << c.unit;
        EXPECT_EQ(countOf(sim().calls(), "QV_GetConnectedDeviceInfo"), 0) << c.unit;
        EXPECT_EQ(handler->ActiveUnitIndex(), c.activeAfter) << c.unit;
        EXPECT_FALSE(handler->connected());
    }
    // No refused connect touched the remembered unit.
    EXPECT_EQ(velmora::ProgSettings().LastScannerID, -1);
    EXPECT_EQ(velmora::ProgSettings().LastScannerName, "");
}

TEST_F(ScannerClient, ConnectRefreshesTheListEntryOfThatUnit)
{
    addUnits();
    make();
    handler->getUnits(nullptr);
    // The unit's record changes in Quorvix after the enumeration (unplug
    // the first unit: every later one moves down one place).
    sim().QVSIM_RemoveUnit(0);
    // Connecting replaces only the list entry whose idx is 1 with the fetched record, so entries 1
    // and 2 both read "Beta".
    ASSERT_TRUE(handler->connect(1));
    // Quorvix's unit 1 is now "Beta"; the entry with idx 1 takes its record,
    // the others stay as enumerated.
    ASSERT_EQ(handler->scanners().size(), 4u);
    EXPECT_EQ(handler->scanners()[1].name(), "Beta");
    EXPECT_EQ(handler->scanners()[2].name(), "Beta");
    EXPECT_EQ(handler->scanners()[0].name(), "Alpha");
    EXPECT_EQ(velmora::ProgSettings().LastScannerID, 1);
    // The remembered name comes from the refreshed record, not from the enumerated one.
    EXPECT_EQ(velmora::ProgSettings().LastScannerName, "Beta");
}

// ---- preferred readers, serial, versions, switches ----

TEST_F(ScannerClient, PreferredNfcReadersInOrderSkippingRefusedRecords)
{
    addUnits();
    // The 300-character name fills the 256-byte field, so the list must give exactly 256
    // characters.
    const std::string longName(300, 'R');  // fills the 256-byte field, no terminator
    sim().QVSIM_AddPreferredNFC(1, "ACS ACR1252 PICC 0", 0);
    // A record answered with status 5 is left out of the list.
    sim().QVSIM_AddPreferredNFC(1, "refused", 5);
    sim().QVSIM_AddPreferredNFC(1, "Virtual PCD 00 00", 0);
    sim().QVSIM_AddPreferredNFC(1, longName.c_str(), 0);
    sim().QVSIM_SetSerial(1, "SN-0042");
    make();
    // Not connected: an empty list and the "<not connected>" serial text.
    EXPECT_TRUE(handler->getConnectedNFCPrefs().empty()) << "not connected";
    EXPECT_EQ(handler->getConnectedSerial(), "<not connected>");

    ASSERT_TRUE(handler->connect(1));
    std::vector<std::string> names{"stale"};
    handler->getConnectedNFCPrefs(names);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "ACS ACR1252 PICC 0");
    EXPECT_EQ(names[1], "Virtual PCD 00 00");
    EXPECT_EQ(names[2], std::string(256, 'R'));
    EXPECT_EQ(handler->getConnectedSerial(), "SN-0042");

    sim().QVSIM_FailFunction("QV_ConnectedSerial", 3);
    // A failing serial call gives the same text as not being connected.
    EXPECT_EQ(handler->getConnectedSerial(), "<not connected>");
}

TEST_F(ScannerClient, VersionExtrasSplitIntoLines)
{
    struct Case {
        const char* extras;
        std::vector<std::string> lines;
    };
    // CR LF or a lone CR splits lines; a trailing break adds no empty line, and empty extras give
    // no lines.
    const Case cases[] = {
        {"line 1\r\nline 2\r\nline 3", {"line 1", "line 2", "line 3"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"one", {"one"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        sim().QVSIM_SetVersion(nullptr, c.extras);
        make();
        std::vector<std::string> lines{"stale"};
        handler->getVerExtraStrs(lines);
        EXPECT_EQ(lines, c.lines) << c.extras;
        // VersionExtras keeps the raw text, breaks included.
        EXPECT_EQ(handler->VersionExtras(), c.extras);
        handler.reset();
    }
    sim().QVSIM_FailFunction("QV_Version", 99);
    sim().QVSIM_FailFunction("QV_VersionExtras", 99);
    make();
    // Failing version calls leave both strings empty instead of failing construction.
    EXPECT_EQ(handler->Version(), "");
    EXPECT_EQ(handler->VersionExtras(), "");
}

TEST_F(ScannerClient, BarcodeAndImageSwitchesReadBack)
{
    make();
    for (bool on : {true, false}) {
        // The switches are read back from the handler before any unit is connected.
        handler->SetBarcodeEnabled(on);
        handler->SetImagesEnabled(!on);
        EXPECT_EQ(handler->BarcodeEnabled(), on);
        EXPECT_EQ(handler->ImagesEnabled(), !on);
    }
}

TEST_F(ScannerClient, DrawIconPaintsOnlyInsideTheCanvas)
{
    addUnits();
    make();
    // An RGB32 canvas is converted to ARGB32 before drawing. The 48 by 48 rectangle at (10,10) is
    // clipped to the 20 by 20 canvas, so (15,15) is painted and (5,5) is not.
    QImage canvas(20, 20, QImage::Format_RGB32);  // another format: converted first
    canvas.fill(Qt::white);
    sim().QVSIM_ClearCallLog();
    EXPECT_TRUE(handler->drawIcon(2, canvas, QRect(10, 10, 48, 48)));
    EXPECT_EQ(canvas.format(), QImage::Format_ARGB32);
    EXPECT_EQ(logLines(sim().log()).at(0).substr(0, 21), "QV_DrawScannerIcon(2,");
    EXPECT_NE(canvas.pixel(15, 15), QColor(Qt::white).rgb()) << "painted inside the rectangle";
    EXPECT_EQ(canvas.pixel(5, 5), QColor(Qt::white).rgb()) << "untouched outside it";

    sim().QVSIM_ClearCallLog();
    // A negative unit, a rectangle wholly off the canvas or a null image are refused before any
    // call to Quorvix; unit 9 does reach Quorvix, which refuses it.
    EXPECT_FALSE(handler->drawIcon(-1, canvas, canvas.rect()));
    EXPECT_FALSE(handler->drawIcon(2, canvas, QRect(30, 30, 5, 5))) << "nothing of it on the canvas";
    QImage none;
    EXPECT_FALSE(handler->drawIcon(2, none, QRect(0, 0, 4, 4)));
    EXPECT_TRUE(sim().calls().empty());
    EXPECT_FALSE(handler->drawIcon(9, canvas, canvas.rect())) << "Quorvix knows no unit 9";
}

TEST(ScannerDeviceInfo, CleanNameRemovesTheBrandOnce)
{
    struct Case {
        const char* name;
        const char* clean;
    };
    // The match ignores case, the domain form is removed before the bare word, and only the first
    // of each goes. Trace: "dormisk.com Dormisk X" loses the domain to become " Dormisk X", then
    // the word to become "  X"; the blanks around removed text stay.
    const Case cases[] = {
        {"Dormisk Scanner", " Scanner"},
        {"Dormisk Dormisk ATOM", " Dormisk ATOM"},  // only the first brand word
        {"dormisk.com Dormisk X", "  X"},           // domain first, then the word
        {"ATOM by DORMISK.COM", "ATOM by "},
        {"Plain scanner", "Plain scanner"},
    };
    for (const Case& c : cases) {
        velmora::TScannerDeviceInfo info{};
        std::strncpy(info.Name, c.name, sizeof info.Name - 1);
        EXPECT_EQ(info.cleanName(), c.clean) << c.name;
    }
    velmora::TScannerDeviceInfo full{};
    // A Name field full to its 128 bytes with no terminator is read as exactly 128 characters.
    std::memset(full.Name, 'N', sizeof full.Name);  // no terminator in the field
    EXPECT_EQ(full.name(), std::string(128, 'N'));
}

// ---- events from the stand-in's thread ----

TEST_F(ScannerClient, CallbacksArriveOnTheMainThreadInOrderAsCopies)
{
    addUnits();
    make();
    const std::string mrz = "P<UTOERIKSSON<<ANNA<MARIA\r\nL898902C36UTO";
    const std::vector<uint8_t> blob{0x00, 0xFF, 0x10, 0x7F};
    ASSERT_EQ(sim().QVSIM_LayDocument(1, reinterpret_cast<const uint8_t*>(mrz.data()),
                                      static_cast<int32_t>(mrz.size())),
              0);
    // The p1 to p4 values, the negative one included, must come through unchanged.
    sim().QVSIM_FireData(99, blob.data(), static_cast<int32_t>(blob.size()), 1, -2, 3, uintptr_t{0xDEADBEEF});
    sim().QVSIM_FireData(18, nullptr, 0, 0, 0, 0, 0);
    sim().QVSIM_FireError(42);
    sim().QVSIM_FireEvent(7);
    ASSERT_EQ(sim().QVSIM_WaitIdle(10000), 0);
    // The stand-in has delivered everything on its own thread; none of it
    // has run yet, because it waits for the main thread's event loop.
    EXPECT_TRUE(recorder.items.empty());

    ASSERT_TRUE(pumpUntil([&] { return recorder.items.size() >= 6; }));
    const auto& it = recorder.items;
    ASSERT_EQ(it.size(), 6u);
    EXPECT_EQ(it[0].kind, 'e');
    EXPECT_EQ(it[0].code, 3);
    EXPECT_EQ(it[1].kind, 'd');
    EXPECT_EQ(it[1].code, 1);
    EXPECT_EQ(it[1].bytes, bytesOf(mrz));
    EXPECT_EQ(it[2].code, 99);
    EXPECT_EQ(it[2].bytes, blob);
    EXPECT_EQ(it[2].p1, 1);
    EXPECT_EQ(it[2].p2, -2);
    EXPECT_EQ(it[2].p3, 3);
    EXPECT_EQ(it[2].p4, uintptr_t{0xDEADBEEF});
    EXPECT_EQ(it[3].code, 18);
    // Null data with length 0 arrives as empty bytes.
    EXPECT_TRUE(it[3].bytes.empty());
    EXPECT_EQ(it[4].kind, 'r');
    EXPECT_EQ(it[4].code, 42);
    EXPECT_EQ(it[5].kind, 'e');
    EXPECT_EQ(it[5].code, 7);
    for (const Delivery& d : it) EXPECT_TRUE(d.onMain) << d.kind << d.code;
}

TEST_F(ScannerClient, IconEventDrawsTheActiveUnitOnceBeforeTheWindowHearsOfIt)
{
    addUnits();
    make();
    ASSERT_TRUE(handler->connect(3));
    sim().QVSIM_ClearCallLog();
    std::vector<std::string> drawsSeenByHandler;
    handler->SetOnGotEvent([&](int32_t code) {
        // The log is captured inside the callback, so it shows what the handler drew before
        // passing event 10 on.
        if (code == 10) drawsSeenByHandler = logLines(sim().log());
    });
    sim().QVSIM_FireEvent(10);
    ASSERT_TRUE(pumpUntil([&] { return !drawsSeenByHandler.empty(); }));
    ASSERT_EQ(drawsSeenByHandler.size(), 1u);
    EXPECT_EQ(drawsSeenByHandler[0].substr(0, 21), "QV_DrawScannerIcon(3,");
    // One draw, of the active unit 3, into the rectangle at (0,0) of 48 by 48.
    EXPECT_NE(drawsSeenByHandler[0].find(",0,0,48,48)=0"), std::string::npos) << drawsSeenByHandler[0];

    // Other events draw nothing.
    sim().QVSIM_ClearCallLog();
    bool seen = false;
    handler->SetOnGotEvent([&](int32_t code) { seen = code == 3; });
    sim().QVSIM_FireEvent(3);
    ASSERT_TRUE(pumpUntil([&] { return seen; }));
    EXPECT_EQ(countOf(sim().calls(), "QV_DrawScannerIcon"), 0);
}

TEST_F(ScannerClient, QuorvixDoneWhileDeliveringReturnsAndLateCallbacksAreDropped)
{
    addUnits();
    make();
    std::atomic<int> handled{0};
    handler->SetOnGotEvent([&](int32_t) { ++handled; });
    for (int i = 0; i < 500; ++i) sim().QVSIM_FireEvent(20);
    {
        Watchdog dog("destroying the scanner client (QV_Done) during deliveries");
        // QV_Done runs while deliveries may be in flight; the destruction must return.
        handler.reset();
    }
    // Pumping after destruction runs anything still posted; none of it may reach the gone
    // handler's callback.
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(handled.load(), 0) << "nothing reaches a handler that has gone";
}

// ---- the MRZ text of data types 1 and 18 ----

TEST(ScannerMrzText, BytesBelowSixteenBecomeBlanks)
{
    EXPECT_TRUE(velmora::IsMrzDataType(1));
    EXPECT_TRUE(velmora::IsMrzDataType(18));
    EXPECT_FALSE(velmora::IsMrzDataType(2));
    EXPECT_FALSE(velmora::IsMrzDataType(0));

    const std::vector<uint8_t> data{'P', '<', 0x0D, 0x0A, 'L', 0x00, 0x0F, 0x10, 0x1F, 0x09, 'X'};
    // Bytes below 0x10 become blanks and 0x10 and above are kept: CR LF gives two blanks, 0x00 and
    // 0x0F two more, 0x10 and 0x1F stay, and the tab becomes one blank.
    EXPECT_EQ(velmora::MrzTextFromScannerData(data.data(), static_cast<int32_t>(data.size())),
              std::string("P<  L  \x10\x1F X"));
    // Null data or a negative length gives empty text.
    EXPECT_EQ(velmora::MrzTextFromScannerData(nullptr, 5), "");
    EXPECT_EQ(velmora::MrzTextFromScannerData(data.data(), -1), "");
}

TEST(ScannerMrzText, SixtyCharactersAreAlsoOfferedAsTwoLinesOf44)
{
    const std::string line1 = "I<UTOD231458907<<<<<<<<<<<<<<<";  // 30
    const std::string line2 = "7408122F1204159UTO<<<<<<<<<<<6";  // 30
    ASSERT_EQ(line1.size(), 30u);
    ASSERT_EQ(line2.size(), 30u);
    const std::string fill(14, '<');

    // Exactly 60 characters give two texts: as given, then each 30-character half padded with 14
    // '<' to 44, so 88 in all.
    const std::vector<std::string> sixty = velmora::MrzTextsToParse(line1 + line2);
    ASSERT_EQ(sixty.size(), 2u);
    EXPECT_EQ(sixty[0], line1 + line2) << "first as it is";
    EXPECT_EQ(sixty[1], line1 + fill + line2 + fill);
    EXPECT_EQ(sixty[1].size(), 88u);
    EXPECT_EQ(velmora::ExpandSixtyCharacterMrz(line1 + line2), sixty[1]);

    // 61 (a line break turned blank) and 59 are passed on unchanged.
    for (const std::string& other : {line1 + " " + line2, (line1 + line2).substr(1), std::string()}) {
        // Any length other than 60 gives only the text as given.
        EXPECT_EQ(velmora::MrzTextsToParse(other), std::vector<std::string>{other});
        EXPECT_EQ(velmora::ExpandSixtyCharacterMrz(other), other);
    }

    // Counted in characters, not bytes: 59 + one two-byte character.
    const std::string wide = line1 + line2.substr(0, 29) + "\xC3\x84";
    // 61 bytes but 60 characters, so it is expanded, and the split falls after 30 characters.
    ASSERT_EQ(wide.size(), 61u);
    EXPECT_EQ(velmora::ExpandSixtyCharacterMrz(wide), line1 + fill + line2.substr(0, 29) + "\xC3\x84" + fill);
}

TEST_F(ScannerClient, ALaidDocumentOfType18ArrivesAsMrzText)
{
    addUnits();
    make();
    std::string text;
    handler->SetOnGotData(
        [&](int32_t type, const uint8_t* data, int32_t len, int32_t, int32_t, int32_t, uintptr_t) {
            if (velmora::IsMrzDataType(type)) text = velmora::MrzTextFromScannerData(data, len);
        });
    // Each CR becomes a blank, so the two 30-character lines arrive as 62 characters with a blank
    // after each.
    const std::string mrz = "I<UTOD231458907<<<<<<<<<<<<<<<\r7408122F1204159UTO<<<<<<<<<<<6\r";
    ASSERT_EQ(sim().QVSIM_LayDocument(18, reinterpret_cast<const uint8_t*>(mrz.data()),
                                      static_cast<int32_t>(mrz.size())),
              0);
    ASSERT_TRUE(pumpUntil([&] { return !text.empty(); }));
    EXPECT_EQ(text, "I<UTOD231458907<<<<<<<<<<<<<<< 7408122F1204159UTO<<<<<<<<<<<6 ");
    EXPECT_EQ(velmora::MrzTextsToParse(text).size(), 1u) << "62 characters: not the 60-character form";
}

}  // namespace
