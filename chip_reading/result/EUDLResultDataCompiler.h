// A fluent writer of EU driving-licence result data: each setter stores one
// field and returns the compiler, so calls chain; compile gives the data
// object itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chip_reading/result/EUDLDocumentResultData.h"

namespace sorvane {

class TEUDLDocumentResultDataCompiler {
public:
    // With a data object the compiler works on it and leaves it alive; with
    // none it makes a new one and frees it when it is destroyed.
    explicit TEUDLDocumentResultDataCompiler(TEUDLDocumentResultData* aData = nullptr);
    ~TEUDLDocumentResultDataCompiler();
    TEUDLDocumentResultDataCompiler(const TEUDLDocumentResultDataCompiler&) = delete;
    TEUDLDocumentResultDataCompiler& operator=(const TEUDLDocumentResultDataCompiler&) = delete;

    // The same object on every call, not a copy.
    TEUDLDocumentResultData* compile() const { return resultData; }
    bool ownsData() const { return fDoFree; }

    TEUDLDocumentResultDataCompiler& addChipMrz(std::string value);
    TEUDLDocumentResultDataCompiler& addIssuer(std::string value);
    TEUDLDocumentResultDataCompiler& addIssuerMember(std::string value);
    TEUDLDocumentResultDataCompiler& addFirstName(std::string value);
    TEUDLDocumentResultDataCompiler& addLastName(std::string value);
    TEUDLDocumentResultDataCompiler& addDocumentNumber(std::string value);
    TEUDLDocumentResultDataCompiler& addPersonalNumber(std::string value);
    TEUDLDocumentResultDataCompiler& addApprovalNumber(std::string value);
    TEUDLDocumentResultDataCompiler& addAdminNumber(std::string value);
    TEUDLDocumentResultDataCompiler& addBirthDate(plat::DateValue value);
    TEUDLDocumentResultDataCompiler& addExpirationDate(plat::DateValue value);
    TEUDLDocumentResultDataCompiler& addIssueDate(plat::DateValue value);
    TEUDLDocumentResultDataCompiler& addNationality(std::string value);
    TEUDLDocumentResultDataCompiler& addGender(std::string value);
    TEUDLDocumentResultDataCompiler& addPlaceOfBirth(std::string value);
    TEUDLDocumentResultDataCompiler& addResidence(std::string value);
    TEUDLDocumentResultDataCompiler& addICAOFirstNames(std::string value);
    TEUDLDocumentResultDataCompiler& addICAOLastNames(std::string value);
    TEUDLDocumentResultDataCompiler& addGBAFirstNames(std::string value);
    TEUDLDocumentResultDataCompiler& addGBALastNames(std::string value);
    TEUDLDocumentResultDataCompiler& addCountryOfBirth(std::string value);
    TEUDLDocumentResultDataCompiler& addSAI(std::string value);
    // Appends (none is skipped); the image stays owned by its data group.
    TEUDLDocumentResultDataCompiler& addFace(const TFaceImageInfo* face);
    TEUDLDocumentResultDataCompiler& addDisplayImage(const TDisplayImageInfo* image);
    TEUDLDocumentResultDataCompiler& addLDSVerion(std::string value);
    // Keeps a reference to DG1's nested list, which DG1 owns.
    TEUDLDocumentResultDataCompiler& addCategories(const std::vector<TLicenseCategory*>* categories);

private:
    bool fDoFree;
    std::unique_ptr<TEUDLDocumentResultData> fOwnData;
    TEUDLDocumentResultData* resultData;
};

}  // namespace sorvane
