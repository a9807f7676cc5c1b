// A fluent writer of passport / identity-card result data: each setter
// stores one field and returns the compiler, so calls chain; compile gives
// the data object itself. The setters of the fields a licence has too come
// from the common base.
#pragma once

#include <string>

#include "chip_reading/result/ICAODocumentResultData.h"
#include "chip_reading/result/document_result_data_compiler.h"

namespace sorvane {

class TICAODocumentResultDataCompiler
    : public TDocumentResultDataCompiler<TICAODocumentResultDataCompiler, TICAODocumentResultData> {
public:
    // With a data object the compiler works on it and leaves it alive; with
    // none it makes a new one and frees it when it is destroyed.
    explicit TICAODocumentResultDataCompiler(TICAODocumentResultData* aData = nullptr);

    TICAODocumentResultDataCompiler& addRefugeeID(std::string value);
    TICAODocumentResultDataCompiler& addRefugeeName(std::string value);
    TICAODocumentResultDataCompiler& addRefugeeDesc(std::string value);
    TICAODocumentResultDataCompiler& addRawMrz(std::string value);
    TICAODocumentResultDataCompiler& addDocCode(std::string value);
    TICAODocumentResultDataCompiler& addDocSubCode(std::string value);
    TICAODocumentResultDataCompiler& addFullName(std::string value);
    TICAODocumentResultDataCompiler& addOptionalData2(std::string value);
    TICAODocumentResultDataCompiler& addUnicodeVersion(std::string value);
};

}  // namespace sorvane
