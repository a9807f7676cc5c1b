// The MRZ client: TLintaraHandler drives the MRZ parsing library through its
// bound exports, and TLintaraResult gives typed access to one result
// document (or error document) it returned.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "mrz_client/uLintara.h"
#include "mrz_client/uLintaraResultData.h"
#include "platform/clock.h"

namespace lintara {

struct TMrzDataItem {
    std::string name, value;
};

struct TMrzRawPartItem {
    std::string name, value;
    int32_t line = 0, pos = 0, length = 0;
};

struct TMrzCheckDigitItem {
    std::string read, calc, data, id, name;
    bool match = false;
};

struct TICAOBirthDate {
    uint16_t year = 0, month = 0, day = 0;
};

// One parse's document. Plain data: it belongs to the thread that asked for
// it. Every accessor that reads the document gives "", 0 or false for a
// document that is not valid, except the error members, the JSON forms,
// ResultData, RawMrz and findValue.
class TLintaraResult {
public:
    // The document as 8-bit (UTF-8) text; text that is no JSON object gives
    // an invalid result.
    explicit TLintaraResult(const std::string& document);
    // Takes `data` as its data objects and reads the text of its asjson.
    static std::unique_ptr<TLintaraResult> CreateByRef(std::unique_ptr<TLintaraResultData> data);
    ~TLintaraResult();
    TLintaraResult(const TLintaraResult&) = delete;
    TLintaraResult& operator=(const TLintaraResult&) = delete;

    // Hands the data objects to the caller: the result no longer owns them,
    // and a later ResultData() makes new ones. None when none were made.
    std::unique_ptr<TLintaraResultData> killref();

    bool IsValid() const { return fValid; }

    // The document as JSON text, indented when asked, everything outside
    // ASCII escaped; asJsonObject is a deep copy.
    std::string asJson(bool indent) const;
    std::string AsText(bool indent) const { return asJson(indent); }
    nlohmann::ordered_json asJsonObject() const { return fResult; }

    int32_t ErrorCode() const;
    std::string ErrorMessage() const;
    bool HasError() const { return ErrorCode() != 0; }
    bool ValidNoErrors() const { return IsValid() && !HasError(); }

    std::string DocCode() const { return topText("docidcode"); }
    std::string DocName() const { return topText("docidname"); }
    std::string ParserType() const { return topText("parsertype"); }
    std::string NFCID() const { return topText("nfctypeid"); }
    std::string RefugeeDocCode() const { return topText("refugeedoccode"); }
    std::string RefugeeDocName() const { return topText("refugeedocname"); }
    std::string RefugeeDocDesc() const { return topText("refugeedocdesc"); }
    int32_t LineCount() const;
    int32_t CharsPerLine() const;
    std::string KMRZ() const;
    std::string KMRZFixed() const;
    bool KMRZOk() const;
    bool CDsOk() const;

    int32_t CDsCount() const;
    TMrzCheckDigitItem getCheckDigitItem(int32_t index) const;
    int32_t PartsCount() const;
    TMrzRawPartItem getRawPartItem(int32_t index) const;
    // Members of "data" in the document's own order; an index out of range
    // gives an empty item.
    int32_t DataCount() const;
    TMrzDataItem getDataItem(int32_t index) const;
    std::string dataValue(const std::string& dataID) const;

    // "birthdate" / "expirationdate" of "data" as a date value (0 = none).
    plat::DateValue DateOfBirth() const;
    plat::DateValue DateOfExpiry() const;
    // "birthdate" of "data" as its year, month and day numbers ("00" parts,
    // the zero date included, stay 0).
    TICAOBirthDate DateOfBirthICAO() const;

    // A value from "data" (aKey, else aSecKey), else from "rawparts" (the
    // first part with id aKey, else the last with id aSecKey). A document
    // without a "data" object gives "".
    std::string findValue(const std::string& aKey, const std::string& aSecKey = {}) const;
    std::string findDateValue(const std::string& aKey, const std::string& aSecKey = {}) const
    {
        return findValue(aKey, aSecKey);
    }

