#include "mrz_parsing/ID2x34Parser.h"

#include "mrz_parsing/MrzDataFormatUtils.h"

namespace lintara {

using PC = TMrzPartCorrentionType;

namespace {

const TMrzPart P_DOCUMENT_CODE = newMrzPart("code", 0, 0, PC::DOCCODE, 1);
const TMrzPart P_DOCUMENT_SUB_CODE = newMrzPart("subcode", 0, 1, PC::NONE, 1);
const TMrzPart P_ISSUER = newMrzPart("issuer", 0, 2, PC::ALPHA_FILLER, 3);

}  // namespace

TID2x34Parser::TID2x34Parser(TMrzData& data) : TTDParser(data)
{
    documentCode = getPart(P_DOCUMENT_CODE);
    documentSubCode = getPart(P_DOCUMENT_SUB_CODE);
    issuingCountry = getPart(P_ISSUER);
}

bool TID2x34Parser::verifyOrFail(const std::string& id, const std::string& title, const std::string& data,
                                 const std::string& read)
{
    try {
        return verifyCheckDigit(id, title, data, read);
    } catch (const EMrzError&) {
        addCheckDigitInfo(id, title, data, read, "*");
        return false;
    }
}

}  // namespace lintara
