// The base class of every document parser. A parser reads one TMrzData,
// which it does not own and which must outlive it, and does all its parsing
// in its constructor: it extracts its parts (getPart, optionally correcting
// reading errors in the shared MRZ data), verifies check digits
// (verifyCheckDigit) and keeps the values in fields of its own. The registry
// then calls postParse once, and the library asks for the result document
// (as text, or as a tree with asJson), which this class assembles from the
// virtual operations below.
// The library frees the parser at the next parse or at MRZ_Done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mrz_parsing/MrzCheckDigit.h"
#include "mrz_parsing/MrzCorrector.h"
#include "mrz_parsing/MrzData.h"
#include "mrz_parsing/MrzDocTypes.h"
#include "mrz_parsing/MrzICAODate.h"
#include "mrz_parsing/MrzPart.h"
#include "mrz_parsing/MrzTypes.h"
#include "mrz_parsing/mrz_json_writer.h"

namespace lintara {

using TMrzJson = nlohmann::ordered_json;

// Raised for a part that does not fit its line ("Invalid Part: ..."), a
// character outside the MRZ alphabet in check-digit data ("Invalid character
// in MRZ ..."), and an operation a parser class does not define. The
// exported parse catches it and answers "no suitable parser".
class EMrzError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMrzBaseParser {
public:
    // Keeps `data` (not owned) and its text as first read.
    explicit TMrzBaseParser(TMrzData& data);
    virtual ~TMrzBaseParser();
    TMrzBaseParser(const TMrzBaseParser&) = delete;
    TMrzBaseParser& operator=(const TMrzBaseParser&) = delete;

    // --- Virtual operations ------------------------------------------------

    // Writes "documentcode" and "documentsubcode" into the result's "data"
    // object (open in `data`); subclasses call this first and then write
    // their own members, each key once.
    virtual void writeDataFields(TMrzJsonWriter& data);
    // Writes the "check-digits" item into the open "checks" array; subclasses
    // may write more (writeCheckItem). An item whose "stateint" is 0 makes
    // the overall state fail.
    virtual void buildChecks(TMrzJsonWriter& checks);
    // Writes the "head-mrz-info" and "mrz-type" items and one item per
    // check-digit record into the open "details" array.
    virtual void buildDetails(TMrzJsonWriter& details);

    // Every parser class defines these five. The base versions raise
    // EMrzError (a class that leaves one out fails its parse, it does not
    // crash the host).
    // Whether every check digit this document requires is correct.
    virtual bool allCheckDigitsOK() const;
    // The key MRZ text (the chip's access key); with fix the check digits are
    // computed instead of read.
    virtual std::string getKMRZ(bool fix) const;
    // Whether the check digits of the key data are correct.
    virtual bool assumeKeyDataOk() const;
    // A plausibility test; nothing in the library calls it.
    virtual bool plausibleCorrect() const;
    virtual TMRZType mrzType() const;

    // NFC_UNKNOWN unless the document carries a chip application.
    virtual TMRZDocDataNfcType docDataType() const;
    // Runs once, right after the parser was built and chosen. Does nothing here.
    virtual void postParse();

    // The optional data that tells a Dutch TD1 residence document's type:
    // by default the "opt2" part, cleaned (empty when there is none).
    virtual std::string residenceOptionalData() const;

    // The result document. Date problems that writeDataFields reports are in
    // its "notes"; calling it again gives the same document (the notes of
    // the earlier call are not repeated).
    virtual TMrzJson asJson();
    // The same document as the library hands it out: indented JSON text in
    // which everything outside printable ASCII, quotes, backslashes and "/"
    // are escapes, and invalid UTF-8 is replaced (byte for byte what the
    // standard writer makes of asJson with "/" escaped). Written straight
    // to text, without building a tree.
    std::string asJsonText();
    // asJsonText into `out`, whose buffer is reused (no allocation once it
    // is large enough). On an exception `out` is left empty.
    void writeJsonText(std::string& out);

    // --- Check digits (class operations) --------------------------------------

    // "0".."9" -> 0..9, "<" -> 0, "A".."Z" -> 10..35; any other character
    // raises EMrzError "Invalid character in MRZ \"c\"".
    static int getMrzByteCharValue(char c);
    // The ICAO 9303 check digit: weights 7, 3, 1 repeating, sum mod 10; a 0
    // is "<" when canBeFiller. The empty data gives "0" (or "<").
    static char calcCheckDigit(std::string_view data, bool canBeFiller);
    // data followed by calcCheckDigit(data, false).
    static std::string checkDigitPlusData(std::string_view data);

    // --- Text helpers (class operations) ---------------------------------------

    // Trims blanks and control characters from both ends, then every
    // trailing "<" ("AB<<<" gives "AB", "<<<" gives "").
    static std::string cleanPart(std::string_view text);
    // The pieces one after the other (one allocation at most).
    static std::string joined(std::initializer_list<std::string_view> pieces);
    // Every character a digit, or "<" when fillerAllowed; true for "".
    static bool digitsOnly(std::string_view text, bool fillerAllowed);

    // --- Result items (class operations) ---------------------------------------