    // The data objects, made on first call; none when the text was no JSON
    // object. Owned by the result unless detached with killref.
    TLintaraResultData* ResultData();

    // The MRZ lines joined by CR LF, without a trailing break.
    std::string RawMrz() const;

    bool isDriversLicense() const;
    bool isFraNIC() const;
    bool isTD1() const;
    bool isTD2() const;
    bool isTD3() const;

    // YYMMDD to a date value (0 for "000000" or no calendar date); parts
    // that are not two digits take today's; month and day 0 count as 1.
    static plat::DateValue ParseDate(const std::string& sDate, bool asDOB);
    // The same rule as numbers, without the calendar check; "000000" gives
    // all three 0.
    static TICAOBirthDate ParseDateICAO(const std::string& sDate, bool asDOB);

private:
    TLintaraResult() = default;
    void readDocument(const std::string& text);
    // Members of the document (top level, "status", "data"); null when absent.
    const nlohmann::ordered_json* top(const char* key) const;
    std::string topText(const char* key) const;
    const nlohmann::ordered_json* statusMember(const char* key) const;
    const nlohmann::ordered_json* dataObject() const;
    const nlohmann::ordered_json* arrayItem(const char* key, int32_t index) const;
    int32_t arrayCount(const char* key) const;
    bool parserTypeStarts(const char* prefix) const;

    nlohmann::ordered_json fResult;
    bool fValid = false;
    std::unique_ptr<TLintaraResultData> fResultData;
};

// The client. One per deliverable; safe to use from several threads (each
// parse, with its parameter call and the copy of its result, is one unit).
class TLintaraHandler {
public:
    // Binds the library's functions (raises ELibraryLoadError when the
    // library or a function is missing), initialises it and reads its
    // version. Only the client whose MRZ_Init answered MRZ_STATUS_OK sets the
    // parameters and later calls MRZ_Done; a later client parses through
    // that state.
    TLintaraHandler();
    ~TLintaraHandler();
    TLintaraHandler(const TLintaraHandler&) = delete;
    TLintaraHandler& operator=(const TLintaraHandler&) = delete;

    // Parses one MRZ. Every CR, LF and blank is removed and the text trimmed
    // first. None when the library gave no result text. `ignoreCDNZF` has no
    // effect: a "<" in a check-digit position is always accepted.
    std::unique_ptr<TLintaraResult> ParseMRZ(const std::string& mrz, bool ignoreCDNZF = true);
    // ParseMRZ's document as indented JSON text, "{}" when there was none.
    std::string ParseMRZToJSON(const std::string& mrz, bool ignoreCDNZF = true);

    bool DidInit() const { return fDidInit; }
    const std::string& Version() const { return fVersion; }
    int32_t LastParseResult() const;

    // Lintara's parameters 1, 2 and 3, read and written at each access.
    bool DoNonZeroFiller() const { return getParam(1); }
    void setDoNonZeroFiller(bool value) { setParam(1, value); }
    bool DoCorrector() const { return getParam(2); }
    void setDoCorrector(bool value) { setParam(2, value); }
    bool DoExperimental() const { return getParam(3); }
    void setDoExperimental(bool value) { setParam(3, value); }

private:
    bool getParam(int32_t id) const;
    void setParam(int32_t id, bool value);
    void setParamLocked(int32_t id, bool value);

    // The bound functions as they were when the client was made (the library
    // holds its own file, so they stay valid after a release of the loader).
    TLintaraFunctions fFn;
    mutable std::mutex fLock;
    bool fDidInit = false;
    std::string fVersion;
    int32_t fLastParseResult = 0;
    std::string fLastRes;
};

// The text ParseMRZ sends: without CR, LF and blanks, then trimmed.
std::string cleanMrzInput(const std::string& mrz);

}  // namespace lintara
