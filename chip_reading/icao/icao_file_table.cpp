/*
 * Holds the fixed table of ICAO files and hands it out through icaoFileTable.
 */
#include "chip_reading/icao/icao_file_table.h"

#include <array>

namespace sorvane {

namespace {

// Each entry gives a name, a data group number, an outer tag, a file identifier and a class name.
// EF.COM and EF.SOD both carry number 0. DG3 to DG6, DG8 to DG10, DG13 and DG16 have an empty
// class name.
constexpr std::array<TLDSFileEntry, 18> kIcaoFiles{{
    {"EF.COM", 0, 0x60, 0x011E, "TICAOCOMFile"},
    {"DG1", 1, 0x61, 0x0101, "TICAODG1File"},
    {"DG2", 2, 0x75, 0x0102, "TICAODG2File"},
    {"DG3", 3, 0x63, 0x0103, ""},
    {"DG4", 4, 0x76, 0x0104, ""},
    {"DG5", 5, 0x65, 0x0105, ""},
    {"DG6", 6, 0x66, 0x0106, ""},
    {"DG7", 7, 0x67, 0x0107, "TICAODG7File"},
    {"DG8", 8, 0x68, 0x0108, ""},
    {"DG9", 9, 0x69, 0x0109, ""},
    {"DG10", 10, 0x6A, 0x010A, ""},
    {"DG11", 11, 0x6B, 0x010B, "TICAODG11File"},
    {"DG12", 12, 0x6C, 0x010C, "TICAODG12File"},
    {"DG13", 13, 0x6D, 0x010D, ""},
    {"DG14", 14, 0x6E, 0x010E, "TICAODG14File"},
    {"DG15", 15, 0x6F, 0x010F, "TICAODG15File"},
    {"DG16", 16, 0x70, 0x0110, ""},
    {"EF.SOD", 0, 0x77, 0x011D, "TICAOSODFile"},
}};

}  // namespace

TLDSFileTable icaoFileTable()
{
    return kIcaoFiles;
}

}  // namespace sorvane
