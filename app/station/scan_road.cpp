#include "app/station/scan_road.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/clients/chip_read_client.h"
#include "app/clients/uBrelmEIDReader.h"
#include "app/clients/uQuorvixHandler.h"
#include "app/clients/uScanEIDResultHandler.h"
#include "app/settings/uProgSettings.h"
#include "chip_reading/api/sorvane_api.h"
#include "mrz_client/uLintaraHandler.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace velmora {

namespace {

void console(const std::string& line)
{
    plat::consoleLine(line);
}

std::string upperAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void startTimer(IRoadTimer* timer, int ms)
{
    if (timer) timer->start(ms);
}

void stopTimer(IRoadTimer* timer)
{
    if (timer) timer->stop();
}

std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

std::optional<int> WholeNumber(const std::string& text)
{
    const std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    int value = 0;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    if (*first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return std::nullopt;
    return value;
}

namespace {

std::string scanTimeText()
{
    const plat::DateParts p = plat::decodeDateTime(plat::now());
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
    return buffer;
}

}  // namespace

// ---- States ----

const std::array<std::string, 6>& MainStateIds()
{
    static const std::array<std::string, 6> ids = {"waiting",    "scanning", "ageok",
                                                   "agebetween", "agefail",  "error"};
    return ids;
}

const std::string& RoadStateId(TRoadState state)
{
    return MainStateIds()[static_cast<size_t>(state)];
}

std::optional<TRoadState> RoadStateFromId(const std::string& id)
{
    const auto& ids = MainStateIds();
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return static_cast<TRoadState>(i);
    return std::nullopt;
}

// ---- The verdict ----

TRoadState AgeVerdict(const std::string& age, int32_t bottomBorder, int32_t topBorder)
{
    const std::optional<int> n = WholeNumber(age);
    if (!n || *n < 0) return TRoadState::Error;
    if (*n < bottomBorder) return TRoadState::AgeFail;
    if (*n < topBorder) return TRoadState::AgeBetween;
    return TRoadState::AgeOk;
}

std::string TrustedMrzAge(const lintara::TLintaraResult& result)
{
    if (!result.IsValid()) return {};
    bool dobHolds = false;
    for (int32_t i = 0; i < result.CDsCount(); ++i) {
        const lintara::TMrzCheckDigitItem item = result.getCheckDigitItem(i);
        if (item.id == "dob") {
            dobHolds = item.match;
            break;
        }
    }
    // A misread birth date must never decide a verdict.
    return dobHolds ? result.findValue("age") : std::string();
}

TRoadVerdict DecideVerdict(const TRoadHeld& held, const TProgSettings& s, std::optional<TRoadState> page)
{
    TRoadVerdict v;
    std::string age = "?";
    const bool mrzValid = held.mrz && held.mrz->IsValid();
    const bool chipValid = held.chip && held.chip->IsValid();
    if (mrzValid) {
        age = TrustedMrzAge(*held.mrz);
        v.gender = held.mrz->findValue("gendercode", "sex");
        v.doctype = held.mrz->DocName();
    }
    if (chipValid) {
        age = held.chip->findValue("age");
        v.gender = held.chip->findValue("gendercode", "gender");
        v.doctype = held.mrz ? held.mrz->DocName() : std::string();
    }
    if (held.eid) {
        age = held.eid->findValue("age");
        v.gender = held.eid->findValue("gendercode", "sex");
        v.doctype = kEidDocType;
    }
    if ((age.empty() || age == "?") && mrzValid) age = TrustedMrzAge(*held.mrz);
    if (age.empty()) age = "?";
    v.state = page ? *page : AgeVerdict(age, s.BottomBorder, s.TopBorder);
    v.age = trimmed(age);
    if (s.GetPhoto) {
        if (chipValid && held.chip->hasPhoto())
            v.photoSource = TPhotoSource::Chip;
        else if (held.eid && held.eid->reader())
            v.photoSource = TPhotoSource::Eid;
    }
    return v;
}

namespace {

// The outcome document: indented JSON, everything outside ASCII escaped.
std::string ScanOutcomeText(const TScanOutcome& outcome)
{
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["age"] = outcome.age;
    doc["scantime"] = outcome.scantime;
    doc["gender"] = outcome.gender;
    doc["doctype"] = outcome.doctype;
    doc["state"] = outcome.state;
    return doc.dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

// ---- The road ----

TScanRoad::TScanRoad(IScanView& view, TScanRoadServices services) : fView(view), fServices(services) {}

TScanRoad::~TScanRoad() = default;

TProgSettings& TScanRoad::settings() const
{
    return fServices.settings ? *fServices.settings : ProgSettings();
}

void TScanRoad::mrzText(const std::string& text)
{
    if (text.empty()) {
        dropResults(true, false, true);
        return;
    }
    // New MRZ text is a new document: nothing held or pending from an
    // earlier one may decide its verdict.
    dropResults(true, true, true);
    endChipRead();

    std::string parsedText = text;
    if (fServices.mrz) {
        for (const std::string& candidate : MrzTextsToParse(text)) {
            fMrz = fServices.mrz->ParseMRZ(candidate);
            parsedText = candidate;
            if (fMrz && fMrz->IsValid()) break;
        }
    }
    if (!fMrz || !fMrz->IsValid()) {
        updateScreenState(TRoadState::Error);
        return;
    }
    // The MRZ text is also the chip's access key: never logged.
    console("mrz : " + std::to_string(text.size()) + " characters");
    console(fMrz->NFCID() + " - " + fMrz->ParserType());

    const TProgSettings& s = settings();
    const bool chipNeeded = fMrz->isDriversLicense() || s.GetPhoto || s.CompareChip;
    if (!chipNeeded || !fServices.chip) {
        console("no NFC needed because data and settings");
        updateScreenState(std::nullopt);
        return;
    }
    const std::string dev = fServices.chip->findMatchingDevice(fServices.nfc ? fServices.nfc->nfcPreferences()
                                                                             : std::vector<std::string>());
    if (dev.empty()) {
        console("No Suitable NFC device found");
        updateScreenState(std::nullopt);
        return;
    }
    fEidStopped = stopEidReader();
    // The text the library parsed (a 60-character text in its two-line
    // form when only that form parsed). A read that fails to start gives
    // the eID reader back before the failure goes on.
    TChipReadStart start;
    try {
        start = fServices.chip->doReadSession(parsedText, dev);
    } catch (...) {  // passed on: the handler's guard reports it and shows "error"
        endChipRead();
        throw;
    }
    if (start.answer != KOVA_STATUS_OK) {
        console("NFC read refused : " + std::to_string(start.answer));
        endChipRead();
        updateScreenState(std::nullopt);
        return;
    }
    fPendingRead = start.readId;
    startTimer(fServices.chipTimer, std::max(1, fServices.chipReadTimeoutMs));
}

void TScanRoad::scannerEvent(int32_t code)
{
    console("Got Event : " + std::to_string(code));
    if (code != kScannerEventScanning) return;
    dropResults(true, true, false);
    endChipRead();
    stopTimer(fServices.hideTimer);
    gotoPage(TRoadState::Scanning);
    fView.bringForward();
}

void TScanRoad::chipResult(uint64_t readId, std::unique_ptr<IChipReadResult> result)
{
    console("NFC Done");
    if (fPendingRead == 0 || readId != fPendingRead) {
        // The read of an earlier document: its result must not decide the
        // current one. The eID reader is already back unless another read
        // runs.
        return;
    }
    endChipRead();
    fChip = std::move(result);
    updateScreenState(std::nullopt);
}

void TScanRoad::chipReadTimedOut()
{
    if (fPendingRead == 0) return;
    console("NFC read timed out");
    endChipRead();
    updateScreenState(std::nullopt);
}

void TScanRoad::endChipRead()
{
    // The eID reader is off only while a chip read is pending.
    fPendingRead = 0;
    stopTimer(fServices.chipTimer);
    if (fEidStopped) startEidReader();
    fEidStopped = false;
}

void TScanRoad::eidEvent(uint32_t event)
{
    console("EID Event ; " + std::to_string(event));
    if (event == kEidEventCardInserted) {
        stopTimer(fServices.hideTimer);
        fView.bringForward();
        dropResults(true, true, true);
        endChipRead();
        gotoPage(TRoadState::Scanning);
    } else if (event == kEidEventDataRead) {
        std::unique_ptr<TScanEIDResultHandler> result =
            fServices.eid ? fServices.eid->readEidResult() : nullptr;
        if (!result) return;
        // The card is a new document even when its insertion went unseen:
        // what an earlier one held or waited for ends here, so a chip result
        // that comes later neither decides the card's verdict nor records
        // it a second time.
        dropResults(true, true, true);
        endChipRead();
        fEid = std::move(result);
        updateScreenState(std::nullopt);
    }
}

void TScanRoad::dropResults(bool mrz, bool chip, bool eid)
{
    if (mrz) fMrz.reset();
    if (chip) fChip.reset();
    if (eid) fEid.reset();
}

void TScanRoad::updateScreenState(std::optional<TRoadState> page)
{
    console(" * * * Update Screen State * * * ");
    gotoPage(page);
}

void TScanRoad::gotoPage(std::optional<TRoadState> page)
{
    // Whatever shows now, the photo of what showed before must not.
    fPhoto.cancel();
    fView.refresh();
    if (page == TRoadState::Waiting || page == TRoadState::Scanning) {
        fView.showEmpty(*page);
        fView.showState(*page);
        return;
    }
    if (page == TRoadState::Error) {
        fView.showEmpty(*page);
        hideLater();
        fView.showState(*page);
        return;
    }
    evaluate(page);
}

void TScanRoad::evaluate(std::optional<TRoadState> page)
{
    const TProgSettings& s = settings();
    if (s.CompareChip && fChip && fChip->IsValid() && fMrz && fMrz->IsValid()) {
        // Only whether they agree: both texts are access keys.
        const std::string a = trimmed(upperAscii(fMrz->RawMrz()));
        const std::string b = trimmed(upperAscii(fChip->findValue("chipmrz")));
        console(std::string("compare : ") + (a == b ? "equal" : "different"));
    }
    TRoadVerdict verdict = DecideVerdict({fMrz.get(), fChip.get(), fEid.get()}, s, page);
    const std::string genderText = fView.genderText(verdict.gender);

    TScanOutcome outcome;
    outcome.age = WholeNumber(verdict.age).value_or(0);
    outcome.scantime = scanTimeText();
    outcome.gender = genderText;
    outcome.doctype = verdict.doctype;
    outcome.state = RoadStateId(verdict.state);
    if (s.keepstats && fServices.recorder) fServices.recorder->addScan(outcome);
    gotjson(ScanOutcomeText(outcome));

    const QByteArray photo = verdictPhoto(verdict.photoSource);
    fView.showVerdict(verdict, genderText);
    hideLater();
    fView.showState(verdict.state);
    if (!photo.isEmpty()) {
        const TPhotoSource source = verdict.photoSource;
        fPhoto.load(photo, source == TPhotoSource::Chip ? kChipPhotoBounds : kEidPhotoBounds,
                    [this, source](const QImage& decoded) { fView.showPhoto(source, decoded); });
    }
}

void TScanRoad::hideLater()
{
    const TProgSettings& s = settings();
    if (s.AutoHide) startTimer(fServices.hideTimer, std::max(1, s.Hidedelay) * 1000);
}

void TScanRoad::hideDelayEnded()
{
    stopTimer(fServices.hideTimer);
    gotoPage(TRoadState::Waiting);
    fView.sendBack();
}

void TScanRoad::gotjson(const std::string& json)
{
    if (settings().useOutput && fServices.poster) fServices.poster->post(json);
}

QByteArray TScanRoad::verdictPhoto(TPhotoSource source) const
{
    if (source == TPhotoSource::Chip && fChip) return fChip->firstPhotoJpeg();
    if (source == TPhotoSource::Eid && fEid && fEid->reader()) return fEid->reader()->getPhotoData();
    return {};
}

bool TScanRoad::stopEidReader()
{
    return fServices.eid && fServices.eid->stopEidReader();
}

void TScanRoad::startEidReader()
{
    if (fServices.eid) fServices.eid->startEidReader();
}

}  // namespace velmora
