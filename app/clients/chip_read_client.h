// What the main window uses of the chip reading client: pick the reader
// that matches the scanner's preferred NFC readers, queue a read of one
// document, and receive its progress and result later on the main thread.
// The client over the chip reading library implements it; tests script it.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

// One chip result document with the lookups the window needs.
class IChipReadResult {
public:
    virtual ~IChipReadResult() = default;
    // The document carries EF.COM and EF.SOD and a known access method; a
    // result that is not valid never counts for a verdict.
    virtual bool IsValid() const = 0;
    // A value from the chip's own MRZ data first, then from the general
    // properties (aKey, else aSecKey); "" when neither has it.
    virtual std::string findValue(const std::string& aKey, const std::string& aSecKey = {}) const = 0;
    // The document carries at least one photo.
    virtual bool hasPhoto() const = 0;
    // The first photo's JPEG bytes, undecoded (bounded_photo.h decodes
    // them); empty when there is none or it is no Base64.
    virtual QByteArray firstPhotoJpeg() const = 0;
};

// A queued read: the library's answer (KOVA_STATUS_OK: queued, anything else:
// refused, e.g. KOVA_STATUS_BUSY while a read is running or
// KOVA_STATUS_UNKNOWN_READER for an unknown reader) and, when queued, the
// number its result will carry.
struct TChipReadStart {
    int32_t answer = 0;
    uint64_t readId = 0;
};

// readId of the read it answers; results is none when the document did not
// parse. The receiver owns the result.
using TChipReadResults = std::function<void(uint64_t readId, std::unique_ptr<IChipReadResult> results)>;
using TChipReadProgress = std::function<void(double overall, double step, const std::string& msg)>;

// Main thread only: both events run on the thread that made the client.
// What a result costs the main thread is bounded: the client parses the
// document before it hands the result over.
class IChipReadClient {
public:
    virtual ~IChipReadClient() = default;
    // The first reader (in the library's order) whose name holds one of
    // `devs`, taken in their order, ASCII case ignored; "" when none does.
    virtual std::string findMatchingDevice(const std::vector<std::string>& devs) = 0;
    // Sets the read settings and queues the read of the document with MRZ
    // `aMrz` on reader `aDev`.
    virtual TChipReadStart doReadSession(const std::string& aMrz, const std::string& aDev) = 0;
    virtual void setOnResults(TChipReadResults handler) = 0;
    virtual void setOnProgress(TChipReadProgress handler) = 0;
};

}  // namespace velmora
