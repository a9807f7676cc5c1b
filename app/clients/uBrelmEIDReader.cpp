#include "app/clients/uBrelmEIDReader.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/console.h"
#include "platform/export_guard.h"
#include "platform/json_text.h"

namespace velmora {

namespace {

// A card data document is a few tens of kilobytes (every file of the card,
// in hexadecimal or Base64, the photo among them); anything beyond this
// bound is not taken as one. The bound keeps the library thread's parse of
// one card short (a few milliseconds at the bound, where a 15 MB document
// took most of a second) and what the event copies small.
constexpr uint32_t kMaxEventData = 1024u * 1024u;
constexpr int kMinPhotoBytes = 11;
constexpr int kDescriptionSize = 65;
constexpr int kManufacturerSize = 32;
constexpr int kDescriptionChars = 60;
constexpr int32_t kVersionSize = 10;

constexpr std::array<const char*, 8> kCardArrays = {
    "id", "address", "carddata", "mcert", "photo", "sign_data_file", "sign_address_file", "certificates"};

// Stands in for each byte that is not UTF-8, so the rest of the document
// still parses and only the value that held it is dropped. A noncharacter:
// a card's own text never carries it.
constexpr std::string_view kNotUtf8Mark = "\xEF\xB7\x90";  // U+FDD0
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at `i`, or 0.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    const std::size_t left = s.size() - i;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && isContinuation(b(i + 1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !isContinuation(b(i + 1)) || !isContinuation(b(i + 2))) return 0;
        if (c == 0xE0 && b(i + 1) < 0xA0) return 0;  // overlong
        if (c == 0xED && b(i + 1) > 0x9F) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !isContinuation(b(i + 1)) || !isContinuation(b(i + 2)) || !isContinuation(b(i + 3)))
            return 0;
        if (c == 0xF0 && b(i + 1) < 0x90) return 0;  // overlong
        if (c == 0xF4 && b(i + 1) > 0x8F) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

std::string markNonUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8SequenceAt(s, i);
        if (n == 0) {
            out += kNotUtf8Mark;
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string replaceAll(std::string text, std::string_view what, std::string_view with)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string textMember(const nlohmann::json& element, const char* key)
{
    auto it = element.find(key);
    return it != element.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool boolMember(const nlohmann::json& element, const char* key)
{
    auto it = element.find(key);
    return it != element.end() && it->is_boolean() && it->get<bool>();
}

// Blanks and control characters off both ends.
std::string trimmed(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

std::vector<TBrelmEIDDataELement> ParseEIDCardData(std::string_view document)
{
    std::vector<TBrelmEIDDataELement> elements;
    try {
        const std::string text = markNonUtf8(document);
        const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        if (!doc.is_object()) return {};
        for (const char* category : kCardArrays) {
            auto array = doc.find(category);
            if (array == doc.end() || !array->is_array()) continue;
            for (const nlohmann::json& item : *array) {
                if (!item.is_object()) continue;
                TBrelmEIDDataELement e;
                e.sCategory = category;
                e.sLabel = replaceAll(textMember(item, "label"), kNotUtf8Mark, kReplacement);
                e.sValue = textMember(item, "value");
                if (e.sValue.find(kNotUtf8Mark) != std::string::npos) e.sValue.clear();
                e.isHex = boolMember(item, "hex");
                e.isRaw = boolMember(item, "raw");
                elements.push_back(std::move(e));
            }
        }
    } catch (...) {
        plat::reportCaughtException("eID card data");
        return {};
    }
    return elements;
}

TBrelmEIDReader::TBrelmEIDReader() : fReaderInterface(std::make_unique<TBrelmEIDReaderInterface>()) {}

TBrelmEIDReader::~TBrelmEIDReader()
{
    disconnect();
    fMsgWnd.close();
}

void TBrelmEIDReader::stop()
{
    // Events already on their way belong to the connection that ends here:
    // those posted before ZEPH_Done returned (it stops the library's thread)
    // carry an older generation than the one set after it.
    ++fGeneration;
    if (fReaderInterface->LibLoaded()) fReaderInterface->ZEPH_Done();
    ++fGeneration;
    fStarted = false;
}

bool TBrelmEIDReader::connect()
{
    if (fStarted) stop();
    fReaderInterface->load();
    if (!fReaderInterface->LibLoaded()) return false;
    fStarted = fReaderInterface->ZEPH_Init(&EidEventCallBack, this) == 0;
    return fStarted;
}

void TBrelmEIDReader::disconnect()
{
    stop();
    fReaderInterface->unload();
}

bool TBrelmEIDReader::reconnect()
{
    disconnect();
    return connect();
}

int32_t ZEPH_STDCALL TBrelmEIDReader::EidEventCallBack(void* userData, uint32_t eventID, uint32_t readerID,
                                                       const char* data, uint32_t dataLen)
{
    try {
        auto* self = static_cast<TBrelmEIDReader*>(userData);
        if (!self) return 0;
        std::string copy;
        const uint32_t oversized = data && dataLen > kMaxEventData ? dataLen : 0;
        if (data && dataLen > 0 && oversized == 0) copy.assign(data, dataLen);
        // A card's document is parsed here, on the library's thread, so the
        // main thread only takes the elements over; in order with the
        // card's other events, as each is posted after it is ready.
        auto elements = std::make_shared<std::vector<TBrelmEIDDataELement>>();
        if (eventID == kEidEventDataRead && !copy.empty()) *elements = ParseEIDCardData(copy);
        const uint64_t generation = self->fGeneration.load();
        self->fMsgWnd.post(
            [self, generation, eventID, readerID, oversized, elements, copy = std::move(copy)] {
                self->handleEvent(generation, eventID, readerID, copy, oversized, std::move(*elements));
            });
    } catch (...) {
        // Nothing may unwind into the library's thread.
        plat::reportCaughtException("eID event callback");
    }
    return 0;
}

void TBrelmEIDReader::handleEvent(uint64_t generation, uint32_t eventID, uint32_t readerID,
                                  const std::string& data, uint32_t oversized,
                                  std::vector<TBrelmEIDDataELement> elements)
{
    if (generation != fGeneration.load()) return;
    if (eventID == kEidEventReadingStarted) fDataElementList.clear();
    // A card over the bound is a card that cannot be read: nothing of the
    // one read before stands for it, and the console says why.
    if (eventID == kEidEventDataRead && oversized != 0) {
        fDataElementList.clear();
        plat::consoleLine("eid data : " + std::to_string(oversized) + " bytes, over the bound of " +
                          std::to_string(kMaxEventData) + " bytes a card's document may have; not read");
    }
    // Each data event carries a whole card: its elements replace those held,
    // so nothing of an earlier card survives a document that lacks it. An
    // event without data carries no card: the one read stays.
    if (eventID == kEidEventDataRead && !data.empty()) takeCardElements(std::move(elements), data.size());
    if (FOnEvent)
        FOnEvent(this, eventID, readerID, data.empty() ? nullptr : data.data(),
                 static_cast<uint32_t>(data.size()));
}

void TBrelmEIDReader::parseCardData(std::string_view document)
{
    takeCardElements(ParseEIDCardData(document), document.size());
}

void TBrelmEIDReader::takeCardElements(std::vector<TBrelmEIDDataELement> elements, std::size_t documentSize)
{
    fDataElementList = std::move(elements);
    if (FLogEnabled && plat::consoleEnabled()) {
        // Labels only: the values are personal data.
        plat::consoleLine("eid data : " + std::to_string(documentSize) + " bytes, " +
                          std::to_string(fDataElementList.size()) + " elements");
        for (const TBrelmEIDDataELement& e : fDataElementList)
            plat::consoleLine(e.sCategory + " / " + e.sLabel);
    }
}

const TBrelmEIDDataELement* TBrelmEIDReader::getElementByLabel(std::string_view label) const
{
    for (const TBrelmEIDDataELement& e : fDataElementList)
        if (e.sLabel == label) return &e;
    return nullptr;
}

const TBrelmEIDDataELement* TBrelmEIDReader::getDataElement(int32_t index) const
{
    if (index < 0 || index >= ElementCount()) return nullptr;
    return &fDataElementList[static_cast<std::size_t>(index)];
}

QByteArray TBrelmEIDReader::getPhotoData() const
{
    const TBrelmEIDDataELement* photo = getElementByLabel("PHOTO_FILE");
    if (!photo) return {};
    std::string text = photo->sValue;
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    text = trimmed(text);
    if (text.empty()) return {};
    QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(text));
    if (bytes.size() < kMinPhotoBytes) return {};
    return bytes;
}

std::string TBrelmEIDReader::eventIDToString(uint32_t eventID)
{
    switch (eventID) {
        case 1:
            return "Card Inserted";
        case 2:
            return "Card Removed";
        case 3:
            return "Reading started";
        case 4:
            return "Reading done";
        case 5:
            return "Data read from card";
        case 20:
            return "Read Progress";
        case 100:
            return "Connected to EID watcher";
        case 101:
            return "Watcher Connection failed";
        case 102:
            return "Disconnected from EID watcher";
        default:
            return "Unknown (" + std::to_string(eventID) + ")";
    }
}

std::string TBrelmEIDReader::asJSON() const
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const TBrelmEIDDataELement& e : fDataElementList) {
        nlohmann::ordered_json item;
        item["cat"] = e.sCategory;
        item["lab"] = e.sLabel;
        item["val"] = e.sValue;
        item["raw"] = e.isRaw;
        item["hex"] = e.isHex;
        array.push_back(std::move(item));
    }
    return plat::jsonText(array);
}

void TBrelmEIDReader::fromJSON(const std::string& aJson)
{
    fDataElementList.clear();
    try {
        const nlohmann::json doc = nlohmann::json::parse(aJson, nullptr, false);
        if (!doc.is_array()) return;
        for (const nlohmann::json& item : doc) {
            if (!item.is_object()) continue;
            TBrelmEIDDataELement e;
            e.sCategory = textMember(item, "cat");
            e.sLabel = textMember(item, "lab");
            e.sValue = textMember(item, "val");
            e.isRaw = boolMember(item, "raw");
            e.isHex = boolMember(item, "hex");
            fDataElementList.push_back(std::move(e));
        }
    } catch (...) {
        plat::reportCaughtException("eID element list");
        fDataElementList.clear();
    }
}

void TBrelmEIDReader::SetReadOptions(bool readID, bool readAddress, bool readPhoto, bool readCardData,
                                     bool readMCert, bool readSignData, bool readSignAddress,
                                     bool readCertificates)
{
    if (!fReaderInterface->LibLoaded()) return;
    fReaderInterface->ZEPH_SetReadOptions(readID, readAddress, readPhoto, readCardData, readMCert,
                                          readSignData, readSignAddress, readCertificates);
}

TBrelmEIDReaderInfo TBrelmEIDReader::getReaderInfo(int32_t index)
{
    TBrelmEIDReaderInfo info;
    if (!fReaderInterface->LibLoaded()) return info;
    char description[kDescriptionSize] = {};
    char manufacturer[kManufacturerSize] = {};
    uint32_t flags = 0;
    TBrelmEIDVersion hw{}, fw{};
    if (fReaderInterface->ZEPH_GetReaderInfo(index, &flags, description, kDescriptionSize, manufacturer,
                                             kManufacturerSize, &hw, &fw) != 0)
        return info;
    info.idx = index;
    info.flags = flags;
    const QString text =
        QString::fromUtf8(description, static_cast<qsizetype>(strnlen(description, sizeof description)));
    info.description = text.left(kDescriptionChars).trimmed().toStdString();
    info.hwVer = hw;
    info.fwVer = fw;
    return info;
}

std::string TBrelmEIDReader::DLLVersion()
{
    if (!fReaderInterface->LibLoaded()) return "?";
    char buffer[kVersionSize + 1] = {};
    int32_t length = kVersionSize;
    if (fReaderInterface->ZEPH_GetVersion(buffer, &length) != 0) return {};
    length = std::clamp(length, 0, kVersionSize);
    return std::string(buffer, strnlen(buffer, static_cast<std::size_t>(length)));
}

int32_t TBrelmEIDReader::numReadersAvailable()
{
    if (!fReaderInterface->LibLoaded()) return 0;
    return std::max(0, fReaderInterface->ZEPH_NumReadersAvail());
}

}  // namespace velmora
