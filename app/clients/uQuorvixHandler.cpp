#include "app/clients/uQuorvixHandler.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "app/settings/uProgSettings.h"
#include "platform/export_guard.h"

namespace velmora {

namespace {

// Bounds on what the library reports, so a wrong length or count can
// neither read past a buffer nor make the program loop for ever.
constexpr int32_t kMaxText = 64 * 1024;
constexpr int32_t kMaxData = 64 * 1024 * 1024;
constexpr int32_t kMaxPreferredReaders = 256;
constexpr int32_t kIconSize = 48;

using TTwoCallFn = int32_t(QV_STDCALL*)(char*, int32_t*);

// A text through the two-call protocol; none when either call fails.
std::optional<std::string> twoCallText(TTwoCallFn fn)
{
    if (!fn) return std::nullopt;
    int32_t length = 0;
    if (fn(nullptr, &length) != 0) return std::nullopt;
    if (length <= 0) return std::string();
    length = std::min(length, kMaxText);
    std::string text(static_cast<std::size_t>(length), '\0');
    int32_t copied = length;
    if (fn(text.data(), &copied) != 0) return std::nullopt;
    text.resize(static_cast<std::size_t>(std::clamp(copied, 0, length)));
    return text;
}

TScannerDeviceInfo noUnit()
{
    TScannerDeviceInfo info{};
    info.idx = -1;
    info.inUse = 1;
    info.subtype = -1;
    return info;
}

// Characters of UTF-8 text: bytes that do not continue a sequence.
bool startsCharacter(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

std::size_t characterCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), startsCharacter));
}

// Byte offset of character `n` (the text's size when it has fewer).
std::size_t byteOfCharacter(const std::string& text, std::size_t n)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!startsCharacter(text[i])) continue;
        if (seen == n) return i;
        ++seen;
    }
    return text.size();
}

}  // namespace

TScannerDeviceEngineHandler::TScannerDeviceEngineHandler()
{
    BindQuorvixFunctions();
    fQv = quorvixFunctions();
    factiveunit = -1;
    fDidInit = fQv.QV_Init() == 0;
    fVersion = twoCallText(fQv.QV_Version).value_or(std::string());
    fQv.QV_SetDataCallBack(&dataCallBack, this);
    fQv.QV_SetEventCallBack(&eventCallBack, this);
    fQv.QV_SetErrorCallBack(&errorCallBack, this);
}

TScannerDeviceEngineHandler::~TScannerDeviceEngineHandler()
{
    // Whatever is still on its way to the main thread is dropped.
    fPost.close();
    fQv.QV_SetDataCallBack(nullptr, nullptr);
    fQv.QV_SetEventCallBack(nullptr, nullptr);
    fQv.QV_SetErrorCallBack(nullptr, nullptr);
    disconnect();
    if (fDidInit) fQv.QV_Done();
}

// ---- callbacks (Quorvix's threads): copy, post, return ----

void QV_STDCALL TScannerDeviceEngineHandler::dataCallBack(int32_t, int32_t dataType, const uint8_t* data,
                                                          int32_t dataLen, int32_t p1, int32_t p2, int32_t p3,
                                                          uintptr_t p4, void* userData)
{
    try {
        auto* self = static_cast<TScannerDeviceEngineHandler*>(userData);
        if (!self || dataLen > kMaxData) return;
        std::vector<uint8_t> copy;
        if (data && dataLen > 0) copy.assign(data, data + dataLen);
        self->fPost.post([self, dataType, copy = std::move(copy), p1, p2, p3, p4] {
            self->gotData(dataType, copy, p1, p2, p3, p4);
        });
    } catch (...) {
        // Nothing may unwind into the library's thread.
        plat::reportCaughtException("scanner data callback");
    }
}

void QV_STDCALL TScannerDeviceEngineHandler::eventCallBack(int32_t, int32_t eventCode, void* userData)
{
    try {
        auto* self = static_cast<TScannerDeviceEngineHandler*>(userData);
        if (self) self->fPost.post([self, eventCode] { self->gotEvent(eventCode); });
    } catch (...) {
        plat::reportCaughtException("scanner event callback");
    }
}

void QV_STDCALL TScannerDeviceEngineHandler::errorCallBack(int32_t, int32_t errorCode, void* userData)
{
    try {
        auto* self = static_cast<TScannerDeviceEngineHandler*>(userData);
        if (self) self->fPost.post([self, errorCode] { self->gotError(errorCode); });
    } catch (...) {
        plat::reportCaughtException("scanner error callback");
    }
}

