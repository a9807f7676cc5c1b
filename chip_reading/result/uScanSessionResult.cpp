/*
 * Ties a finished read's session result, document data and settings together by reference, and
 * chooses which MRZ to report.
 */
#include "chip_reading/result/uScanSessionResult.h"

namespace sorvane {

TScanSessionResult::TScanSessionResult(TReadSessionResult& sessionResult, TDocumentResultData& documentData,
                                       TScanSessionConfig& cfg)
    : ocrMRZ(sessionResult.ocrMRZ),
      usedConfig(cfg),
      readSessionResults(sessionResult),
      documentResultData(documentData)
{
}

std::string TScanSessionResult::getBestMRZ() const
{
    // The chip's raw MRZ for ICAO documents, otherwise the OCR text that was copied when this
    // object was built.
    return readSessionResults.docType == docICAO ? documentResultData.rawMRZ : ocrMRZ;
}

}  // namespace sorvane
