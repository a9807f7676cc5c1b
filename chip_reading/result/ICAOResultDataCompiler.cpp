#include "chip_reading/result/ICAOResultDataCompiler.h"

#include <utility>

namespace sorvane {

using TCompiler = TICAODocumentResultDataCompiler;

TCompiler::TICAODocumentResultDataCompiler(TICAODocumentResultData* aData)
    : fDoFree(aData == nullptr),
      fOwnData(aData ? nullptr : std::make_unique<TICAODocumentResultData>()),
      resultData(aData ? aData : fOwnData.get())
{
}

TCompiler::~TICAODocumentResultDataCompiler() = default;

TCompiler& TCompiler::addRefugeeID(std::string value)
{
    resultData->refugeeID = std::move(value);
    return *this;
}

TCompiler& TCompiler::addRefugeeName(std::string value)
{
    resultData->refugeeName = std::move(value);
    return *this;
}

TCompiler& TCompiler::addRefugeeDesc(std::string value)
{
    resultData->refugeeDesc = std::move(value);
    return *this;
}

TCompiler& TCompiler::addRawMrz(std::string value)
{
    resultData->setrawMRZ(std::move(value));
    return *this;
}

TCompiler& TCompiler::addChipMrz(std::string value)
{
    resultData->chipMRZ = std::move(value);
    return *this;
}

TCompiler& TCompiler::addDocCode(std::string value)
{
    resultData->docCode = std::move(value);
    return *this;
}

TCompiler& TCompiler::addDocSubCode(std::string value)
{
    resultData->docSubCode = std::move(value);
    return *this;
}

TCompiler& TCompiler::addIssuer(std::string value)
{
    resultData->issuer = std::move(value);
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

TCompiler& TCompiler::addFullName(std::string value)
{
    resultData->fullName = std::move(value);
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

TCompiler& TCompiler::addGender(std::string value)
{
    resultData->gender = std::move(value);
    return *this;
}

TCompiler& TCompiler::addNationality(std::string value)
{
    resultData->nationality = std::move(value);
    return *this;
}

TCompiler& TCompiler::addOptionalData2(std::string value)
{
    resultData->optionalData2 = std::move(value);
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

TCompiler& TCompiler::addUnicodeVersion(std::string value)
{
    resultData->UnicodeVersion = std::move(value);
    return *this;
}

}  // namespace sorvane
