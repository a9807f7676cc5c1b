/*
 * Reads the French registration certificate by fixed offsets in the constructor, verifying each
 * numbered field's check digit as it is read. From those fields it builds the composite text,
 * which serves both the composite check and, unchanged, the key MRZ text. The document code and
 * issuing country come from the base constructor, which runs first.
 */
#include "mrz_parsing/VehicleRegFRAParser.h"

#include "mrz_parsing/MrzDataFormatUtils.h"

namespace lintara {

using PC = TMrzPartCorrentionType;

namespace {

const TMrzPart P_REGISTRATION_NUMBER = newMrzPart("regnum", 0, 5, PC::NONE, 7);
const TMrzPart P_REGISTRATION_CHECK_DIGIT = newMrzPart("cd_regnum", 0, 12, PC::NUMERIC, 1);
const TMrzPart P_VIN_NUMBER = newMrzPart("vin", 0, 13, PC::NONE, 17);
const TMrzPart P_VIN_CHECK = newMrzPart("cd_vin", 0, 30, PC::NUMERIC, 1);
const TMrzPart P_REGISTRATION_DATE = newMrzPart("regdate", 0, 31, PC::NUMERIC, 6);
const TMrzPart P_REGISTRATION_DATE_CHECK_DIGIT = newMrzPart("cd_regdate", 0, 37, PC::NUMERIC, 1);
const TMrzPart P_NATIONAL_TYPECODE = newMrzPart("nationalcategorycode", 0, 38, PC::NONE, 6);
const TMrzPart P_NATIONAL_SIZECODE = newMrzPart("nationalsizecode", 1, 0, PC::NONE, 4);
const TMrzPart P_BRAND = newMrzPart("brand", 1, 4, PC::NONE, 14);
const TMrzPart P_MODEL = newMrzPart("model", 1, 18, PC::NONE, 13);
const TMrzPart P_DOCNUM = newMrzPart("docnum", 1, 31, PC::NONE, 11);
const TMrzPart P_DOCNUM_CHECK = newMrzPart("cd_docnum", 1, 42, PC::NONE, 1);
const TMrzPart P_COMP_CHECK = newMrzPart("cd_composite", 1, 43, PC::NONE, 1);

}  // namespace

TVehicleRegFRAParser::TVehicleRegFRAParser(TMrzData& data) : TVehicleRegParser(data)
{
    registrationNumber = getPart(P_REGISTRATION_NUMBER);
    registrationCheckDigit = getPart(P_REGISTRATION_CHECK_DIGIT);
    regNumCDOK =
        verifyCheckDigit("regnum", "Registration Number", registrationNumber, registrationCheckDigit);

    vinNumber = getPart(P_VIN_NUMBER);
    vinCheckDigit = getPart(P_VIN_CHECK);
    vinCheckOk = verifyCheckDigit("vin", "VIN", vinNumber, vinCheckDigit);

    registrationDate = getPart(P_REGISTRATION_DATE);
    registrationDateCheckDigit = getPart(P_REGISTRATION_DATE_CHECK_DIGIT);
    regDateCDOk =
        verifyCheckDigit("regdate", "Registration Date", registrationDate, registrationDateCheckDigit);

    nationalTypeCode = getPart(P_NATIONAL_TYPECODE);
    nationalSizeCode = getPart(P_NATIONAL_SIZECODE);
    brand = getPart(P_BRAND);
    model = getPart(P_MODEL);

    docnum = getPart(P_DOCNUM);
    docnumCheck = getPart(P_DOCNUM_CHECK);
    docnumCheckOk = verifyCheckDigit("docnum", "Document Number", docnum, docnumCheck);

    // Covers the registration number, VIN, registration date and document number, each followed by
    // its check digit, in that order. The type and size codes, make and model lie outside it.
    composite = registrationNumber + registrationCheckDigit + vinNumber + vinCheckDigit + registrationDate +
                registrationDateCheckDigit + docnum + docnumCheck;
    compCheck = getPart(P_COMP_CHECK);
    compCheckOk = verifyCheckDigit("comp", "Composite", composite, compCheck);
}

void TVehicleRegFRAParser::writeDataFields(TMrzJsonWriter& data)
{
    TVehicleRegParser::writeDataFields(data);
    data.str("registrationnumber", registrationNumber);
    data.str("vinnumber", vinNumber);
    // The registration date is turned into text the same way as the ICAO expiry date.
    data.str("registrationdate", mrzDateText(registrationDate, false, kMrzDateFormat, issueProc()));
    data.str("nationaltypecode", nationalTypeCode);
    data.str("nationalsizecode", nationalSizeCode);
    data.str("makerbrand", cleanMrzName(brand));
    data.str("model", cleanMrzName(model));
    data.str("documentnumber", docnum);
}

bool TVehicleRegFRAParser::allCheckDigitsOK() const
{
    return regNumCDOK && vinCheckOk && regDateCDOk && docnumCheckOk && compCheckOk;
}

// fix is ignored, so no check digit is recomputed.
std::string TVehicleRegFRAParser::getKMRZ(bool) const
{
    return composite;
}

}  // namespace lintara
