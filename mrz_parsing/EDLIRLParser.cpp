#include "mrz_parsing/EDLIRLParser.h"

#include "mrz_parsing/MrzDataFormatUtils.h"

namespace lintara {

using PC = TMrzPartCorrentionType;

// id, line, offset, corrector, length
const TMrzPart TEDLIRLParser::P_LASTNAME = newMrzPart("lastname", 0, 2, PC::ALPHA_FILLER, 12);
const TMrzPart TEDLIRLParser::P_NATIONALITY = newMrzPart("nationality", 0, 14, PC::ALPHA_FILLER, 3);
const TMrzPart TEDLIRLParser::P_PLACE1 = newMrzPart("place1", 0, 17, PC::NONE, 1);
const TMrzPart TEDLIRLParser::P_DOCUMENT_NUMBER = newMrzPart("docnum", 0, 18, PC::NONE, 9);
const TMrzPart TEDLIRLParser::P_PLACE2 = newMrzPart("place2", 0, 27, PC::NONE, 2);

TEDLIRLParser::TEDLIRLParser(TMrzData& data) : TEDLIssuerParser(data)
{
    issuingAuthority = "IRL";
    nationality = getPart(P_NATIONALITY);
    docNumber = getPart(P_DOCUMENT_NUMBER);

    // A nationality corrected (usecorrector on) after the composite was read
    // must not be undone by writing the trial's text back.
    if (lineChangedSinceComposite()) readComposite();

    // The O->0 trial runs on the composite as written, fillers kept, so the
    // candidate has the part's length and the line keeps its 30 characters.
    const std::string asWritten = getPartValue(P_COMPOSITE_DATA.id);
    const std::string candidate =
        MrzCorrectorProvider->subDocNumChecks(asWritten, 18, 9, checkDigitComposite);
    if (candidate.size() == asWritten.size() && candidate != asWritten) {
        fRefData->replacePart(P_COMPOSITE_DATA, candidate);
        docNumber = getPart(P_DOCUMENT_NUMBER);
        readComposite();
    }

    removeCheckDigitInfo("comp");
    isCompositCheckDigitOk = true;

    lastName = trimMrzText(fillersToBlanks(getPart(P_LASTNAME)));
    place1 = getPart(P_PLACE1);
    place2 = getPart(P_PLACE2);

    // A surname corrected after the composite was read: the key part follows
    // the line as it now stands (no composite record is kept).
    if (lineChangedSinceComposite()) readComposite(false);
}

void TEDLIRLParser::writeDataFields(TMrzJsonWriter& data)
{
    TEDLIssuerParser::writeDataFields(data);
    data.str("documentnumber", docNumber);
    data.str("lastname", cleanMrzName(lastName));
    data.str("nationalitycode", nationality);
    data.str("nationalityname", countryNameOfField(nationality));
}

}  // namespace lintara
