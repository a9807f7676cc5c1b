/*
 * Linear lookups over one family's file table: each search returns the first entry that matches,
 * so a table that lists a number, tag or identifier twice answers with its earlier row.
 */
#include "chip_reading/lds/lds_file_table.h"

namespace sorvane {

namespace {

template <class Match>
const TLDSFileEntry* find(TLDSFileTable table, Match&& match)
{
    for (const TLDSFileEntry& e : table)
        if (match(e)) return &e;
    return nullptr;
}

}  // namespace

const TLDSFileEntry* entryForDG(TLDSFileTable table, int32_t dg)
{
    // Data groups start at 1; without this check, dg 0 would match EF.COM or EF.SOD.
    if (dg < 1) return nullptr;
    return find(table, [dg](const TLDSFileEntry& e) { return e.dg == dg; });
}

const TLDSFileEntry* entryForTag(TLDSFileTable table, int32_t tag)
{
    return find(table, [tag](const TLDSFileEntry& e) { return e.tag == tag; });
}

const TLDSFileEntry* entryForFid(TLDSFileTable table, uint16_t fid)
{
    return find(table, [fid](const TLDSFileEntry& e) { return e.fid == fid; });
}

int32_t dgOfTag(TLDSFileTable table, int32_t tag)
{
    const TLDSFileEntry* e = entryForTag(table, tag);
    return e && e->dg > 0 ? e->dg : -1;
}

}  // namespace sorvane
