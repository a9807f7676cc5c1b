// The record of one verified check digit: what it was computed over, what
// the MRZ says and what the computation gave.
#pragma once

#include <string>

namespace lintara {

struct TMRZCheckDigit {
    std::string id;        // "docnum", "dob", "exp", "comp", "persnum" ...
    std::string title;     // "Document Number", "Date of Birth" ...
    std::string fromData;  // the text the digit was computed over
    std::string readCD;    // the check character as read from the MRZ
    std::string calcCD;    // the computed character, or "*" / "<"
};

// True when the read character equals the computed one and the computed one
// is exactly one character. A failed verification records "*", which is
// outside the MRZ alphabet, so it never matches a character read from a
// valid MRZ.
bool checkDigitMatches(const TMRZCheckDigit& record);

}  // namespace lintara