void QV_STDCALL TScannerDeviceEngineHandler::enumCallBack(int32_t idx, int32_t count,
                                                          const TScannerDeviceInfo* info, void* userData)
{
    try {
        auto* self = static_cast<TScannerDeviceEngineHandler*>(userData);
        // Only inside getUnits' own QV_EnumScanners call, on its thread.
        if (!self || !info || !self->fEnumerating || !self->fPost.onOwnerThread()) return;
        TScannerDeviceInfo record;
        std::memcpy(&record, info, sizeof record);
        self->fScanners.push_back(record);
        if (self->useCB) self->useCB(self, idx, count, record);
    } catch (...) {
        plat::reportCaughtException("scanner list callback");
    }
}

// ---- the events, on the main thread ----

void TScannerDeviceEngineHandler::gotData(int32_t dataType, const std::vector<uint8_t>& data, int32_t p1,
                                          int32_t p2, int32_t p3, uintptr_t p4)
{
    if (FOnGotData)
        FOnGotData(dataType, data.empty() ? nullptr : data.data(), static_cast<int32_t>(data.size()), p1, p2,
                   p3, p4);
}

void TScannerDeviceEngineHandler::gotEvent(int32_t eventCode)
{
    if (eventCode == kQvEventIconChanged) {
        QImage icon(kIconSize, kIconSize, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        drawIcon(factiveunit, icon, icon.rect());
    }
    if (FOnGotEvent) FOnGotEvent(eventCode);
}

void TScannerDeviceEngineHandler::gotError(int32_t errorCode)
{
    if (FOnGotError) FOnGotError(errorCode);
}

// ---- operations ----

bool TScannerDeviceEngineHandler::connected() const
{
    return fDidInit && fQv.QV_IsConnected() == 1;
}

bool TScannerDeviceEngineHandler::connect(int32_t sidx)
{
    factiveunit = sidx < 0 ? -1 : sidx;
    if (sidx < 0 || connected()) return false;
    if (fQv.QV_Connect(sidx) != 0) return false;
    TScannerDeviceInfo record{};
    if (fQv.QV_GetConnectedDeviceInfo(&record) == 0) {
        // The list entry of that very unit, found by its own index.
        for (TScannerDeviceInfo& unit : fScanners)
            if (unit.idx == record.idx) unit = record;
        TProgSettings& settings = ProgSettings();
        settings.LastScannerID = record.idx;
        settings.LastScannerName = record.name();
    }
    return true;
}

bool TScannerDeviceEngineHandler::connectEX(int32_t sidx, bool doImages, bool doBarcodes)
{
    if (!fDidInit) return false;
    SetImagesEnabled(doImages);
    SetBarcodeEnabled(doBarcodes);
    return connect(sidx);
}

bool TScannerDeviceEngineHandler::disconnect()
{
    if (!connected()) return false;
    return fQv.QV_Disconnect() == 0;
}

int32_t TScannerDeviceEngineHandler::getUnits(TScannerEnumCallBack cb)
{
    fScanners.clear();
    int32_t count = 0;
    fQv.QV_ScanForScannerDevices(&count);
    useCB = std::move(cb);
    if (fDidInit) {
        fEnumerating = true;
        fQv.QV_EnumScanners(&enumCallBack, this);
        fEnumerating = false;
    }
    return count;
}

int32_t TScannerDeviceEngineHandler::findByName(const std::string& aName, bool activate)
{
    if (activate) getUnits(nullptr);
    for (const TScannerDeviceInfo& unit : fScanners) {
        if (unit.inUse || unit.name() != aName) continue;
        if (activate) factiveunit = unit.idx;
        return unit.idx;
    }
    return -1;
}

void TScannerDeviceEngineHandler::selFirst()
{
    getUnits(nullptr);
    if (!fScanners.empty()) factiveunit = fScanners.front().idx;
}

const TScannerDeviceInfo* TScannerDeviceEngineHandler::unitByIdx(int32_t idx) const
{
    if (idx < 0) return nullptr;
    for (const TScannerDeviceInfo& unit : fScanners)
        if (unit.idx == idx) return &unit;
    return nullptr;
}

TScannerDeviceInfo TScannerDeviceEngineHandler::ActiveUnitInfo() const
{
    const TScannerDeviceInfo* unit = unitByIdx(factiveunit);
    return unit ? *unit : noUnit();
}

std::string TScannerDeviceEngineHandler::ActiveUnitName() const
{
    const TScannerDeviceInfo* unit = unitByIdx(factiveunit);
    return unit ? unit->name() + " (" + unit->info() + ")" : std::string();
}

bool TScannerDeviceEngineHandler::drawIcon(int32_t sidx, QImage& aCanvas, const QRect& aRect)
{
    if (sidx < 0 || aCanvas.isNull()) return false;
    if (aCanvas.format() != QImage::Format_ARGB32) aCanvas.convertTo(QImage::Format_ARGB32);
    // The library is told only about pixels that exist.
    const QRect area = aRect.intersected(aCanvas.rect());
    if (area.isEmpty()) return false;
    TQvCanvas canvas{reinterpret_cast<uint32_t*>(aCanvas.bits()), aCanvas.width(), aCanvas.height(),
                     static_cast<int32_t>(aCanvas.bytesPerLine())};
    return fQv.QV_DrawScannerIcon(sidx, &canvas, area.x(), area.y(), area.x() + area.width(),
                                  area.y() + area.height()) == 0;
}

void TScannerDeviceEngineHandler::getConnectedNFCPrefs(std::vector<std::string>& aDevs)
{
    aDevs.clear();
    int32_t count = 0;
    if (fQv.QV_GetPrefferedNFCDevicesCount(&count) != 0) return;
    count = std::clamp(count, 0, kMaxPreferredReaders);
    for (int32_t i = 0; i < count; ++i) {
        TQvNFCDeviceInfo record{};
        if (fQv.QV_GetPrefferedNFCDeviceInfo(i, &record) != 0) continue;
        aDevs.emplace_back(record.name, strnlen(record.name, sizeof record.name));
    }
}

std::vector<std::string> TScannerDeviceEngineHandler::getConnectedNFCPrefs()
{
    std::vector<std::string> names;
    getConnectedNFCPrefs(names);
    return names;
}

std::string TScannerDeviceEngineHandler::getConnectedSerial()
{
    return twoCallText(fQv.QV_ConnectedSerial).value_or("<not connected>");
}

std::string TScannerDeviceEngineHandler::VersionExtras()
{
    return twoCallText(fQv.QV_VersionExtras).value_or(std::string());
}

void TScannerDeviceEngineHandler::getVerExtraStrs(std::vector<std::string>& strs)
{
    strs.clear();
    std::string text = VersionExtras();
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1))
        text.erase(at + 1, 1);
    // Lines end at each CR; a CR at the very end closes the last line.
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t cr = text.find('\r', start);
        if (cr == std::string::npos) {
            strs.push_back(text.substr(start));
            break;
        }
        strs.push_back(text.substr(start, cr - start));
        start = cr + 1;
    }
}

