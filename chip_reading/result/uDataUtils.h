// MRZ-style text helpers of the chip library: the value of one MRZ
// character, the ICAO Doc 9303 check digit over a text, and the cleaning of a
// name field. Texts are 8-bit (UTF-8); only ASCII bytes are ever changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sorvane {

// "0".."9" -> 0..9, "<" -> 0, "A".."Z" -> 10..35; any other byte (lower-case
// letters included) -> -1.
int32_t mrzCharValue(char c);

// Weights 7, 3, 1 from the first character; the sum (64-bit) modulo 10 with
// the sum's sign. 0..9 for text in the MRZ alphabet, 0 for an empty text;
// characters outside the alphabet count -1 each and can make it negative.
int32_t calcMrzCheckDigit(std::string_view text);

// Every "<" becomes a blank and blanks and control characters are trimmed
// from both ends (inner runs stay). With `capitalize` the words (split at
// runs of blanks) are lower-cased (A-Z only), their first character upper-
// cased when it is a-z, and joined by single blanks.
std::string stripFillers(std::string_view text, bool capitalize);

// Blanks and control characters (bytes up to 0x20) removed from both ends.
std::string trimBlanks(std::string_view text);

}  // namespace sorvane
