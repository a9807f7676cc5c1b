#include "mrz_parsing/EDLIssuerParser.h"

#include "mrz_parsing/uCountryInfo.h"

namespace lintara {

TEDLIssuerParser::TEDLIssuerParser(TMrzData& data) : TEDLParser(data) {}

void TEDLIssuerParser::writeDataFields(TMrzJson& data)
{
    TEDLParser::writeDataFields(data);
    data["issuercode"] = issuingAuthority;
    data["issuername"] = std::string(countryNameOfField(issuingAuthority));
}

}  // namespace lintara
