/*
 * Gives the shared part of the result data: the cleaned host MRZ, the parse step that fromOCR
 * implementations begin with, and names derived from the stored fields. parseOCR stores rawMRZ
 * before it checks for a parser, so rawMRZ is set even when no parse follows.
 */
#include "chip_reading/result/uDocumentResultData.h"

#include <utility>

#include "chip_reading/result/uDataUtils.h"
#include "mrz_parsing/MrzICAODate.h"

namespace sorvane {

std::string cleanOcrMrz(const std::string& aMRZ)
{
    std::string text;
    text.reserve(aMRZ.size());
    for (char c : aMRZ)
        if (c != '\r' && c != '\n') text += c;
    return trimBlanks(text);
}

TDocumentResultData::TDocumentResultData(TMRTDDocType type, TMrzParser parser)
    : docType(type), fMrzParser(std::move(parser))
{
}

TDocumentResultData::~TDocumentResultData() = default;

std::string TDocumentResultData::getNiceFirstName() const
{
    return stripFillers(firstName, true);
}

std::string TDocumentResultData::getNiceLastName() const
{
    return stripFillers(lastName, true);
}

std::string TDocumentResultData::getFullName() const
{
    // A fullName made only of blanks counts as absent. Example: firstName "JAN<<" and lastName ""
    // give "Jan ", and the trim removes the blank from the join to leave "Jan".
    if (!trimBlanks(fullName).empty()) return fullName;
    return trimBlanks(getNiceFirstName() + " " + getNiceLastName());
}

std::optional<int32_t> TDocumentResultData::holderAge() const
{
    return lintara::AgeInYears(birthDate);
}

std::unique_ptr<lintara::TLintaraResult> TDocumentResultData::parseOCR(const std::string& aMRZ)
{
    rawMRZ = cleanOcrMrz(aMRZ);
    if (!fMrzParser) return nullptr;
    auto result = fMrzParser(rawMRZ);
    // An error document is no parse: its empty values must not reach the
    // fields (a full name of one blank, for instance).
    if (!result || !result->IsValid()) return nullptr;
    return result;
}

}  // namespace sorvane
