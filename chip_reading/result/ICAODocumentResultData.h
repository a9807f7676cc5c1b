// Result data of a passport or identity card (ICAO Doc 9303).
#pragma once

#include <string>

#include "chip_reading/result/uDocumentResultData.h"

namespace sorvane {

class TICAODocumentResultData : public TDocumentResultData {
public:
    explicit TICAODocumentResultData(TMrzParser parser = {});

    // Takes the key MRZ, the codes, names, numbers, dates, gender,
    // nationality, optional data 2 and the residence document texts of the
    // host's MRZ. fullName is first name + " " + last name, not trimmed.
    void fromOCR(const std::string& aMRZ) override;

    std::string gender;
    // Three-letter code.
    std::string nationality;
    std::string optionalData2;
};

}  // namespace sorvane
