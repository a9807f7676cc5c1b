/*
 * Checks that each file-table family, ICAO and EUDL, reaches the same entry from its data-group
 * number, its outer tag or its file identifier. For each family a few known {dg, tag, fid} rows
 * are looked up with entryForDG, entryForTag and entryForFid, and all three lookups must return
 * the same entry pointer. EF.COM and EF.SOD are found by tag and file identifier, but dgOfTag
 * gives -1 for them. The table must hold exactly sixteen numbered groups plus those two files.
 */
#include "chip_reading/lds/lds_file_table.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "chip_reading/eudl/eudl_file_table.h"
#include "chip_reading/icao/icao_file_table.h"

namespace {

using namespace sorvane;

// One family's table and what it must hold; EF.COM and EF.SOD have their own fields because they
// have no group number to look them up by.
struct FamilyCase {
    const char* family;
    TLDSFileTable table;
    // {dg, tag, fid} of a few files, as the card and the tag lists have them.
    struct Row {
        int32_t dg;
        int32_t tag;
        uint16_t fid;
    };
    std::vector<Row> rows;
    int32_t comTag, sodTag;
    uint16_t comFid, sodFid;
};

TEST(LDSFileTable, EachFamilyMapsNumbersTagsAndFileIdentifiersBothWays)
{
    const FamilyCase cases[] = {
        {"ICAO",
         icaoFileTable(),
         {{1, 0x61, 0x0101}, {2, 0x75, 0x0102}, {10, 0x6A, 0x010A}, {16, 0x70, 0x0110}},
         0x60,
         0x77,
         0x011E,
         0x011D},
        {"EUDL",
         eudlFileTable(),
         {{1, 0x61, 0x0001}, {2, 0x6B, 0x0002}, {6, 0x75, 0x0006}, {10, 0x3F, 0x000A}, {15, 0xFF, 0x000F}},
         0x60,
         0x77,
         0x001E,
         0x001D},
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.family);
        for (const auto& row : c.rows) {
            const TLDSFileEntry* byDG = entryForDG(c.table, row.dg);
            ASSERT_NE(byDG, nullptr) << row.dg;
            EXPECT_EQ(byDG->tag, row.tag) << row.dg;
            EXPECT_EQ(byDG->fid, row.fid) << row.dg;
            EXPECT_EQ(byDG->name, "DG" + std::to_string(row.dg));
            // Pointers are compared, not contents, so each lookup must land on the very entry
            // found by number, and no duplicate row may answer for the same tag or identifier.
            EXPECT_EQ(entryForTag(c.table, row.tag), byDG);
            EXPECT_EQ(entryForFid(c.table, row.fid), byDG);
            EXPECT_EQ(dgOfTag(c.table, row.tag), row.dg);
        }
        // Every data group 1 to 16 has one entry; EF.COM and EF.SOD carry no number.
        for (int32_t dg = 1; dg <= 16; ++dg) EXPECT_NE(entryForDG(c.table, dg), nullptr) << dg;
        // Groups 1 to 16 plus EF.COM and EF.SOD make 18, so any extra entry fails here even if
        // every lookup above succeeds.
        EXPECT_EQ(c.table.size(), 18u);
        for (const auto& [tag, fid, name] :
             {std::tuple{c.comTag, c.comFid, "EF.COM"}, std::tuple{c.sodTag, c.sodFid, "EF.SOD"}}) {
            const TLDSFileEntry* e = entryForTag(c.table, tag);
            ASSERT_NE(e, nullptr) << name;
            EXPECT_EQ(e->name, name);
            EXPECT_EQ(e->fid, fid) << name;
            EXPECT_EQ(entryForFid(c.table, fid), e) << name;
            EXPECT_EQ(dgOfTag(c.table, tag), -1) << name;
        }
        // Nothing else is known.
        for (int32_t dg : {-1, 0, 17}) EXPECT_EQ(entryForDG(c.table, dg), nullptr) << dg;
        // An unknown tag gives -1, the same value EF.COM and EF.SOD give, so -1 only means that no
        // numbered group has the tag; 0x5F1F checks that a two-byte tag is not matched on one of
        // its bytes.
        for (int32_t tag : {0x00, 0x42, 0x5F1F}) EXPECT_EQ(dgOfTag(c.table, tag), -1) << tag;
        // 0x0100 sits just below ICAO DG1's 0x0101, so a lookup that rounds or ranges instead of
        // matching exactly would fail here.
        EXPECT_EQ(entryForFid(c.table, 0x0100), nullptr);
    }
}

}  // namespace
