/*
 * Cuts the Swiss licence's parts out of its two lines in the constructor, each part with its own
 * corrector. writeDataFields writes them after the base members.
 */
#include "mrz_parsing/DLCHEParser.h"

#include "mrz_parsing/MrzDataFormatUtils.h"

namespace lintara {

using PC = TMrzPartCorrentionType;

// id, line, offset, corrector, length
const TMrzPart TDLCHEParser::P_DOC_KIND = newMrzPart("doctype", 0, 0, PC::ALPHA, 2);
// First-line offsets: kind 0–1, issuer 2–4, PIN 5–13, version 14–16. Offsets 17 and 18 belong to
// no part, and the birth date fills 19–24.
const TMrzPart TDLCHEParser::P_ISSUEING_STATE = newMrzPart("issuer", 0, 2, PC::ALPHA, 3);
const TMrzPart TDLCHEParser::P_PIN_CODE = newMrzPart("pincode", 0, 5, PC::NUMERIC, 9);
const TMrzPart TDLCHEParser::P_VERSION_NUM = newMrzPart("versionnum", 0, 14, PC::NUMERIC, 3);
const TMrzPart TDLCHEParser::P_BIRTH_DATE = newMrzPart("birthdate", 0, 19, PC::NUMERIC, 6);
const TMrzPart TDLCHEParser::P_RAW_NAME = newMrzPart("rawname", 1, 0, PC::ALPHA_FILLER, 30);

TDLCHEParser::TDLCHEParser(TMrzData& data) : TMrzBaseParser(data)
{
    docKind = getPart(P_DOC_KIND);
    // Taken from the kind as written: cleaning may have shortened it.
    const std::string kind = getPartValue(P_DOC_KIND.id);
    // For "FA" the code is "F" and the sub code "A". A one-character kind leaves the sub code
    // empty, and an empty kind leaves both empty.
    documentCode = kind.substr(0, 1);
    documentSubCode = kind.size() > 1 ? kind.substr(1, 1) : std::string();

    issuingState = getPart(P_ISSUEING_STATE);
    pincode = getPart(P_PIN_CODE);
    versionNum = getPart(P_VERSION_NUM);
    birthDate = getPart(P_BIRTH_DATE);

    rawName = getPart(P_RAW_NAME);
    splitMrzName(rawName, lastName, firstName);
}

void TDLCHEParser::writeDataFields(TMrzJsonWriter& data)
{
    TMrzBaseParser::writeDataFields(data);
    data.str("issuercode", issuingState);
    data.str("issuername", countryNameOfField(issuingState));
    data.str("pin", pincode);
    data.str("version", versionNum);
    data.str("birthdate", mrzDateText(birthDate, true, kMrzDateFormat, issueProc()));
    data.str("firstname", cleanMrzName(firstName));
    data.str("lastname", cleanMrzName(lastName));
}

}  // namespace lintara
