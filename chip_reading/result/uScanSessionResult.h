// The bundle a finished chip session leaves for the chip result document:
// the read-session result, the document's data and the settings of the read.
// It refers to them; the document reader owns them.
#pragma once

#include <string>

#include "chip_reading/result/uDocumentResultData.h"
#include "chip_reading/result/uReadSessionResult.h"
#include "chip_reading/session/uScanSessionConfig.h"

namespace sorvane {

class TScanSessionResult {
public:
    TScanSessionResult(TReadSessionResult& sessionResult, TDocumentResultData& documentData,
                       TScanSessionConfig& cfg);

    std::string ocrMRZ;
    TScanSessionConfig& usedConfig;
    TReadSessionResult& readSessionResults;
    TDocumentResultData& documentResultData;

    // Passports and identity cards: the MRZ as the chip gave it; otherwise
    // the scanned one.
    std::string getBestMRZ() const;
};

}  // namespace sorvane
