// The Aruban driving licence (three lines beginning "D<ABW"): recognised,
// not read. Its result document is not valid (no code, no type) and its one
// check fails.
#pragma once

#include <string>

#include "mrz_parsing/MrzBaseParser.h"

namespace lintara {

class TDLABWParser : public TMrzBaseParser {
public:
    explicit TDLABWParser(TMrzData& data);

    bool allCheckDigitsOK() const override { return false; }
    bool assumeKeyDataOk() const override { return false; }
    std::string getKMRZ(bool) const override { return {}; }
    bool plausibleCorrect() const override { return false; }
    TMRZType mrzType() const override { return TMRZType::UNKNOWN; }
};

}  // namespace lintara
