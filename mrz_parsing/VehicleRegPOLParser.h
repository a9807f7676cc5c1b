// The Polish vehicle registration (two or three lines of 38 beginning
// "DRPOL"). Only its header is read so far; the result notes say so.
#pragma once

#include <memory>
#include <string>

#include "mrz_parsing/VehicleRegParser.h"

namespace lintara {

class TParserProvider;

class TVehicleRegPOLParser : public TVehicleRegParser {
public:
    // Nothing beyond the header is known, so no check digit is.
    bool allCheckDigitsOK() const override { return false; }
    bool assumeKeyDataOk() const override { return false; }
    std::string getKMRZ(bool) const override { return {}; }
    bool plausibleCorrect() const override { return false; }

protected:
    explicit TVehicleRegPOLParser(TMrzData& data);
};

// The parser of the zone's layout: two lines or three; none for another
// line count.
std::unique_ptr<TMrzBaseParser> buildVehicleRegPOLParser(TMrzData& data);

// The registry's provider of the Polish registration (TPPVHREGPOL) with the
// builder above.
std::unique_ptr<TParserProvider> makeVehicleRegPOLProvider();

}  // namespace lintara
