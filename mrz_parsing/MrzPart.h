// One field of a document format: where it sits in the MRZ, which
// reading-error substitution applies to it, and the value read from it.
#pragma once

#include <cstdint>
#include <string>

namespace lintara {

// Which substitution table of the corrector applies to a part. The ordinals
// are fixed (NONE = 0 ... DOCCODE = 6).
enum class TMrzPartCorrentionType : int32_t {
    NONE = 0,
    ALPHA = 1,
    ALPHA_FILLER = 2,
    NUMERIC = 3,
    NUMERIC_FILLER = 4,
    GENDER = 5,
    DOCCODE = 6,
};

struct TMrzPart {
    int32_t length = 0;
    TMrzPartCorrentionType corrector = TMrzPartCorrentionType::NONE;
    std::string id;      // name in "rawparts", lower case ("docnum", "cd_dob")
    int32_t line = 0;    // 0-based line index
    int32_t offset = 0;  // 0-based position of the first character
    std::string val;     // the value read from the MRZ; empty in a parser's table
};

// Mind the argument order: corrector before length (the record keeps length
// first, the parsers' tables list length before corrector).
TMrzPart newMrzPart(const std::string& id, int32_t line, int32_t offset, TMrzPartCorrentionType corrector,
                    int32_t length);

// "Part , <id> <line> - <offset> : <length>", used in the message of a part
// that does not fit its line.
std::string partDescription(const TMrzPart& part);

}  // namespace lintara