    // Writes the item {"uid", "title", "subtitle", "info", "reason", "state",
    // "stateint"} into an open array.
    static void writeCheckItem(TMrzJsonWriter& out, std::string_view uid, std::string_view title,
                               std::string_view subtitle, std::string_view info, std::string_view reason,
                               std::string_view state, int32_t stateint);
    // Writes the item {"isheader", "uid", "title", "subtitle", "info", "icon",
    // "stateid", "stateint"} into an open array (mind the argument order:
    // isheader comes third).
    static void writeDetailItem(TMrzJsonWriter& out, std::string_view uid, std::string_view title,
                                bool isheader, std::string_view subtitle, std::string_view info,
                                std::string_view icon, std::string_view stateid, int32_t stateint);
    // The "doc-valid-period" check item: valid up to the day before the
    // expiry date (the expiry day fails from its first moment, 00:00
    // included), and an expiry that is no date always fails. The date is the
    // six-character YYMMDD field.
    static void writeExpiryCheck(TMrzJsonWriter& checks, std::string_view expiryDate);

    // --- Queries ---------------------------------------------------------------

    // code + "-" + sub code + "-" + type name ("P-<-TD3").
    std::string docIdCode() const;
    // The document's plain-word name from the document type table.
    std::string_view docIdName() const;
    // documentCode is not empty and mrzType is not UNKNOWN.
    bool isValidDocument() const;

    // The recorded (never cleaned) value of the part with that id; "" when none.
    std::string getPartValue(std::string_view id) const;
    // Every extracted part with a non-empty id, in order of first extraction;
    // a later part with the same id replaced the earlier one in place.
    const std::vector<TMrzPart>& allParts() const { return fAllParts; }
    // The check-digit records in the order they were first verified.
    const std::vector<TMRZCheckDigit>& CheckDigitInfo() const { return fCheckDigitInfo; }
    const std::vector<std::string>& issueList() const { return issues; }
    bool hasIssue() const { return !issues.empty(); }

    bool isExperimental() const { return FisExperimental; }
    void setExperimental(bool value) { FisExperimental = value; }
    bool AutoCleanParts() const { return FAutoCleanParts; }
    void setAutoCleanParts(bool value) { FAutoCleanParts = value; }
    bool WasCorrected() const { return fDidCorrect; }
    // The lines as first read, each followed by LF.
    const std::string& rawData() const { return fRawData; }
    // The lines after the last recorded correction, each followed by LF; ""
    // when nothing was corrected.
    const std::string& correctedData() const { return fCorrectedData; }

    // Appends an issue (a note of the result document); with a console it is
    // also written to standard output as "Issue: " + text.
    void addIssue(const std::string& text);
    // addIssue as the issue callback of the date functions (MrzICAODate.h).
    TMrzIssueProc issueProc();

protected:
    // Extraction: the `length` characters of the part's line from its offset.
    // When usecorrector is on and the part has a corrector kind, the value is
    // corrected and written back into `data` (WasCorrected and the corrected
    // text follow). The value is recorded under the part's id, uncleaned.
    // Returns it cleaned (cleanPart) when AutoCleanParts is on, the part is at
    // least 2 characters long and keepRaw is false; otherwise as is.
    // A part that does not fit raises EMrzError "Invalid Part: " + partDescription.
    std::string getPart(TMrzData& data, const TMrzPart& part, bool keepRaw = false);
    // The same on the parser's own MRZ data.
    std::string getPart(const TMrzPart& part, bool keepRaw = false);

    // Verifies `read` (trimmed) against the check digit of `data` and records
    // the outcome: a single digit is compared; a "<" passes while
    // ignorefillernonzero is on (recorded calc "<"); anything else fails
    // (recorded calc "*"). The record keeps `read` as given.
    bool verifyCheckDigit(const std::string& id, const std::string& title, std::string data,
                          const std::string& read);
    // A record with the same title is replaced in place, otherwise appended.
    void addCheckDigitInfo(const std::string& id, const std::string& title, std::string fromData,
                           const std::string& readCD, const std::string& calcCD);
    // Removes the first record with that id, if any.
    void removeCheckDigitInfo(std::string_view id);
    void ClearCheckDigitInfo();

    // For corrections a subclass makes itself: writes value into the part's
    // place of the parser's MRZ data and, when the line changed, marks the
    // parser corrected. Returns whether it changed.
    bool applyCorrection(const TMrzPart& part, const std::string& value);
    // Marks the parser corrected and takes the current lines as the corrected text.
    void markCorrected();

    // --- Fields ------------------------------------------------------------------
    std::vector<TMRZCheckDigit> fCheckDigitInfo;
    std::string fRawData;
    bool FisExperimental = false;
    bool FAutoCleanParts = true;
    std::string fCorrectedData;
    bool fDidCorrect = false;
    TMrzData* fRefData;  // not owned
    // Shared by every parser: neither holds any state of a parse.
    const TMrzDocTypes* MrzDocTypesProvider;
    const TMrzCorrector* MrzCorrectorProvider;
    std::vector<TMrzPart> fAllParts;
    std::vector<std::string> issues;
    std::string documentCode;
    std::string documentSubCode;

private:
    // The one description of the result document's members, written to a
    // JSON tree (asJson) or straight to text (asJsonText).
    void writeDocument(TMrzJsonWriter& out);

    // Issue count before the first document reported its date issues.
    size_t fIssuesBeforeDocument = static_cast<size_t>(-1);
};

}  // namespace lintara
