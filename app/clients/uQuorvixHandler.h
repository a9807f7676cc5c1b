// The scanner driver client: one program-wide object that binds Quorvix,
// initialises it, turns its callbacks into events of its own, keeps the
// list of scanner units and the active unit, and reads the NFC reader names
// Quorvix prefers for the connected unit.
//
// Main thread only. Quorvix calls back on a thread of its own: the data,
// event and error callbacks copy what they get and hand it to the thread
// that made the handler, without waiting, so QV_Disconnect and QV_Done can
// never wait on a callback that waits on them. The handler's events
// therefore always run on that thread, from its event loop.
//
// Units are addressed by their own `idx` (Quorvix's enumeration index),
// never by a position in the unit list.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/clients/main_thread_post.h"
#include "app/clients/uQuorvix.h"
class QObject;

namespace velmora {

class TScannerDeviceEngineHandler;

// Data from the scanner: `Data` (DataLen bytes) is a copy that is valid
// during the call.
using TScannerGotData = std::function<void(int32_t DataType, const uint8_t* Data, int32_t DataLen, int32_t P1,
                                           int32_t P2, int32_t P3, uintptr_t P4)>;
using TScannerGotEvent = std::function<void(int32_t EventType)>;
using TScannerGotError = std::function<void(int32_t DataType)>;
using TScannerEnumCallBack = std::function<void(TScannerDeviceEngineHandler* sender, int32_t idx,
                                                int32_t count, const TScannerDeviceInfo& scanner)>;

class TScannerDeviceEngineHandler {
public:
    // Binds Quorvix (ELibraryLoadError when the library or a function is
    // missing), QV_Init, the version text, then registers the data, event
    // and error callbacks, even when QV_Init failed.
    TScannerDeviceEngineHandler();
    // Unregisters the callbacks, disconnects, QV_Done after a good QV_Init.
    ~TScannerDeviceEngineHandler();
    TScannerDeviceEngineHandler(const TScannerDeviceEngineHandler&) = delete;
    TScannerDeviceEngineHandler& operator=(const TScannerDeviceEngineHandler&) = delete;

    // Makes unit `sidx` the active one whatever follows; connects it when no
    // unit is connected. True when it was connected now; the connected
    // unit's index and name go to the settings LastScannerID and
    // LastScannerName. A negative index connects nothing.
    bool connect(int32_t sidx);
    // Sets image and barcode delivery, then connect; false without doing
    // anything when Quorvix is not initialised.
    bool connectEX(int32_t sidx, bool doImages, bool doBarcodes);
    // True when a connected unit was disconnected now.
    bool disconnect();
    bool connected() const;

    // Enumerates the units into scanners(), calling `cb` for each; gives the
    // count that QV_ScanForScannerDevices reported.
    int32_t getUnits(TScannerEnumCallBack cb);
    // The idx of the first unit named exactly `aName` that is not in use, or
    // -1. With `activate`: enumerates first, and the unit becomes active.
    int32_t findByName(const std::string& aName, bool activate);
    // Enumerates; the first unit becomes active when there is one.
    void selFirst();

    // The active unit's record; without one: idx -1, inUse set, subtype -1,
    // empty texts, no properties.
    TScannerDeviceInfo ActiveUnitInfo() const;
    // "Name (Info)" of the active unit, or "".
    std::string ActiveUnitName() const;
    // Draws unit `sidx`'s icon into `aRect` of the picture (turned into 32-bit
    // ARGB when it is not); true when Quorvix drew it.
    bool drawIcon(int32_t sidx, QImage& aCanvas, const QRect& aRect);

    // The NFC reader names preferred for the connected unit, in Quorvix's
    // order; records Quorvix refuses are left out.
    void getConnectedNFCPrefs(std::vector<std::string>& aDevs);
    std::vector<std::string> getConnectedNFCPrefs();
    // The connected unit's serial number, or "<not connected>".
    std::string getConnectedSerial();
    // The extra version lines ("" unless Quorvix gives at least one byte),
    // and the same split into lines.
    std::string VersionExtras();
    void getVerExtraStrs(std::vector<std::string>& strs);

    bool BarcodeEnabled();
    void SetBarcodeEnabled(bool value);
    bool ImagesEnabled();
    void SetImagesEnabled(bool value);

    const std::string& Version() const { return fVersion; }
    bool DidInit() const { return fDidInit; }
    int32_t ActiveUnitIndex() const { return factiveunit; }
    const std::vector<TScannerDeviceInfo>& scanners() const { return fScanners; }

    QObject* ParentForm() const { return FParentForm; }
    void SetParentForm(QObject* form) { FParentForm = form; }

    const TScannerGotData& OnGotData() const { return FOnGotData; }
    void SetOnGotData(TScannerGotData handler) { FOnGotData = std::move(handler); }
    const TScannerGotEvent& OnGotEvent() const { return FOnGotEvent; }
    void SetOnGotEvent(TScannerGotEvent handler) { FOnGotEvent = std::move(handler); }
    const TScannerGotError& OnGotError() const { return FOnGotError; }
    void SetOnGotError(TScannerGotError handler) { FOnGotError = std::move(handler); }

private:
    static void QV_STDCALL dataCallBack(int32_t unit, int32_t dataType, const uint8_t* data, int32_t dataLen,
                                        int32_t p1, int32_t p2, int32_t p3, uintptr_t p4, void* userData);
    static void QV_STDCALL eventCallBack(int32_t unit, int32_t eventCode, void* userData);
    static void QV_STDCALL errorCallBack(int32_t unit, int32_t errorCode, void* userData);
    static void QV_STDCALL enumCallBack(int32_t idx, int32_t count, const TScannerDeviceInfo* info,
                                        void* userData);

    void gotData(int32_t dataType, const std::vector<uint8_t>& data, int32_t p1, int32_t p2, int32_t p3,
                 uintptr_t p4);
    void gotEvent(int32_t eventCode);
    void gotError(int32_t errorCode);
    const TScannerDeviceInfo* unitByIdx(int32_t idx) const;

    TQuorvixFunctions fQv;  // the bound table, copied once
    bool fDidInit = false;
    std::string fVersion;
    int32_t factiveunit = -1;
    std::vector<TScannerDeviceInfo> fScanners;
    TScannerEnumCallBack useCB;
    bool fEnumerating = false;
    QObject* FParentForm = nullptr;
    TScannerGotData FOnGotData;
    TScannerGotEvent FOnGotEvent;
    TScannerGotError FOnGotError;
    TMainThreadPost fPost;  // last: closed first when the handler goes
};

// ---- The MRZ text that data types 1 and 18 carry ----

// Data types 1 and 18 carry the MRZ text.
bool IsMrzDataType(int32_t dataType);
// The bytes as 8-bit text, every byte below 16 (line breaks included)
// turned into a blank.
std::string MrzTextFromScannerData(const uint8_t* data, int32_t length);
// A text of exactly 60 characters as two lines of 44: each 30-character
// half followed by 14 fillers "<". Any other text is given back unchanged.
std::string ExpandSixtyCharacterMrz(const std::string& text);
// The texts to offer the MRZ client, in order, until one parses: the text
// as it is, and for a text of exactly 60 characters then its two-line form
// (a document whose own parser takes the 60 characters is not forced into
// the 44-character form).
std::vector<std::string> MrzTextsToParse(const std::string& text);

}  // namespace velmora
