// Turns raw MRZ field texts into the values the result documents show: names,
// the surname prefix, initials, gender texts, and the Dutch number and
// residence-document tests. Stateless; texts are 8-bit (UTF-8), and only the
// ASCII letters change case. Dates live in MrzICAODate.h and countries in
// uCountryInfo.h; both are included here so callers need one header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mrz_parsing/MrzICAODate.h"
#include "mrz_parsing/MrzTypes.h"
#include "mrz_parsing/uCountryInfo.h"

namespace lintara {

// The format (see mrzDateText) of every date the parsers write.
inline constexpr std::string_view kMrzDateFormat = "dd-mm-yyyy";

// Every filler ("<") becomes a blank; nothing is trimmed.
std::string fillersToBlanks(std::string_view text);

// A name field split at its first "<<": the surname before it, the given
// names after it, both with fillers as blanks and untrimmed. Without "<<" all
// of it is the surname and the given names are empty.
void splitMrzName(std::string_view rawName, std::string& lastName, std::string& firstName);

// Fillers become blanks; blanks and control characters are trimmed.
std::string cleanFiller(std::string_view text);

// Words (split at runs of blanks and control characters) lower-cased with an
// upper-case first letter, joined by single blanks: "O'NEIL-SMITH" gives
// "O'neil-smith".
std::string capitalizeWords(std::string_view text);

// Fillers become blanks, then capitalizeWords.
std::string cleanMrzName(std::string_view text);

// Splits the longest known prefix followed by a blank off a surname:
// "VAN DEN BERG" gives rest "Berg" and prefix "van den". Without a prefix the
// rest is the capitalised surname and the prefix is empty.
void splitSurnamePrefix(std::string_view surname, std::string& rest, std::string& prefix);

// "JAN<PIETER" gives "J.P.".
std::string makeInitials(std::string_view firstNames);

// "F", "M", "X" and "<" as words; any other code comes back unchanged.
std::string genderText(std::string_view code);

// The Dutch personal number's 11-test: exactly nine characters, weights
// 9..2 and -1, a non-digit counting 0, the sum a multiple of 11.
bool elevenTestOk(std::string_view text);

// The Dutch driving-licence number: digits only; the last digit equals the
// sum of the others modulo 9.
bool dutchLicenceNumberOk(std::string_view text);

// Every character one of A-Z (true for the empty text).
bool isUpperAlpha(std::string_view text);

// Residence document type of a Dutch TD1 residence document, 0 to 10 (0: not
// a residence document, 1: unrecognised type, 2..10: "I", "II", "III", "IV",
// "V", "EU", "50", "FM", "W"), from the parser's type, document code, sub
// code and optional data 2.
int32_t residenceTypeNumber(TMRZType type, std::string_view documentCode, std::string_view documentSubCode,
                            std::string_view optionalData2);

}  // namespace lintara
