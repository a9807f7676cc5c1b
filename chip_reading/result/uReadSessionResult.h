// What one chip read collected: the MRZ it started with, the raw bytes of
// the files read, the data-group lists, the access-control record, the
// authentication results, the timing and the list of reader errors.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chip_reading/core/access_control_info.h"
#include "chip_reading/core/uAuthenticationResultData.h"
#include "chip_reading/core/uTagError.h"
#include "chip_reading/result/uDocumentResultData.h"
#include "chip_reading/tlv/uTLVStream.h"
#include "mrz_client/uLintaraHandler.h"
#include "platform/clock.h"

namespace sorvane {

using TComDGList = std::vector<int32_t>;
using TRSLogCallBack =
    std::function<void(const std::string& location, const std::string& status, const std::string& data)>;

class TReadSessionResult {
public:
    TReadSessionResult();
    ~TReadSessionResult();
    TReadSessionResult(const TReadSessionResult&) = delete;
    TReadSessionResult& operator=(const TReadSessionResult&) = delete;

    int64_t startAt = 0, endAt = 0, freq = 0;
    plat::DateValue startStamp = 0;
    float durationInSeconds = 0;
    TMRTDDocType docType = docUNKNOWN;
    TAccessControlInfo accessControlInfo;
    std::string ocrMRZ;
    std::unique_ptr<lintara::TLintaraResult> mrzResults;
    TComDGList comDGs, sodDGs, suppDGs;
    TTLVByteArray comBytes, sodBytes, cvcaBytes, cardAccessBytes, cardSecurityBytes;
    std::map<int32_t, TTLVByteArray> rawDGS;
    TAuthenticationResultData authenticationResults;
    std::vector<TTagError> internalErrorList;
    TRSLogCallBack LogCallBack;

    void markStart();
    void markEnd();
    void clear();
    // CR and LF removed and trimmed into ocrMRZ, parsed by the MRZ parser,
    // docType from the result's NFC type. Without a parser there is no
    // result (docUNKNOWN). The log line names the kind of document only.
    void setMRZ(const std::string& aMRZ, bool clearFirst);
    void setMrzParser(TMrzParser parser) { fMrzParser = std::move(parser); }

    void addError(const TTagError& err, bool breaking);
    void addAuthError(const std::string& msg, int32_t authErrType, bool breaking, int32_t data);

    void setCOMBytes(const TTLVByteArray& b) { comBytes = b; }
    void setSODBytes(const TTLVByteArray& b) { sodBytes = b; }
    void setCVCABytes(const TTLVByteArray& b) { cvcaBytes = b; }
    void setCardAccessBytes(const TTLVByteArray& b) { cardAccessBytes = b; }
    void setCardSecurityBytes(const TTLVByteArray& b) { cardSecurityBytes = b; }
    void setRawDG(int32_t dg, const TTLVByteArray& data) { rawDGS[dg] = data; }

    bool hasResults() const;
    bool hasSuppDG(int32_t dg) const;
    TComDGList getUnreadButSupportedDGs() const;
    bool HasUnreadButSupportedDSs() const { return !getUnreadButSupportedDGs().empty(); }
    std::string dumpErrors() const;
    // {"iserror": true}, indented, non-ASCII escaped.
    std::string errorJSON() const;

private:
    void log(const std::string& location, const std::string& status, const std::string& data) const;

    TMrzParser fMrzParser;
};

}  // namespace sorvane
