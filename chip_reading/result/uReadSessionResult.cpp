/*
 * Records one chip read. markStart and markEnd bracket the read with a wall-clock stamp and
 * steady-clock ticks. setMRZ parses the scanned MRZ and sets the document type. The setters and
 * addError collect file bytes and errors. The queries report whether the read gave results and
 * which supported data groups went unread. Log lines go to LogCallBack when one is set.
 */
#include "chip_reading/result/uReadSessionResult.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "chip_reading/result/uDataUtils.h"

namespace sorvane {

TReadSessionResult::TReadSessionResult() = default;
TReadSessionResult::~TReadSessionResult() = default;

namespace {

int64_t counterNow()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

// Ticks per second of the steady clock. For a nanosecond period (1/1000000000) this is 1000000000.
constexpr int64_t kCounterFrequency =
    std::chrono::steady_clock::period::den / std::chrono::steady_clock::period::num;

}  // namespace

void TReadSessionResult::markStart()
{
    startStamp = plat::now();
    freq = kCounterFrequency;
    startAt = counterNow();
}

void TReadSessionResult::markEnd()
{
    endAt = counterNow();
    // Ticks divided by ticks per second; for example, 2500000000 ticks at 1000000000 per second
    // gives 2.5. If markStart never ran, freq is 0 and the duration is 0.
    durationInSeconds = freq > 0 ? static_cast<float>(static_cast<double>(endAt - startAt) / freq) : 0.0f;
}

void TReadSessionResult::clear()
{
    docType = docUNKNOWN;
    mrzResults.reset();
    accessControlInfo.reset();
    authenticationResults.reset();
    internalErrorList.clear();
    comBytes.clear();
    sodBytes.clear();
    cardAccessBytes.clear();
    cardSecurityBytes.clear();
    cvcaBytes.clear();
    comDGs.clear();
    suppDGs.clear();
}

void TReadSessionResult::setMRZ(const std::string& aMRZ, bool clearFirst)
{
    // Clearing runs before the parse so it cannot wipe the new result.
    if (clearFirst) clear();
    std::string mrz;
    // Line breaks are dropped, so a two-line MRZ becomes one string of both lines joined.
    for (char c : aMRZ)
        if (c != '\r' && c != '\n') mrz += c;
    ocrMRZ = trimBlanks(mrz);
    mrzResults = fMrzParser ? fMrzParser(ocrMRZ) : nullptr;
    docType = docUNKNOWN;
    if (mrzResults) {
        const std::string nfc = mrzResults->NFCID();
        if (nfc == "NFC_ICAO") docType = docICAO;
        if (nfc == "NFC_EDL") docType = docEUEDL;
        // The parse document holds the key MRZ text and the holder's data, so
        // the log gets only what kind of document it was.
        log("MRZ", mrzResults->IsValid() ? "valid" : "not valid", mrzResults->DocCode() + " " + nfc);
    }
}

void TReadSessionResult::addError(const TTagError& err, bool breaking)
{
    // The caller's error is left untouched; only the stored copy gets the breaking flag.
    TTagError copy = err;
    copy.breaking = breaking;
    internalErrorList.push_back(copy);
    log("Add Error ", "", copy.description());
}

void TReadSessionResult::addAuthError(const std::string& msg, int32_t authErrType, bool breaking,
                                      int32_t data)
{
    addError(newTagError(tetAuthError, msg, authErrType, data), breaking);
}

bool TReadSessionResult::hasResults() const
{
    // Needs a parsed, valid MRZ and a non-empty COM list; a null parse short-circuits before
    // IsValid is called.
    return mrzResults && mrzResults->IsValid() && !comDGs.empty();
}

bool TReadSessionResult::hasSuppDG(int32_t dg) const
{
    return std::find(suppDGs.begin(), suppDGs.end(), dg) != suppDGs.end();
}

TComDGList TReadSessionResult::getUnreadButSupportedDGs() const
{
    TComDGList list;
    // Keeps COM order. With comDGs {1,2,14}, all supported, and raw bytes stored for 1 and 2, the
    // result is {14}.
    for (int32_t dg : comDGs)
        if (hasSuppDG(dg) && rawDGS.find(dg) == rawDGS.end()) list.push_back(dg);
    return list;
}

std::string TReadSessionResult::dumpErrors() const
{
    std::string text = "Issues / Errors in session (" + std::to_string(internalErrorList.size()) + ") : \r\n";
    for (const TTagError& e : internalErrorList) text += "  - " + e.description() + "\r\n";
    return text;
}

std::string TReadSessionResult::errorJSON() const
{
    nlohmann::ordered_json doc;
    doc["iserror"] = true;
    return doc.dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

void TReadSessionResult::log(const std::string& location, const std::string& status,
                             const std::string& data) const
{
    if (LogCallBack) LogCallBack(location, status, data);
}

}  // namespace sorvane
