// The scan road: what happens between a document (or eID card) being
// presented and its verdict, apart from any window. It holds at most one MRZ
// result, one chip result and one eID result, and the one chip read the
// current document waits for; it decides the verdict and records and posts
// the scan outcome. What it shows goes to an IScanView (the window, or a
// test); what it records, posts, times and switches goes to the services it
// is given (TScanRoadServices).
//
// A chip result counts only for the read that is pending for the current
// document: a result that arrives after a new scanner event, eID event or MRZ
// text is dropped. A new card or document ends what the earlier one held or
// waited for, so each presented document gives one verdict, one statistics
// row and one post. A chip read that is refused, never answered or has no
// matching reader ends in a verdict from what is held, so the road never
// stays in "scanning". An age counts only when it is a whole number (a
// missing or unreadable birth date gives "error", never age 0), and the MRZ
// age only when the birth date's check digit holds.
//
// No MRZ text, access key or personal data goes to a console line.
//
// A verdict shows at once with the placeholder; its photo is decoded by
// the picture helper off the main thread (app/clients/bounded_photo) and
// replaces the placeholder when the helper answers, unless something else
// was shown since (a newer document, a page): then the photo is dropped.
//
// Main thread only. Handlers may throw; the caller turns that into "error".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "app/clients/bounded_photo.h"

namespace lintara {
class TLintaraHandler;
class TLintaraResult;
}  // namespace lintara

namespace velmora {

class IChipReadClient;
class IChipReadResult;
class TScanEIDResultHandler;
struct TProgSettings;

// ---- States and events ----

// In this order; the position is also the mascot picture's index.
enum class TRoadState { Waiting, Scanning, AgeOk, AgeBetween, AgeFail, Error };

// "waiting", "scanning", "ageok", "agebetween", "agefail", "error", in the
// order of TRoadState.
const std::array<std::string, 6>& MainStateIds();
const std::string& RoadStateId(TRoadState state);
// The state of an id; none for any other text.
std::optional<TRoadState> RoadStateFromId(const std::string& id);

// The scanner's event that a document is being scanned; every other code is
// only logged.
inline constexpr int32_t kScannerEventScanning = 3;

// The document type an eID card is counted and posted as.
inline constexpr const char* kEidDocType = "e-ID";

// ---- The verdict (pure) ----

// Error unless `age` is a whole number; then AgeFail below `bottomBorder`,
// AgeBetween below `topBorder`, else AgeOk.
TRoadState AgeVerdict(const std::string& age, int32_t bottomBorder, int32_t topBorder);
// The age of an MRZ result that counts for a verdict: its "age" when the
// result is valid and its birth-date check digit holds, else "".
std::string TrustedMrzAge(const lintara::TLintaraResult& result);

// Where the photo shown with a verdict comes from.
enum class TPhotoSource { Placeholder, Chip, Eid };

// The results a verdict is taken from; null for none.
struct TRoadHeld {
    const lintara::TLintaraResult* mrz = nullptr;
    const IChipReadResult* chip = nullptr;
    const TScanEIDResultHandler* eid = nullptr;
};

struct TRoadVerdict {
    TRoadState state = TRoadState::Error;
    std::string age;      // as shown: trimmed, "?" when no result gives one
    std::string gender;   // the code as the result gives it (M, F, ... or "")
    std::string doctype;  // the MRZ's document name, or "e-ID"
    TPhotoSource photoSource = TPhotoSource::Placeholder;
};

// The verdict over what is held: the eID result before the chip's before the
// MRZ's. `page`, when given, is the state shown instead of the age's verdict.
TRoadVerdict DecideVerdict(const TRoadHeld& held, const TProgSettings& settings,
                           std::optional<TRoadState> page = std::nullopt);

// The whole-number value of a text (blanks around it and a leading "+"
// allowed), or none.
std::optional<int> WholeNumber(const std::string& text);

// The scan outcome document that every verdict produces.
struct TScanOutcome {
    int age = 0;  // 0 when the age text is no whole number
    std::string scantime;
    std::string gender;
    std::string doctype;
    std::string state;
};

// ---- The road ----

// What the road shows. refresh: what the settings show and the scanner's
// name. showEmpty: Waiting, Scanning or Error without a verdict (placeholder
// photo, "?" or "X", no gender). showVerdict: the labels and the
// placeholder photo. showPhoto: the verdict's photo decoded (null when it was refused or
// did not decode), only while that verdict is shown.
// showState: the colours and mascot of a state. bringForward: out of the
// notification area; sendBack: into it again, when the hide delay after a
// verdict ran out. genderText: the language's word for a gender code.
class IScanView {
public:
    virtual ~IScanView() = default;
    virtual void refresh() = 0;
    virtual void showEmpty(TRoadState state) = 0;
    virtual void showVerdict(const TRoadVerdict& verdict, const std::string& genderText) = 0;
    virtual void showPhoto(TPhotoSource source, const QImage& photo) = 0;
    virtual void showState(TRoadState state) = 0;
    virtual void bringForward() = 0;
    virtual void sendBack() = 0;
    virtual std::string genderText(const std::string& code) = 0;
};

// ---- The services the road is given ----

// Statistics: one row per verdict (only asked with "keepstats" on).
class IScanRecorder {
public:
    virtual ~IScanRecorder() = default;
    virtual void addScan(const TScanOutcome& outcome) = 0;
};

// Output: the outcome document (only asked with "useOutput" on).
class IOutcomePoster {
public:
    virtual ~IOutcomePoster() = default;
    virtual void post(const std::string& json) = 0;
};

// The scanner's preferred NFC readers, for the chip read.
class INfcPreferences {
public:
    virtual ~INfcPreferences() = default;
    virtual std::vector<std::string> nfcPreferences() = 0;
};

// A single-shot time of the road: the chip read's time-out (when it runs
// out, the owner calls the road's chipReadTimedOut) and the hide delay after
// a verdict (hideDelayEnded). Starting a running timer starts it anew.
class IRoadTimer {
public:
    virtual ~IRoadTimer() = default;
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
};

// The eID reader: stopped while a chip read runs (false when there is none),
// started again, and the card's values after a read (none when there is no
// reader).
class IEidReaderControl {
public:
    virtual ~IEidReaderControl() = default;
    virtual bool stopEidReader() = 0;
    virtual void startEidReader() = 0;
    virtual std::unique_ptr<TScanEIDResultHandler> readEidResult() = 0;
};

// What the road works with. Pointers are not owned and must outlive the
// road; a null service is simply not used.
struct TScanRoadServices {
    lintara::TLintaraHandler* mrz = nullptr;
    IChipReadClient* chip = nullptr;
    TProgSettings* settings = nullptr;  // the program's record when null
    // How long a queued chip read may stay unanswered.
    int chipReadTimeoutMs = 30000;
    IScanRecorder* recorder = nullptr;
    IOutcomePoster* poster = nullptr;
    INfcPreferences* nfc = nullptr;
    IRoadTimer* chipTimer = nullptr;
    IRoadTimer* hideTimer = nullptr;
    IEidReaderControl* eid = nullptr;
};

class TScanRoad {
public:
    TScanRoad(IScanView& view, TScanRoadServices services);
    ~TScanRoad();
    TScanRoad(const TScanRoad&) = delete;
    TScanRoad& operator=(const TScanRoad&) = delete;

