// The Irish driving licence: "D<", the surname (12), the nationality, a
// place character, the nine-character licence number and two more place
// characters. Irish licences keep no composite check-digit record and count
// as correct.
#pragma once

#include <string>

#include "mrz_parsing/EDLIssuerParser.h"

namespace lintara {

class TEDLIRLParser : public TEDLIssuerParser {
public:
    // Reads the licence. A licence number misread with the letter O where the
    // composite check digit needs the digit 0 is corrected in the MRZ text
    // whatever usecorrector says (without marking the parser corrected); a
    // number that no such trial fits keeps its value.
    explicit TEDLIRLParser(TMrzData& data);

    // The issuer members, then "documentnumber", "lastname",
    // "nationalitycode" and "nationalityname".
    void writeDataFields(TMrzJsonWriter& data) override;
    bool plausibleCorrect() const override { return false; }
    TMRZType mrzType() const override { return TMRZType::EUDL_IRL; }

    static const TMrzPart P_LASTNAME;
    static const TMrzPart P_NATIONALITY;
    static const TMrzPart P_PLACE1;
    static const TMrzPart P_DOCUMENT_NUMBER;
    static const TMrzPart P_PLACE2;

    std::string docNumber;
    std::string lastName;
    std::string place1;
    std::string place2;
    std::string nationality;
};

}  // namespace lintara
