// DG1 of ICAO Doc 9303-10 (outer tag 0x61): the MRZ as the chip holds it, and
// its parse by the MRZ client.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "chip_reading/icao/mrz_parser.h"
#include "chip_reading/lds/Datagroup.h"

namespace sorvane {

class TICAODG1File : public TDataGroup {
public:
    static constexpr int32_t kTag = 0x61;
    static constexpr int32_t kMrzTag = 0x5F1F;

    // The parser gets the MRZ exactly as the chip holds it. Without a parser
    // (or without the MRZ tag) mrzRes stays none. Raises
    // what the parser raises.
    static std::unique_ptr<TICAODG1File> Create(TTLVByteArray data, TMrzParser parser = {});
    TICAODG1File(TLDSCreateKey key, TTLVByteArray data, TMrzParser parser);

    // The MRZ for display: 90 characters as three lines of 30, 88 as two of
    // 44, 72 as two of 36, joined by CR LF; any other length unchanged.
    static std::string splitMrzLines(const std::string& mrz);

    std::string_view className() const override { return "TICAODG1File"; }

    // The MRZ text, split into lines by splitMrzLines.
    const std::string& MRZ() const { return fMRZ; }

    std::string fMRZ;
    // The parse of the unsplit MRZ; none until decoded or without a parser.
    std::unique_ptr<lintara::TLintaraResult> mrzRes;

protected:
    void afterCreate() override;
    void readContents(TTLVStream& tlvStream) override;

private:
    TMrzParser fParser;
};

}  // namespace sorvane
