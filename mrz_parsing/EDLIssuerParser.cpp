#include "mrz_parsing/EDLIssuerParser.h"

#include "mrz_parsing/uCountryInfo.h"

namespace lintara {

TEDLIssuerParser::TEDLIssuerParser(TMrzData& data) : TEDLParser(data) {}

void TEDLIssuerParser::writeDataFields(TMrzJson& data)
{
    TEDLParser::writeDataFields(data);
    data["issuercode"] = issuingAuthority;
    data["issuername"] = countryName(countryKey(issuingAuthority));
}

std::string TEDLIssuerParser::countryKey(const std::string& cleaned)
{
    if (cleaned.empty() || cleaned.size() >= 3) return cleaned;
    return cleaned + std::string(3 - cleaned.size(), '<');
}

}  // namespace lintara
