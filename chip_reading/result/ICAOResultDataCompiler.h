// A fluent writer of passport / identity-card result data: each setter
// stores one field and returns the compiler, so calls chain; compile gives
// the data object itself.
#pragma once

#include <memory>
#include <string>

#include "chip_reading/result/ICAODocumentResultData.h"

namespace sorvane {

class TICAODocumentResultDataCompiler {
public:
    // With a data object the compiler works on it and leaves it alive; with
    // none it makes a new one and frees it when it is destroyed.
    explicit TICAODocumentResultDataCompiler(TICAODocumentResultData* aData = nullptr);
    ~TICAODocumentResultDataCompiler();
    TICAODocumentResultDataCompiler(const TICAODocumentResultDataCompiler&) = delete;
    TICAODocumentResultDataCompiler& operator=(const TICAODocumentResultDataCompiler&) = delete;

    // The same object on every call, not a copy.
    TICAODocumentResultData* compile() const { return resultData; }
    bool ownsData() const { return fDoFree; }

    TICAODocumentResultDataCompiler& addRefugeeID(std::string value);
    TICAODocumentResultDataCompiler& addRefugeeName(std::string value);
    TICAODocumentResultDataCompiler& addRefugeeDesc(std::string value);
    TICAODocumentResultDataCompiler& addRawMrz(std::string value);
    TICAODocumentResultDataCompiler& addChipMrz(std::string value);
    TICAODocumentResultDataCompiler& addDocCode(std::string value);
    TICAODocumentResultDataCompiler& addDocSubCode(std::string value);
    TICAODocumentResultDataCompiler& addIssuer(std::string value);
    TICAODocumentResultDataCompiler& addFirstName(std::string value);
    TICAODocumentResultDataCompiler& addLastName(std::string value);
    TICAODocumentResultDataCompiler& addFullName(std::string value);
    TICAODocumentResultDataCompiler& addDocumentNumber(std::string value);
    TICAODocumentResultDataCompiler& addPersonalNumber(std::string value);
    TICAODocumentResultDataCompiler& addBirthDate(plat::DateValue value);
    TICAODocumentResultDataCompiler& addExpirationDate(plat::DateValue value);
    TICAODocumentResultDataCompiler& addGender(std::string value);
    TICAODocumentResultDataCompiler& addNationality(std::string value);
    TICAODocumentResultDataCompiler& addOptionalData2(std::string value);
    // Appends (none is skipped); the image stays owned by its data group.
    TICAODocumentResultDataCompiler& addFace(const TFaceImageInfo* face);
    TICAODocumentResultDataCompiler& addDisplayImage(const TDisplayImageInfo* image);
    TICAODocumentResultDataCompiler& addLDSVerion(std::string value);
    TICAODocumentResultDataCompiler& addUnicodeVersion(std::string value);

private:
    bool fDoFree;
    std::unique_ptr<TICAODocumentResultData> fOwnData;
    TICAODocumentResultData* resultData;
};

}  // namespace sorvane
