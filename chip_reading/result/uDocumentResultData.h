// The holder's and the document's data of one chip read. The reader makes
// the object of its kind, the session fills it from the host's MRZ text
// (fromOCR), and the card file disector overwrites it from the chip's data
// groups through a compiler. Texts are 8-bit (UTF-8) and kept as the chip or
// the MRZ gave them, also when they are not valid UTF-8. Dates are date
// values (days from 1899-12-30); 0 means no date.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chip_reading/icao/mrz_parser.h"
#include "chip_reading/image/DisplayImageInfo.h"
#include "chip_reading/image/FaceImageInfo.h"
#include "mrz_client/uLintaraHandler.h"
#include "platform/clock.h"

namespace sorvane {

enum TMRTDDocType : int32_t {
    docUNKNOWN = 0,
    docICAO = 1,
    docEUEDL = 2,
};

class TDocumentResultData {
public:
    virtual ~TDocumentResultData();
    TDocumentResultData(const TDocumentResultData&) = delete;
    TDocumentResultData& operator=(const TDocumentResultData&) = delete;

    // Fills the data from the MRZ text the host passed: every CR and LF is
    // removed and the text trimmed into rawMRZ, which the MRZ parser then
    // reads. Without a valid parse only rawMRZ is set.
    virtual void fromOCR(const std::string& aMRZ) = 0;

    void setrawMRZ(std::string aMrz) { rawMRZ = std::move(aMrz); }
    // firstName / lastName with fillers as blanks, trimmed, each word
    // capitalised ("JAN" -> "Jan").
    std::string getNiceFirstName() const;
    std::string getNiceLastName() const;
    // fullName when it is not blank, else the nice first and last name
    // joined by a blank and trimmed.
    std::string getFullName() const;
    // The holder's age in whole years from birthDate to today; none when the
    // birth date is missing, no calendar date or the MRZ's zero date
    // ("000000"), so no age verdict can be given from an unknown birth date.
    std::optional<int32_t> holderAge() const;

    // The parser fromOCR uses; without one fromOCR sets only rawMRZ.
    void setMrzParser(TMrzParser parser) { fMrzParser = std::move(parser); }

    TMRTDDocType docType = docUNKNOWN;
    std::string refugeeID;
    std::string refugeeName;
    std::string refugeeDesc;
    std::string rawMRZ;
    std::string chipMRZ;
    std::string docCode;
    std::string docSubCode;
    std::string issuer;
    std::string firstName;
    std::string lastName;
    std::string fullName;
    std::string documentNumber;
    std::string personalNumber;
    plat::DateValue birthDate = 0;
    plat::DateValue expirationDate = 0;
    plat::DateValue issueDate = 0;
    std::string kMRZ;
    std::string LDSVersion;
    std::string UnicodeVersion;
    // Not owned: the images live in the disector's data groups, which must
    // outlive every reader of these lists.
    std::vector<const TFaceImageInfo*> faceImages;
    std::vector<const TDisplayImageInfo*> displayImages;

protected:
    TDocumentResultData(TMRTDDocType type, TMrzParser parser);

    // fromOCR's first steps: rawMRZ from the text, then its parse; the
    // result only when it is a valid MRZ result document.
    std::unique_ptr<lintara::TLintaraResult> parseOCR(const std::string& aMRZ);

private:
    TMrzParser fMrzParser;
};

// The MRZ text as fromOCR stores it: without CR and LF, trimmed.
std::string cleanOcrMrz(const std::string& aMRZ);

}  // namespace sorvane
