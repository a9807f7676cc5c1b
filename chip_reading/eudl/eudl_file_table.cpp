/*
 * Holds one fixed row per driving-licence file: name, data-group number, outer tag, file
 * identifier and class name. eudlFileTable hands out this array.
 */
#include "chip_reading/eudl/eudl_file_table.h"

#include <array>

namespace sorvane {

namespace {

// 18 rows: EF.COM, DG1 to DG16 and EF.SOD. EF.COM and EF.SOD share number 0, so only their tag or
// file identifier tells them apart.
constexpr std::array<TLDSFileEntry, 18> kEudlFiles{{
    {"EF.COM", 0, 0x60, 0x001E, "TEUDLCOMFile"},
    {"DG1", 1, 0x61, 0x0001, "TEUDLDG1File"},
    {"DG2", 2, 0x6B, 0x0002, ""},
    {"DG3", 3, 0x6C, 0x0003, ""},
    {"DG4", 4, 0x65, 0x0004, ""},
    {"DG5", 5, 0x67, 0x0005, "TEUDLDG5File"},
    {"DG6", 6, 0x75, 0x0006, "TEUDLDG6File"},
    {"DG7", 7, 0x63, 0x0007, ""},
    {"DG8", 8, 0x76, 0x0008, ""},
    {"DG9", 9, 0x70, 0x0009, ""},
    {"DG10", 10, 0x3F, 0x000A, ""},
    {"DG11", 11, 0x6D, 0x000B, "TEUDLDG11File"},
    {"DG12", 12, 0x71, 0x000C, "TEUDLDG12File"},
    {"DG13", 13, 0x6F, 0x000D, "TEUDLDG13File"},
    {"DG14", 14, 0x6E, 0x000E, "TEUDLDG14File"},
    {"DG15", 15, 0xFF, 0x000F, ""},
    {"DG16", 16, 0xFE, 0x0010, ""},
    {"EF.SOD", 0, 0x77, 0x001D, "TEUDLSodFile"},
}};

}  // namespace

TLDSFileTable eudlFileTable()
{
    return kEudlFiles;
}

}  // namespace sorvane
