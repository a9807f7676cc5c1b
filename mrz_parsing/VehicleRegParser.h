// Vehicle registration certificates: what every such zone shares (document
// code, sub code, issuing country). Each national layout derives from it;
// it has no type of its own and is never built by itself. These documents
// carry no chip the system reads.
#pragma once

#include <string>

#include "mrz_parsing/MrzBaseParser.h"

namespace lintara {

class TVehicleRegParser : public TMrzBaseParser {
public:
    // The two members of every parser, then "issuercode" and "issuername".
    void writeDataFields(TMrzJsonWriter& data) override;

    std::string issuingCountry;

protected:
    explicit TVehicleRegParser(TMrzData& data);
};

}  // namespace lintara