bool TScannerDeviceEngineHandler::BarcodeEnabled()
{
    return fQv.QV_GetBarcodesEnabled() == 1;
}

void TScannerDeviceEngineHandler::SetBarcodeEnabled(bool value)
{
    fQv.QV_SetBarcodesEnabled(value ? 1 : 0);
}

bool TScannerDeviceEngineHandler::ImagesEnabled()
{
    return fQv.QV_GetImagesEnabled() == 1;
}

void TScannerDeviceEngineHandler::SetImagesEnabled(bool value)
{
    fQv.QV_SetImagesEnabled(value ? 1 : 0);
}

// ---- the MRZ text ----

bool IsMrzDataType(int32_t dataType)
{
    return dataType == kQvDataMrz || dataType == kQvDataMrzAlt;
}

std::string MrzTextFromScannerData(const uint8_t* data, int32_t length)
{
    if (!data || length <= 0) return {};
    std::string text(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 16) c = ' ';
    return text;
}

std::string ExpandSixtyCharacterMrz(const std::string& text)
{
    if (characterCount(text) != 60) return text;
    const std::size_t half = byteOfCharacter(text, 30);
    const std::string fillers(14, '<');
    return text.substr(0, half) + fillers + text.substr(half) + fillers;
}

std::vector<std::string> MrzTextsToParse(const std::string& text)
{
    std::vector<std::string> texts{text};
    if (characterCount(text) == 60) texts.push_back(ExpandSixtyCharacterMrz(text));
    return texts;
}

}  // namespace velmora
