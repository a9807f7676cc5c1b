// The card file disector of EU driving licences: keeps data groups 1, 5, 6,
// 11, 12, 13 and 14; DG1's holder data and categories, DG5's signature, DG6's
// faces, DG11's Dutch national data and DG12's SAI (as the chip-side MRZ) go
// into the result data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "chip_reading/eudl/EUDLCOMFile.h"
#include "chip_reading/eudl/EUDLDG11File.h"
#include "chip_reading/eudl/EUDLDG12File.h"
#include "chip_reading/eudl/EUDLDG13File.h"
#include "chip_reading/eudl/EUDLDG14File.h"
#include "chip_reading/eudl/EUDLDG1File.h"
#include "chip_reading/eudl/EUDLDG5File.h"
#include "chip_reading/eudl/EUDLDG6File.h"
#include "chip_reading/eudl/EUDLSODFile.h"
#include "chip_reading/result/EUDLResultDataCompiler.h"
#include "chip_reading/result/uCardFileDisector.h"

namespace sorvane {

class TEUDLCardFileDisector : public TCardFileDisector {
public:
    // The compiler works on resData (not owned); with none it makes its own.
    explicit TEUDLCardFileDisector(TEUDLDocumentResultData* resData);
    ~TEUDLCardFileDisector() override;

    void addCom(TCOMFileBase* comFile) override;
    void addSod(TSodFileBase* sodFile) override;
    bool addDataGroup(int32_t dgNum, std::unique_ptr<TDataGroup>& dgFile) override;
    TCOMFileBase* getCom() const override { return com; }
    TSodFileBase* getSod() const override { return sod; }
    const TDataGroup* getDataGroup(int32_t dgNum) const override;
    // EF.COM's version; DG1's holder values as they are (empty ones too) and
    // its nested categories; DG5's signature and DG6's faces appended; each
    // DG11 value that is not blank replaces its field; DG12's SAI and the
    // chip-side MRZ "D" + SAI + check digit. The host's MRZ keeps rawMRZ,
    // kMRZ and the document codes.
    TDocumentResultData* disect() override;

private:
    TEUDLCOMFile* com = nullptr;
    TEUDLSodFile* sod = nullptr;
    std::unique_ptr<TEUDLDG1File> dg1File;
    std::unique_ptr<TEUDLDG5File> dg5File;
    std::unique_ptr<TEUDLDG6File> dg6File;
    std::unique_ptr<TEUDLDG11File> dg11File;
    std::unique_ptr<TEUDLDG12File> dg12File;
    std::unique_ptr<TEUDLDG13File> dg13File;
    std::unique_ptr<TEUDLDG14File> dg14File;
    // The data groups kept, by number.
    static constexpr auto kSlots = std::make_tuple(
        std::pair{1, &TEUDLCardFileDisector::dg1File}, std::pair{5, &TEUDLCardFileDisector::dg5File},
        std::pair{6, &TEUDLCardFileDisector::dg6File}, std::pair{11, &TEUDLCardFileDisector::dg11File},
        std::pair{12, &TEUDLCardFileDisector::dg12File}, std::pair{13, &TEUDLCardFileDisector::dg13File},
        std::pair{14, &TEUDLCardFileDisector::dg14File});

    // Declared last so it goes first: the result data it may own points into
    // the data groups.
    std::unique_ptr<TEUDLDocumentResultDataCompiler> resultCompiler;
};

// The licence's chip-side MRZ: "D" + sai + the check digit of "D" + sai,
// taken as an unsigned 8-bit number, in decimal.
std::string eudlChipMrz(const std::string& sai);

}  // namespace sorvane
