#include "chip_reading/result/EUDLResultDataCompiler.h"

#include <utility>

namespace sorvane {

using TCompiler = TEUDLDocumentResultDataCompiler;

TCompiler::TEUDLDocumentResultDataCompiler(TEUDLDocumentResultData* aData)
    : fDoFree(aData == nullptr),
      fOwnData(aData ? nullptr : std::make_unique<TEUDLDocumentResultData>()),
      resultData(aData ? aData : fOwnData.get())
{
}

TCompiler::~TEUDLDocumentResultDataCompiler() = default;

TCompiler& TCompiler::addChipMrz(std::string value)
{
    resultData->chipMRZ = std::move(value);
    return *this;
}

TCompiler& TCompiler::addIssuer(std::string value)
{
    resultData->issuer = std::move(value);
    return *this;
}

TCompiler& TCompiler::addIssuerMember(std::string value)
{
    resultData->issuerMember = std::move(value);
    return *this;
}

TCompiler& TCompiler::addFirstName(std::string value)
{
    resultData->firstName = std::move(value);
    return *this;
}

TCompiler& TCompiler::addLastName(std::string value)
{
    resultData->lastName = std::move(value);
    return *this;
}

TCompiler& TCompiler::addDocumentNumber(std::string value)
{
    resultData->documentNumber = std::move(value);
    return *this;
}

TCompiler& TCompiler::addPersonalNumber(std::string value)
{
    resultData->personalNumber = std::move(value);
    return *this;
}

TCompiler& TCompiler::addApprovalNumber(std::string value)
{
    resultData->approvalnum = std::move(value);
    return *this;
}

TCompiler& TCompiler::addAdminNumber(std::string value)
{
    resultData->adminNumber = std::move(value);
    return *this;
}

TCompiler& TCompiler::addBirthDate(plat::DateValue value)
{
    resultData->birthDate = value;
    return *this;
}

TCompiler& TCompiler::addExpirationDate(plat::DateValue value)
{
    resultData->expirationDate = value;
    return *this;
}

TCompiler& TCompiler::addIssueDate(plat::DateValue value)
{
    resultData->issueDate = value;
    return *this;
}

TCompiler& TCompiler::addNationality(std::string value)
{
    resultData->nationality = std::move(value);
    return *this;
}

TCompiler& TCompiler::addGender(std::string value)
{
    resultData->gender = std::move(value);
    return *this;
}

TCompiler& TCompiler::addPlaceOfBirth(std::string value)
{
    resultData->placeOfBirth = std::move(value);
    return *this;
}

TCompiler& TCompiler::addResidence(std::string value)
{
    resultData->residence = std::move(value);
    return *this;
}

TCompiler& TCompiler::addICAOFirstNames(std::string value)
{
    resultData->addICAOFirstnames = std::move(value);
    return *this;
}

TCompiler& TCompiler::addICAOLastNames(std::string value)
{
    resultData->addICAOLastNames = std::move(value);
    return *this;
}

TCompiler& TCompiler::addGBAFirstNames(std::string value)
{
    resultData->addGBAFirstnames = std::move(value);
    return *this;
}

TCompiler& TCompiler::addGBALastNames(std::string value)
{
    resultData->addGBALastNames = std::move(value);
    return *this;
}

TCompiler& TCompiler::addCountryOfBirth(std::string value)
{
    resultData->countryOfBirth = std::move(value);
    return *this;
}

TCompiler& TCompiler::addSAI(std::string value)
{
    resultData->sai = std::move(value);
    return *this;
}

TCompiler& TCompiler::addFace(const TFaceImageInfo* face)
{
    if (face) resultData->faceImages.push_back(face);
    return *this;
}

TCompiler& TCompiler::addDisplayImage(const TDisplayImageInfo* image)
{
    if (image) resultData->displayImages.push_back(image);
    return *this;
}

TCompiler& TCompiler::addLDSVerion(std::string value)
{
    resultData->LDSVersion = std::move(value);
    return *this;
}

TCompiler& TCompiler::addCategories(const std::vector<TLicenseCategory*>* categories)
{
    resultData->categories = categories;
    return *this;
}

}  // namespace sorvane
