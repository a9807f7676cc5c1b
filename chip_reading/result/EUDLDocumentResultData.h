// Result data of an EU driving licence. The licence's MRZ carries little:
// fromOCR takes the key MRZ, the codes and the issuer, and the document
// number only from a Dutch licence; the rest comes from the chip.
#pragma once

#include <string>
#include <vector>

#include "chip_reading/eudl/EUDLDG1File.h"
#include "chip_reading/result/uDocumentResultData.h"

namespace sorvane {

class TEUDLDocumentResultData : public TDocumentResultData {
public:
    explicit TEUDLDocumentResultData(TMrzParser parser = {});

    void fromOCR(const std::string& aMRZ) override;

    // The issuing authority.
    std::string issuerMember;
    std::string placeOfBirth;
    std::string adminNumber;
    std::string approvalnum;
    std::string nationality;
    std::string gender;
    std::string residence;
    std::string addICAOFirstnames;
    std::string addICAOLastNames;
    std::string addGBAFirstnames;
    std::string addGBALastNames;
    std::string countryOfBirth;
    std::string sai;
    // Not owned: DG1's nested category list; none until DG1 was disected.
    const std::vector<TLicenseCategory*>* categories = nullptr;
};

}  // namespace sorvane
