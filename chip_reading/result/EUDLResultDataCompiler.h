// A fluent writer of EU driving-licence result data: each setter stores one
// field and returns the compiler, so calls chain; compile gives the data
// object itself. The setters of the fields a passport has too come from the
// common base.
#pragma once

#include <string>
#include <vector>

#include "chip_reading/result/EUDLDocumentResultData.h"
#include "chip_reading/result/document_result_data_compiler.h"

namespace sorvane {

class TEUDLDocumentResultDataCompiler
    : public TDocumentResultDataCompiler<TEUDLDocumentResultDataCompiler, TEUDLDocumentResultData> {
public:
    // With a data object the compiler works on it and leaves it alive; with
    // none it makes a new one and frees it when it is destroyed.
    explicit TEUDLDocumentResultDataCompiler(TEUDLDocumentResultData* aData = nullptr);

    TEUDLDocumentResultDataCompiler& addIssuerMember(std::string value);
    TEUDLDocumentResultDataCompiler& addApprovalNumber(std::string value);
    TEUDLDocumentResultDataCompiler& addAdminNumber(std::string value);
    TEUDLDocumentResultDataCompiler& addIssueDate(plat::DateValue value);
    TEUDLDocumentResultDataCompiler& addPlaceOfBirth(std::string value);
    TEUDLDocumentResultDataCompiler& addResidence(std::string value);
    TEUDLDocumentResultDataCompiler& addICAOFirstNames(std::string value);
    TEUDLDocumentResultDataCompiler& addICAOLastNames(std::string value);
    TEUDLDocumentResultDataCompiler& addGBAFirstNames(std::string value);
    TEUDLDocumentResultDataCompiler& addGBALastNames(std::string value);
    TEUDLDocumentResultDataCompiler& addCountryOfBirth(std::string value);
    TEUDLDocumentResultDataCompiler& addSAI(std::string value);
    // Keeps a reference to DG1's nested list, which DG1 owns.
    TEUDLDocumentResultDataCompiler& addCategories(const std::vector<TLicenseCategory*>* categories);
};

}  // namespace sorvane
