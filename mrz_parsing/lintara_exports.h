// The MRZ parsing library's state and exports (declared for hosts in
// lintara_api.h), with the MRZ error document and the serialiser that both
// result and error documents go through.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "mrz_parsing/MrzData.h"
#include "mrz_parsing/lintara_api.h"

namespace lintara {

inline constexpr const char* kLintaraVersion = "1.0.1b";

// The longest text MRZ_Parse reads. No zone is longer than about 130
// characters with its line breaks; a text far longer than that is refused at
// once with the invalid-character error, whose list then covers its first
// kMaxMrzTextLength bytes only.
inline constexpr int32_t kMaxMrzTextLength = 1024;

// Statuses of the exports: the public MRZ_STATUS_ values (lintara_api.h).
enum TLintaraStatus : int32_t {
    lsOK = MRZ_STATUS_OK,
    lsNotInitialised = MRZ_STATUS_NOT_INITIALISED,
    lsAlreadyInitialised = MRZ_STATUS_ALREADY_INITIALISED,
    lsBadArgument = MRZ_STATUS_BAD_ARGUMENT,
    lsInvalidChars = MRZ_STATUS_INVALID_CHARS,
    lsEmpty = MRZ_STATUS_EMPTY,
    lsLineLengths = MRZ_STATUS_LINE_LENGTHS,
    lsNoParser = MRZ_STATUS_NO_PARSER,
    lsNotImplemented = MRZ_STATUS_NOT_IMPLEMENTED,
};

// {"valid": false, "errorcode", "errormsg", "data"}: data is the
// invalid-character list for 200 and null otherwise.
nlohmann::ordered_json makeErrorJson(int32_t code, const std::string& message,
                                     const nlohmann::ordered_json& data);
// The error document of a text that is not OK (100, 200 or 300); an OK text
// gets the 400 document, which is what it earns when no parser takes it.
nlohmann::ordered_json errorJsonForDataState(const TMrzData& data);
nlohmann::ordered_json noParserErrorJson();
// The status that goes with the error document of errorJsonForDataState.
int32_t statusForDataState(TMrzDataState state);

// The 8-bit text of a result or error document: indented JSON in which
// quotes, backslashes, slashes, control characters and everything outside
// ASCII are escapes (so the text is the same in every 8-bit code page);
// invalid UTF-8 is replaced, never thrown on.
std::string mrzDocumentText(const nlohmann::ordered_json& document);

}  // namespace lintara
