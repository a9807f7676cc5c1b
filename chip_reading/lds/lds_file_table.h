// The files of one document family as a table: each file's data-group
// number, outer tag, file identifier and the class that decodes it. One
// table per family (icao/icao_file_table.h, eudl/eudl_file_table.h) serves
// EF.COM's tag list, the readers' maps and the card file disectors.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace sorvane {

struct TLDSFileEntry {
    std::string_view name;       // "EF.COM", "DG1", ...
    int32_t dg;                  // 1 to 16; 0 for EF.COM and EF.SOD
    int32_t tag;                 // the file's outer tag
    uint16_t fid;                // file identifier, most significant byte first on the card
    std::string_view fileClass;  // the decoding class; empty when the file is not decoded
};

using TLDSFileTable = std::span<const TLDSFileEntry>;

// The entry of a data group (1 to 16), of an outer tag or of a file
// identifier; none when the table has no such file.
const TLDSFileEntry* entryForDG(TLDSFileTable table, int32_t dg);
const TLDSFileEntry* entryForTag(TLDSFileTable table, int32_t tag);
const TLDSFileEntry* entryForFid(TLDSFileTable table, uint16_t fid);
// The data-group number of a data group's tag; -1 for any other tag (EF.COM
// and EF.SOD included).
int32_t dgOfTag(TLDSFileTable table, int32_t tag);

}  // namespace sorvane
