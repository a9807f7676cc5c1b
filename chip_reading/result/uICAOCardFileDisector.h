// The card file disector of passports and identity cards: keeps data groups
// 1, 2, 7, 11, 12, 14 and 15; DG1's MRZ, DG2's faces and DG7's displayed
// images (and EF.COM's versions) go into the result data.
#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>

#include "chip_reading/icao/ICAOCOMFile.h"
#include "chip_reading/icao/ICAODG11File.h"
#include "chip_reading/icao/ICAODG12File.h"
#include "chip_reading/icao/ICAODG14File.h"
#include "chip_reading/icao/ICAODG15File.h"
#include "chip_reading/icao/ICAODG1File.h"
#include "chip_reading/icao/ICAODG2File.h"
#include "chip_reading/icao/ICAODG7File.h"
#include "chip_reading/icao/ICAOSODFile.h"
#include "chip_reading/result/ICAOResultDataCompiler.h"
#include "chip_reading/result/uCardFileDisector.h"

namespace sorvane {

class TICAOCardFileDisector : public TCardFileDisector {
public:
    // The compiler works on resData (not owned); with none it makes its own.
    explicit TICAOCardFileDisector(TICAODocumentResultData* resData);
    ~TICAOCardFileDisector() override;

    void addCom(TCOMFileBase* comFile) override;
    void addSod(TSodFileBase* sodFile) override;
    bool addDataGroup(int32_t dgNum, std::unique_ptr<TDataGroup>& dgFile) override;
    TCOMFileBase* getCom() const override { return com; }
    TSodFileBase* getSod() const override { return sod; }
    const TDataGroup* getDataGroup(int32_t dgNum) const override;
    // EF.COM's versions; DG1's MRZ text as chipMRZ (in lines, as DG1 shows
    // it) whether it parses or not; from a DG1 whose MRZ parsed validly also
    // rawMRZ and every MRZ field, the key MRZ staying the host's; DG2's faces
    // and DG7's images appended in file order.
    TDocumentResultData* disect() override;

private:
    TICAOCOMFile* com = nullptr;
    TICAOSODFile* sod = nullptr;
    std::unique_ptr<TICAODG1File> dg1File;
    std::unique_ptr<TICAODG2File> dg2File;
    std::unique_ptr<TICAODG7File> dg7File;
    std::unique_ptr<TICAODG11File> dg11File;
    std::unique_ptr<TICAODG12File> dg12File;
    std::unique_ptr<TICAODG14File> dg14File;
    std::unique_ptr<TICAODG15File> dg15File;
    // The data groups kept, by number.
    static constexpr auto kSlots = std::make_tuple(
        std::pair{1, &TICAOCardFileDisector::dg1File}, std::pair{2, &TICAOCardFileDisector::dg2File},
        std::pair{7, &TICAOCardFileDisector::dg7File}, std::pair{11, &TICAOCardFileDisector::dg11File},
        std::pair{12, &TICAOCardFileDisector::dg12File}, std::pair{14, &TICAOCardFileDisector::dg14File},
        std::pair{15, &TICAOCardFileDisector::dg15File});

    // Declared last so it goes first: the result data it may own points into
    // the data groups.
    std::unique_ptr<TICAODocumentResultDataCompiler> resultCompiler;
};

}  // namespace sorvane
