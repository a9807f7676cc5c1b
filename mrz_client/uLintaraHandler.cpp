/*
 * Reads MRZ parse results and drives the MRZ parsing library. TLintaraHandler copies the bound
 * function table when it is built and initialises the library. For each ParseMRZ it cleans the
 * input, parses it, and copies the library's result text into a TLintaraResult, all under its
 * mutex. TLintaraResult parses that text once into an ordered JSON object and answers every
 * accessor from it, most of them only when its "valid" member is true; ResultData builds data
 * objects lazily from the same JSON.
 */
#include "mrz_client/uLintaraHandler.h"

#include <algorithm>
#include <limits>

#include "mrz_client/json_members.h"
#include "mrz_client/uLintara.h"
#include "mrz_parsing/MrzICAODate.h"
#include "platform/json_text.h"

namespace lintara {

using nlohmann::ordered_json;

namespace {

// A run of decimal digits as a number; anything else is 0.
int digitsValue(const std::string& text)
{
    // Empty text, or any byte that is not a digit, gives 0: "07" is 7 and "0a" is 0. The callers
    // here pass at most four characters, so the value stays below 10000.
    if (text.empty()) return 0;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "dd-mm-yyyy" as its three numbers; false when the text is not 10 long.
bool splitDayMonthYear(const std::string& text, int& day, int& month, int& year)
{
    // Only the length is checked, not the separators: "12-05-1990" gives day 12, month 5 and year
    // 1990, read from offsets 0, 3 and 6.
    if (text.size() != 10) return false;
    day = digitsValue(text.substr(0, 2));
    month = digitsValue(text.substr(3, 2));
    year = digitsValue(text.substr(6, 4));
    return true;
}

plat::DateValue dayMonthYearDate(const std::string& text)
{
    int day = 0, month = 0, year = 0;
    if (!splitDayMonthYear(text, day, month, year)) return 0;
    // An unknown part ("00") counts as the first day, month or year.
    const auto value = plat::encodeDate(year == 0 ? 1 : year, month == 0 ? 1 : month, day == 0 ? 1 : day);
    // A date for which encodeDate gives no value comes out as 0, and so does text of the wrong
    // length.
    return value ? *value : 0;
}

bool isTrimmed(char c)
{
    // Any byte up to and including the space counts, control bytes too; the unsigned cast keeps
    // bytes from 0x80 upward from counting.
    return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

// ---------------------------------------------------------------------------
// TLintaraResult

TLintaraResult::TLintaraResult(const std::string& document)
{
    readDocument(document);
}

TLintaraResult::~TLintaraResult() = default;

void TLintaraResult::readDocument(const std::string& text)
{
    // With false as the third argument, a parse error gives a discarded value instead of throwing.
    fResult = ordered_json::parse(text, nullptr, false);
    // Anything but an object (broken or empty text included) reads as no
    // document at all.
    if (!fResult.is_object()) fResult = nullptr;
    // top() checks this flag, so every accessor built on it sees an invalid document as empty.
    fValid = boolValue(memberOf(fResult, "valid"));
}

std::unique_ptr<TLintaraResult> TLintaraResult::CreateByRef(std::unique_ptr<TLintaraResultData> data)
{
    // Null data gives empty text and so an invalid result; the data is moved in only after its
    // text has been read.
    auto result = std::make_unique<TLintaraResult>(data ? data->asjson() : std::string());
    result->fResultData = std::move(data);
    return result;
}

std::unique_ptr<TLintaraResultData> TLintaraResult::killref()
{
    return std::move(fResultData);
}

std::string TLintaraResult::asJson(bool indent) const
{
    // A document that is not an object prints as {}.
    const ordered_json& doc = fResult.is_object() ? fResult : ordered_json::object();
    if (indent) return plat::jsonText(doc);
    // Compact form with every non-ASCII character escaped; bytes that are not valid UTF-8 are
    // replaced instead of throwing.
    return doc.dump(-1, ' ', true, ordered_json::error_handler_t::replace);
}

const ordered_json* TLintaraResult::top(const char* key) const
{
    // This is the gate behind most accessors: an invalid document answers null for every member.
    return fValid ? memberOf(fResult, key) : nullptr;
}

std::string TLintaraResult::topText(const char* key) const
{
    return textValue(top(key));
}

const ordered_json* TLintaraResult::statusMember(const char* key) const
{
    const ordered_json* status = top("status");
    return status ? memberOf(*status, key) : nullptr;
}

const ordered_json* TLintaraResult::dataObject() const
{
    const ordered_json* data = memberOf(fResult, "data");
    return data && data->is_object() ? data : nullptr;
}

int32_t TLintaraResult::arrayCount(const char* key) const
{
    const ordered_json* a = top(key);
    return a && a->is_array() ? static_cast<int32_t>(a->size()) : 0;
}

const ordered_json* TLintaraResult::arrayItem(const char* key, int32_t index) const
{
    const ordered_json* a = top(key);
    // An index outside the array, or an item that is not an object, gives null, and callers turn
    // that into a default item.
    if (!a || !a->is_array() || index < 0 || static_cast<size_t>(index) >= a->size()) return nullptr;
    const ordered_json& item = (*a)[static_cast<size_t>(index)];
    return item.is_object() ? &item : nullptr;
}

int32_t TLintaraResult::ErrorCode() const
{
    // A valid document reports no error, whatever its errorcode member says.
    if (fValid) return 0;
    return intValue(memberOf(fResult, "errorcode"));
}

std::string TLintaraResult::ErrorMessage() const
{
    if (fValid) return {};
    return textValue(memberOf(fResult, "errormsg"));
}

int32_t TLintaraResult::LineCount() const
{
    return intValue(top("lines"));
}
int32_t TLintaraResult::CharsPerLine() const
{
    return intValue(top("charperline"));
}
std::string TLintaraResult::KMRZ() const
{
    return textValue(statusMember("kmrz"));
}
std::string TLintaraResult::KMRZFixed() const
{
    return textValue(statusMember("kmrzfixed"));
}
bool TLintaraResult::KMRZOk() const
{
    return boolValue(statusMember("kmrzok"));
}
bool TLintaraResult::CDsOk() const
{
    return boolValue(statusMember("cdsok"));
}

int32_t TLintaraResult::CDsCount() const
{
    return arrayCount("checkdigits");
}

TMrzCheckDigitItem TLintaraResult::getCheckDigitItem(int32_t index) const
{
    TMrzCheckDigitItem item;
    if (const ordered_json* o = arrayItem("checkdigits", index)) {
        item.read = textValue(memberOf(*o, "read"));
        item.calc = textValue(memberOf(*o, "calc"));
        item.data = textValue(memberOf(*o, "data"));
        item.id = textValue(memberOf(*o, "id"));
        item.name = textValue(memberOf(*o, "name"));
        item.match = boolValue(memberOf(*o, "match"));
    }
    return item;
}

int32_t TLintaraResult::PartsCount() const
{
    return arrayCount("rawparts");
}

TMrzRawPartItem TLintaraResult::getRawPartItem(int32_t index) const
{
    TMrzRawPartItem item;
    if (const ordered_json* o = arrayItem("rawparts", index)) {
        // The part's name is read from "id", its value from "val" and its length from "len".
        item.name = textValue(memberOf(*o, "id"));
        item.value = textValue(memberOf(*o, "val"));
        item.line = intValue(memberOf(*o, "line"));
        item.pos = intValue(memberOf(*o, "pos"));
        item.length = intValue(memberOf(*o, "len"));
    }
    return item;
}

int32_t TLintaraResult::DataCount() const
{
    const ordered_json* data = fValid ? dataObject() : nullptr;
    return data ? static_cast<int32_t>(data->size()) : 0;
}

TMrzDataItem TLintaraResult::getDataItem(int32_t index) const
{
    const ordered_json* data = fValid ? dataObject() : nullptr;
    // ordered_json keeps the document's member order, so index 0 is the first member written;
    // reaching an index takes steps in proportion to it.
    if (!data || index < 0 || static_cast<size_t>(index) >= data->size()) return {};
    auto it = data->begin();
    std::advance(it, index);
    return {it.key(), textValue(&it.value())};
}

std::string TLintaraResult::dataValue(const std::string& dataID) const
{
    const ordered_json* data = fValid ? dataObject() : nullptr;
    return data ? textValue(memberOf(*data, dataID)) : std::string();
}

plat::DateValue TLintaraResult::DateOfBirth() const
{
    return dayMonthYearDate(dataValue("birthdate"));
}

plat::DateValue TLintaraResult::DateOfExpiry() const
{
    return dayMonthYearDate(dataValue("expirationdate"));
}

TICAOBirthDate TLintaraResult::DateOfBirthICAO() const
{
    // "birthdate" is written "dd-mm-yyyy"; read as numbers, an unknown part
    // stays 0 as in the MRZ.
    int day = 0, month = 0, year = 0;
    if (!splitDayMonthYear(dataValue("birthdate"), day, month, year)) return {};
    return {static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day)};
}

std::string TLintaraResult::findValue(const std::string& aKey, const std::string& aSecKey) const
{
    // This is not gated on fValid: an invalid document that has a data object still answers.
    const ordered_json* data = dataObject();
    if (!data) return {};
    std::string answer = textValue(memberOf(*data, aKey));
    if (answer.empty() && !aSecKey.empty()) answer = textValue(memberOf(*data, aSecKey));
    if (!answer.empty()) return answer;

    std::string fallBack;
    // The loop stops at the first aKey part, and each earlier aSecKey part overwrites fallBack.
    // Example: with ids B, B, A and aKey A, the answer is A's value, or the second B's value when
    // A's is empty.
    if (const ordered_json* parts = memberOf(fResult, "rawparts"); parts && parts->is_array()) {
        for (const auto& part : *parts) {
            const std::string id = textValue(memberOf(part, "id"));
            if (id == aKey) {
                answer = textValue(memberOf(part, "val"));
                break;
            }
            if (!aSecKey.empty() && id == aSecKey) fallBack = textValue(memberOf(part, "val"));
        }
    }
    return answer.empty() ? fallBack : answer;
}

TLintaraResultData* TLintaraResult::ResultData()
{
    // Built once from the JSON. After killref the pointer is empty again, so the next call builds
    // a new set.
    if (!fResultData && fResult.is_object())
        fResultData = std::make_unique<TLintaraResultData>(TLintaraResultData::fromJson(fResult));
    return fResultData.get();
}

std::string TLintaraResult::RawMrz() const
{
    if (!fResult.is_object()) return {};
    // The count comes from "lines": 1 gives line-0 alone and 3 joins all three with CR LF; with a
    // count of 0 or no count, line-0 is still returned.
    const int32_t lines = intValue(memberOf(fResult, "lines"));
    std::string text = textValue(memberOf(fResult, "line-0"));
    if (lines > 1) text += "\r\n" + textValue(memberOf(fResult, "line-1"));
    if (lines > 2) text += "\r\n" + textValue(memberOf(fResult, "line-2"));
    return text;
}

bool TLintaraResult::parserTypeStarts(const char* prefix) const
{
    // rfind from position 0 can only match at the start, so this is a prefix test; an invalid
    // document's empty type matches none of the prefixes used here.
    return ParserType().rfind(prefix, 0) == 0;
}

bool TLintaraResult::isDriversLicense() const
{
    return parserTypeStarts("EUDL_") || parserTypeStarts("DL_");
}
bool TLintaraResult::isFraNIC() const
{
    return parserTypeStarts("FRA_NIC");
}
bool TLintaraResult::isTD1() const
{
    return parserTypeStarts("TD1");
}
bool TLintaraResult::isTD2() const
{
    return parserTypeStarts("TD2");
}
bool TLintaraResult::isTD3() const
{
    return parserTypeStarts("TD3");
}

plat::DateValue TLintaraResult::ParseDate(const std::string& sDate, bool asDOB)
{
    // The MRZ's own date rule; "no date" is 0 here as there.
    const plat::DateValue value = parseMrzDate(sDate, asDOB);
    // The value that isNoDate recognises is mapped to 0, so callers test a single number.
    return isNoDate(value) ? 0 : value;
}

TICAOBirthDate TLintaraResult::ParseDateICAO(const std::string& sDate, bool asDOB)
{
    // The all-zero date is answered before parsing, so its zero month and day are not raised to 1.
    if (sDate == "000000") return {};
    const TIcaoDate d = parseIcaoDate(sDate, asDOB);
    return {d.year, static_cast<uint16_t>(d.month == 0 ? 1 : d.month),
            static_cast<uint16_t>(d.day == 0 ? 1 : d.day)};
}

// ---------------------------------------------------------------------------
// TLintaraHandler

std::string cleanMrzInput(const std::string& mrz)
{
    std::string text;
    text.reserve(mrz.size());
    // CR, LF and blank are removed everywhere; other bytes up to the space are trimmed only at the
    // ends, so a tab inside stays. Example: P<UTO, CR LF, L898, a blank and a tab become
    // P<UTOL898.
    for (char c : mrz)
        if (c != '\r' && c != '\n' && c != ' ') text += c;
    const auto first = std::find_if_not(text.begin(), text.end(), isTrimmed);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isTrimmed).base();
    // When every byte is trimmed, first is end and last is begin, so the test gives the empty
    // string.
    return first < last ? std::string(first, last) : std::string();
}

TLintaraHandler::TLintaraHandler()
{
    // Throws ELibraryLoadError when a function is missing, before any member is set.
    BindLintaraFunctions();
    // A copy, so the client keeps calling the same addresses after the binding's table is emptied.
    fFn = lintaraFunctions();
    const TLintaraFunctions& fn = fFn;
    // Only an OK answer makes this client the owner that sets the parameters and calls MRZ_Done.
    fDidInit = fn.MRZ_Init() == MRZ_STATUS_OK;

    int32_t length = 0;
    // There are two calls: the first asks only for the length, and the second fills a buffer of
    // that size.
    if (fn.MRZ_Version(nullptr, &length) == MRZ_STATUS_OK && length > 0) {
        std::string version(static_cast<size_t>(length), '\0');
        int32_t copied = length;
        if (fn.MRZ_Version(version.data(), &copied) == MRZ_STATUS_OK) {
            // The copied count is clamped to 0..length, so an answer of 7 for a buffer of 8 keeps
            // 7 bytes, and a larger answer cannot grow the string.
            version.resize(static_cast<size_t>(std::clamp(copied, 0, length)));
            fVersion = std::move(version);
        }
    }

    // Only the client that initialised the library chooses its parameters;
    // a later one parses through them as they are.
    if (fDidInit) {
        setDoExperimental(false);
        setDoCorrector(false);
        setDoNonZeroFiller(true);
    }
}

TLintaraHandler::~TLintaraHandler()
{
    // This pairs only with a successful MRZ_Init, so a client that did not initialise never shuts
    // the library down.
    if (fDidInit) fFn.MRZ_Done();
}

int32_t TLintaraHandler::LastParseResult() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fLastParseResult;
}

bool TLintaraHandler::getParam(int32_t id) const
{
    int32_t value = 0;
    // A failed call reads as false; any nonzero value reads as true.
    return fFn.MRZ_GetParam(id, &value) == MRZ_STATUS_OK && value != 0;
}

void TLintaraHandler::setParam(int32_t id, bool value)
{
    std::lock_guard<std::mutex> guard(fLock);
    setParamLocked(id, value);
}

void TLintaraHandler::setParamLocked(int32_t id, bool value)
{
    // True is sent as -1 and false as 0.
    fFn.MRZ_SetParam(id, value ? -1 : 0);
}

std::unique_ptr<TLintaraResult> TLintaraHandler::ParseMRZ(const std::string& mrz, bool /*ignoreCDNZF*/)
{
    const std::string text = cleanMrzInput(mrz);
    const TLintaraFunctions& fn = fFn;

    // The parameter call, the parse and both copies of its result are one
    // unit: another thread using this client waits, and the library keeps
    // each thread's last result apart from other clients' parses.
    std::lock_guard<std::mutex> guard(fLock);
    // Parameter 1 is set on before every parse, so ignoreCDNZF and an earlier
    // setDoNonZeroFiller(false) do not change how this parse runs.
    setParamLocked(1, true);
    // The length is capped at the int32_t maximum so the cast cannot wrap.
    const auto length = static_cast<int32_t>(
        std::min<size_t>(text.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max())));
    // The status is stored even when no result text follows.
    fLastParseResult = fn.MRZ_Parse(text.data(), length);

    fLastRes.clear();
    int32_t size = 0;
    // The same two-step protocol as MRZ_Version; a failed size query or a negative size gives no
    // result.
    if (fn.MRZ_GetResult(nullptr, &size) != MRZ_STATUS_OK || size < 0) return nullptr;
    fLastRes.assign(static_cast<size_t>(size), '\0');
    int32_t copied = size;
    if (fn.MRZ_GetResult(fLastRes.data(), &copied) != MRZ_STATUS_OK) {
        fLastRes.clear();
        return nullptr;
    }
    // Clamped as with the version, so the text never exceeds the announced size.
    fLastRes.resize(static_cast<size_t>(std::clamp(copied, 0, size)));
    // The result parses its own copy of the text, so the next parse can reuse fLastRes.
    return std::make_unique<TLintaraResult>(fLastRes);
}

std::string TLintaraHandler::ParseMRZToJSON(const std::string& mrz, bool ignoreCDNZF)
{
    const auto result = ParseMRZ(mrz, ignoreCDNZF);
    // Indented form; when there is no result the answer is "{}".
    return result ? result->asJson(true) : std::string("{}");
}

}  // namespace lintara
