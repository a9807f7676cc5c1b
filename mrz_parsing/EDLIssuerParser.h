// An EU driving licence whose issuing authority the parser knows: the base
// of the Dutch, French and Irish licence parsers.
#pragma once

#include <string>

#include "mrz_parsing/EDLParser.h"

namespace lintara {

class TEDLIssuerParser : public TEDLParser {
public:
    explicit TEDLIssuerParser(TMrzData& data);

    // The licence members, then "issuercode" and "issuername".
    void writeDataFields(TMrzJsonWriter& data) override;

    std::string issuingAuthority;
};

}  // namespace lintara
