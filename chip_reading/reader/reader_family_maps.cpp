/*
 * Shared helpers for the family readers: table lookups from data group to tag and from tag to file
 * identifier, the data group of a file identifier, the config mask filter for data groups, and the
 * SELECT commands.
 */
#include "chip_reading/reader/reader_family_maps.h"

namespace sorvane {

int32_t familyDG2TAG(TLDSFileTable table, int32_t dg)
{
    // Groups outside 1 to 16 give -1 without a table lookup.
    if (dg < 1 || dg > 16) return -1;
    const TLDSFileEntry* entry = entryForDG(table, dg);
    return entry ? entry->tag : -1;
}

TFileId familyTag2fid(TLDSFileTable table, int32_t tag, TFileId fallback)
{
    const TLDSFileEntry* entry = entryForTag(table, tag);
    return entry ? entry->fid : fallback;
}

uint8_t familyDGFromfid(TFileId fid)
{
    const uint8_t low = static_cast<uint8_t>(fid & 0xFF);
    return (low >= 1 && low <= 16) ? low : 255;
}

TIntArr filterByDGMask(const TIntArr& dgs, int32_t mask)
{
    TIntArr out;
    for (int32_t dg : dgs) {
        // Example: dg 5 gives bit 0x20, so a mask with 0x20 set keeps it; dg 31 gives the sign
        // bit, which makes the test fail.
        const auto bit = static_cast<int32_t>(1u << (static_cast<uint32_t>(dg) & 31u));
        if ((mask & bit) > 0) out.push_back(dg);
    }
    return out;
}

TISO7816APDU selectByNameAPDU(std::span<const uint8_t> aid)
{
    return TISO7816APDU(0x00, 0xA4, 0x04, 0x0C, aid);
}

TISO7816APDU selectMasterFileAPDU()
{
    static constexpr uint8_t kMF[] = {0x3F, 0x00};
    return TISO7816APDU(0x00, 0xA4, 0x00, 0x0C, kMF);
}

}  // namespace sorvane
