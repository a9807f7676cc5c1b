/*
 * Adds to the EU licence output the issuing authority's code and, looked up from that same code,
 * its country name.
 */
#include "mrz_parsing/EDLIssuerParser.h"

#include "mrz_parsing/uCountryInfo.h"

namespace lintara {

TEDLIssuerParser::TEDLIssuerParser(TMrzData& data) : TEDLParser(data) {}

void TEDLIssuerParser::writeDataFields(TMrzJsonWriter& data)
{
    TEDLParser::writeDataFields(data);
    data.str("issuercode", issuingAuthority);
    data.str("issuername", countryNameOfField(issuingAuthority));
}

}  // namespace lintara
