// Whole reads that both test programs run: the fake-parser program with
// documents written by the tests, the library program through the real MRZ
// client. Each fills the result data from the host's MRZ, builds the chip's
// files, hands them to the disector and checks the data after disect.
#pragma once

#include <string>

#include "chip_reading/result/uDocumentResultData.h"

namespace resfix {

// Host MRZ: the specimen passport; chip DG1: chipHolder().
void passportRead(const sorvane::TMrzParser& parser);
// Host MRZ: the given Dutch licence line (document number 1234567890).
void licenceRead(const sorvane::TMrzParser& parser, const std::string& line);

}  // namespace resfix
