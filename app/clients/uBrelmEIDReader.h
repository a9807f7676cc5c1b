// The eID reader: connects to Dremlin with an event callback, hands every
// event to the main thread, keeps the data elements of the card read last
// and gives the card photo's bytes (decoded by the picture helper, off the
// main thread: bounded_photo.h).
//
// Main thread only. Dremlin calls back on a thread of its own; the callback
// copies the event's data (and parses a card's document), posts it to the
// thread that made the reader and returns at once, so ZEPH_Done
// (disconnect) can never wait on a callback that waits on it. Events still
// on their way when the reader disconnects (or goes) are dropped.
#pragma once

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/clients/main_thread_post.h"
#include "app/clients/uBrelmEID.h"

namespace velmora {

class TBrelmEIDReader;

// Events of the library.
inline constexpr uint32_t kEidEventCardInserted = 1;
inline constexpr uint32_t kEidEventCardRemoved = 2;
inline constexpr uint32_t kEidEventReadingStarted = 3;
inline constexpr uint32_t kEidEventReadingDone = 4;
inline constexpr uint32_t kEidEventDataRead = 5;
inline constexpr uint32_t kEidEventReadProgress = 20;
inline constexpr uint32_t kEidEventWatcherConnected = 100;
inline constexpr uint32_t kEidEventWatcherFailed = 101;
inline constexpr uint32_t kEidEventWatcherDisconnected = 102;

// One data element of the card.
struct TBrelmEIDDataELement {
    std::string sCategory;  // the array it came from ("id", "address", ...)
    std::string sLabel;
    std::string sValue;  // UTF-8; empty when the card's value was not UTF-8
    bool isRaw = false;
    bool isHex = false;
};

struct TBrelmEIDReaderInfo {
    int32_t idx = -1;
    uint32_t flags = 0;
    std::string description;
    std::string manufacturerid;
    TBrelmEIDVersion hwVer{};
    TBrelmEIDVersion fwVer{};
};

// sender, eventID, readerID, data (a copy, valid during the call; may be
// null), its length.
using TMbrelmEIDEvent = std::function<void(TBrelmEIDReader* sender, uint32_t eventID, uint32_t readerID,
                                           const char* data, uint32_t datalen)>;

class TBrelmEIDReader {
public:
    // No elements, logging off; the interface loads the library once.
    TBrelmEIDReader();
    // disconnect, then everything it owns.
    ~TBrelmEIDReader();
    TBrelmEIDReader(const TBrelmEIDReader&) = delete;
    TBrelmEIDReader& operator=(const TBrelmEIDReader&) = delete;

    // Loads the library anew and starts it with the event callback; true
    // when ZEPH_Init answered 0. A reader still started is stopped first
    // (ZEPH_Done), so no library is released under its own running thread.
    bool connect();
    // ZEPH_Done when the library is loaded, then the library is released.
    void disconnect();
    bool reconnect();
    bool isConnected() const { return fReaderInterface->EngineLoaded(); }

    const TBrelmEIDDataELement* getElementByLabel(std::string_view label) const;
    int32_t ElementCount() const { return static_cast<int32_t>(fDataElementList.size()); }
    // Null for an index out of range.
    const TBrelmEIDDataELement* getDataElement(int32_t index) const;
    const std::vector<TBrelmEIDDataELement>& elements() const { return fDataElementList; }

    // The JPEG bytes of the first "PHOTO_FILE" element (line breaks removed,
    // trimmed, Base64), or empty when there is none or fewer than 11 bytes.
    QByteArray getPhotoData() const;

    static std::string eventIDToString(uint32_t eventID);

    // The elements as an indented JSON array of {"cat","lab","val","raw","hex"}.
    std::string asJSON() const;
    // Empties the elements and fills them from such an array (text that is
    // no array gives none).
    void fromJSON(const std::string& aJson);
    // Replaces the elements by those of an eID card data document (what
    // event 5 does with its data, when it has any); text that is no JSON
    // object gives none.
    void parseCardData(std::string_view document);

    void SetReadOptions(bool readID, bool readAddress, bool readPhoto, bool readCardData, bool readMCert,
                        bool readSignData, bool readSignAddress, bool readCertificates);
    TBrelmEIDReaderInfo getReaderInfo(int32_t index);
    // "?" when the library is not loaded.
    std::string DLLVersion();
    int32_t numReadersAvailable();

    const TMbrelmEIDEvent& OnEvent() const { return FOnEvent; }
    void SetOnEvent(TMbrelmEIDEvent handler) { FOnEvent = std::move(handler); }
    // Step lines on the console sink (counts and labels, never values).
    bool LogEnabled() const { return FLogEnabled; }
    void SetLogEnabled(bool value) { FLogEnabled = value; }

    const TBrelmEIDReaderInterface& readerInterface() const { return *fReaderInterface; }

private:
    static int32_t ZEPH_STDCALL EidEventCallBack(void* userData, uint32_t eventID, uint32_t readerID,
                                                 const char* data, uint32_t dataLen);
    // oversized: the bytes of an event that carried more data than a card's
    // document may have (not copied; data is empty), else 0. elements: the
    // card's, parsed from data on the library's thread.
    void handleEvent(uint64_t generation, uint32_t eventID, uint32_t readerID, const std::string& data,
                     uint32_t oversized, std::vector<TBrelmEIDDataELement> elements);
    void takeCardElements(std::vector<TBrelmEIDDataELement> elements, std::size_t documentSize);
    void stop();

    std::vector<TBrelmEIDDataELement> fDataElementList;
    TMbrelmEIDEvent FOnEvent;
    bool FLogEnabled = false;
    std::unique_ptr<TBrelmEIDReaderInterface> fReaderInterface;
    bool fStarted = false;  // ZEPH_Init answered 0, no ZEPH_Done since
    // Bumped by every stop: events posted before it are dropped.
    std::atomic<uint64_t> fGeneration{0};
    TMainThreadPost fMsgWnd;  // last: closed first when the reader goes
};

// The elements of an eID card data document, in array order ("id",
// "address", "carddata", "mcert", "photo", "sign_data_file",
// "sign_address_file", "certificates"). Never throws.
std::vector<TBrelmEIDDataELement> ParseEIDCardData(std::string_view document);

}  // namespace velmora