    // Events. Empty MRZ text drops the MRZ and eID results; other text is a
    // new document.
    void mrzText(const std::string& text);
    void scannerEvent(int32_t code);
    void chipResult(uint64_t readId, std::unique_ptr<IChipReadResult> result);
    void chipReadTimedOut();
    void eidEvent(uint32_t event);
    // The hide delay after a verdict ran out: "waiting", and the view goes
    // back into the notification area.
    void hideDelayEnded();

    // Shows `page`; none evaluates the held results and shows the verdict,
    // recording and posting the outcome document (a verdict state given
    // does too, keeping that state).
    void gotoPage(std::optional<TRoadState> page);
    void updateScreenState(std::optional<TRoadState> page);
    // Posts `json` when "useOutput" is on.
    void gotjson(const std::string& json);

    TProgSettings& settings() const;
    bool hasMrzResult() const { return fMrz != nullptr; }
    bool hasChipResult() const { return fChip != nullptr; }
    bool hasEidResult() const { return fEid != nullptr; }
    bool chipReadPending() const { return fPendingRead != 0; }
    // The photo of the verdict shown is on its way.
    bool photoPending() const { return fPhoto.pending(); }
    // Photo decodes not ended yet (the one in flight and dropped ones).
    std::size_t photoWorkers() const { return fPhoto.workers(); }

private:
    void evaluate(std::optional<TRoadState> page);
    // The window hides after the set delay, when it hides by itself.
    void hideLater();
    void endChipRead();
    void dropResults(bool mrz, bool chip, bool eid);
    // The undecoded photo of the verdict's source.
    QByteArray verdictPhoto(TPhotoSource source) const;
    bool stopEidReader();
    void startEidReader();

    IScanView& fView;
    TScanRoadServices fServices;
    std::unique_ptr<lintara::TLintaraResult> fMrz;
    std::unique_ptr<IChipReadResult> fChip;
    std::unique_ptr<TScanEIDResultHandler> fEid;
    uint64_t fPendingRead = 0;  // the chip read the current document waits for
    bool fEidStopped = false;   // the eID reader was stopped for that read
    TPhotoLoader fPhoto;        // last: its answers stop first when the road goes
};

}  // namespace velmora
