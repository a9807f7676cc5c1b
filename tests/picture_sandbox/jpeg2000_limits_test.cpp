// The JPEG 2000 header walk on streams that repeat coding styles: many COD
// and COC segments in the main header and in tile-part headers, with
// several components and many tiles. Every style declared counts, wherever
// it stands, and the walk's own work stays in proportion to the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "picture_sandbox/jpeg2000_limits.h"
#include "tests/chip_reading/support/image_fixtures.h"

using namespace sorvane;
using chipfix::Bytes;
using chipfix::J2kCoding;
using chipfix::J2kHeaderLayout;
using chipfix::J2kTilePart;

namespace {

// Resolution levels - 1, log2 of the code-block size and of the precinct
// size (15: none declared), layers.
const J2kCoding kPlain{5, 6, 15, 1};

// Coding styles that differ from one to the next: levels, code-block sizes
// and precinct sizes in turn, so that no two neighbours weigh the same.
std::vector<J2kCoding> variedCodings(std::size_t count, uint8_t firstPrecinctExp = 4)
{
    std::vector<J2kCoding> out;
    for (std::size_t i = 0; i < count; ++i) {
        J2kCoding c;
        c.levels = static_cast<uint8_t>(i % 8);
        c.blockExp = static_cast<uint8_t>(2 + (i / 8) % 5);
        c.precinctExp = static_cast<uint8_t>(std::min<std::size_t>(15, firstPrecinctExp + (i / 32) % 12));
        c.layers = static_cast<uint16_t>(1 + i % 3);
        out.push_back(c);
    }
    return out;
}

std::vector<Bytes> cods(const std::vector<J2kCoding>& codings)
{
    std::vector<Bytes> out;
    for (const J2kCoding& c : codings) out.push_back(chipfix::j2kCodSegment(c));
    return out;
}

// Each coding style as a COC, for the components in turn.
std::vector<Bytes> cocs(const std::vector<J2kCoding>& codings, uint8_t components)
{
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < codings.size(); ++i)
        out.push_back(chipfix::j2kCocSegment(codings[i], static_cast<uint8_t>(i % components)));
    return out;
}

std::vector<Bytes> repeated(const Bytes& segment, std::size_t count)
{
    return std::vector<Bytes>(count, segment);
}

std::vector<Bytes> joined(std::vector<Bytes> a, const std::vector<Bytes>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A picture in square tiles, one tile-part a tile.
J2kHeaderLayout tiled(uint32_t width, uint32_t height, uint16_t components, uint32_t tileSize,
                      J2kCoding coding = kPlain)
{
    J2kHeaderLayout h = chipfix::j2kPicture(width, height, components, coding, tileSize);
    h.parts = chipfix::everyTile(h);
    return h;
}

// Components 1 and up sampled every second pixel across and down, as
// YCbCr 4:2:0 chroma is.
Bytes withSubsampledChroma(Bytes codestream)
{
    const std::size_t components = std::size_t{codestream[40]} << 8 | codestream[41];
    for (std::size_t i = 1; i < components; ++i) codestream[42 + 3 * i + 1] = codestream[42 + 3 * i + 2] = 2;
    return codestream;
}

// A stream for the walk, the verdict it should get ("" within the limits)
// and the bound on its work: at least minSegments segments read, at most
// stepsPerSegment steps each.
struct WorkCase {
    const char* name;
    J2kHeaderLayout header;
    const char* error;
};

void expectWorkInProportion(std::span<const WorkCase> cases, uint64_t minSegments, uint64_t stepsPerSegment)
{
    for (const WorkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TJpeg2000HeaderWalk walk = walkJpeg2000Headers(chipfix::j2kHeaderOnly(c.header));
        EXPECT_EQ(walk.error, c.error);
        EXPECT_GE(walk.segments, minSegments);
        EXPECT_LE(walk.steps, stepsPerSegment * walk.segments);
    }
}

}  // namespace

// Every coding style a header declares is weighed as if it were the one the
// decoder uses, however many there are and wherever they stand: repeated
// styles weigh as one, the worst of many decides, a style in one tile's
// later tile-part counts for that tile. The verdicts and figures are the
// walk's as it always was.
TEST(Jpeg2000HeaderWalk, ManyCodingStylesAreWeighedAsBefore)
{
    const std::vector<J2kCoding> varied = variedCodings(96);

    J2kHeaderLayout sameCod = tiled(256, 256, 4, 32);
    sameCod.segments = repeated(chipfix::j2kCodSegment(kPlain), 300);

    J2kHeaderLayout variedCod = tiled(528, 528, 3, 33);
    variedCod.segments = cods(varied);

    J2kHeaderLayout variedCoc = tiled(396, 396, 4, 33);
    variedCoc.segments = cocs(varied, 4);

    // Harmless everywhere but in the later tile-part of one tile.
    J2kHeaderLayout oneTile = tiled(384, 256, 3, 32);
    oneTile.segments = repeated(chipfix::j2kCocSegment(kPlain, 2), 40);
    {
        J2kTilePart later = chipfix::j2kTilePart(std::nullopt);
        later.tile = 17;
        later.segments = joined(repeated(chipfix::j2kCodSegment(kPlain), 20),
                                {chipfix::j2kCocSegment(J2kCoding{4, 2, 1, 1}, 1)});
        oneTile.parts.push_back(later);
    }

    // Every tile with its own styles in two tile-parts.
    J2kHeaderLayout everyTileStyles = chipfix::j2kPicture(240, 240, 4, kPlain, 30);
    for (const uint16_t part : {0, 1}) {
        for (uint16_t t = 0; t < 64; ++t) {
            J2kTilePart p;
            p.tile = t;
            const std::vector<J2kCoding> own =
                variedCodings(6 + t % 5, static_cast<uint8_t>(1 + (t + part) % 4));
            p.segments = part == 0 ? cods(own) : cocs(own, 4);
            everyTileStyles.parts.push_back(p);
        }
    }

    // Layers in the tiles' COD segments, progression changes in one tile.
    J2kHeaderLayout layers = tiled(512, 512, 3, 64);
    for (J2kTilePart& p : layers.parts)
        p.segments = {chipfix::j2kCodSegment(J2kCoding{5, 6, 15, 300}), chipfix::j2kCodSegment(kPlain)};
    layers.parts[5].progressionChanges = 3;

    // Small precincts at every level, tiles not aligned to them.
    J2kHeaderLayout precincts = tiled(462, 462, 2, 66);
    precincts.segments = joined(cods(variedCodings(40, 0)), cocs(variedCodings(40, 1), 2));

    J2kHeaderLayout subsampled = tiled(640, 640, 3, 40);
    subsampled.segments = cocs(variedCodings(60, 1), 3);

    J2kHeaderLayout quiet = tiled(480, 640, 3, 160);
    quiet.segments = joined(repeated(chipfix::j2kCodSegment(J2kCoding{5, 5, 15, 4}), 50),
                            cocs(std::vector<J2kCoding>(30, J2kCoding{6, 6, 7, 2}), 3));

    struct Case {
        const char* name;
        Bytes codestream;
        const char* error;  // empty: within the limits
    };
    const Case cases[] = {
        {"300 equal main COD segments, 4 components, 64 tiles", chipfix::j2kHeaderOnly(sameCod), ""},
        {"96 different main COD segments, 3 components, 256 tiles of 33", chipfix::j2kHeaderOnly(variedCod),
         "JPEG 2000 codestream declares 99840 code-blocks, more than 65536"},
        {"96 different main COC segments over 4 components", chipfix::j2kHeaderOnly(variedCoc),
         "JPEG 2000 codestream declares 74880 code-blocks, more than 65536"},
        {"one tile's later tile-part COC", chipfix::j2kHeaderOnly(oneTile),
         "JPEG 2000 codestream declares 101088 code-blocks, more than 65536"},
        {"every tile's own COD and COC segments in two tile-parts", chipfix::j2kHeaderOnly(everyTileStyles),
         "JPEG 2000 codestream declares 230400 code-blocks, more than 65536"},
        {"layers and progression changes in tile-parts", chipfix::j2kHeaderOnly(layers),
         "JPEG 2000 codestream declares 1382400 packets, more than 1048576"},
        {"small precincts in main COD and COC segments, tiles of 66", chipfix::j2kHeaderOnly(precincts),
         "JPEG 2000 codestream declares 573692 precincts, more than 524288"},
        {"COC segments for subsampled components", withSubsampledChroma(chipfix::j2kHeaderOnly(subsampled)),
         "JPEG 2000 codestream declares 614400 code-blocks, more than 65536"},
        {"repeated harmless styles in 12 tiles", chipfix::j2kHeaderOnly(quiet), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TJpeg2000HeaderWalk walk = walkJpeg2000Headers(c.codestream);
        EXPECT_EQ(walk.error, c.error);
        EXPECT_EQ(walk.withinLimits, std::string(c.error).empty());
    }
}

// The walk's work grows with its stream, never with tiles x segments x
// components: each of these streams, tens to hundreds of kilobytes of
// coding styles over a thousand tiles, costs it a few steps a segment.
TEST(Jpeg2000HeaderWalk, WorkStaysInProportionToTheSegments)
{
    J2kHeaderLayout sameCod = tiled(1024, 1024, 4, 32);
    sameCod.segments = repeated(chipfix::j2kCodSegment(kPlain), 16000);

    J2kHeaderLayout sameCoc = tiled(1024, 1024, 4, 32);
    sameCoc.segments = cocs(std::vector<J2kCoding>(4000, kPlain), 4);

    J2kHeaderLayout tileCocs = tiled(1056, 1056, 4, 33);
    tileCocs.segments = cocs(variedCodings(1000, 6), 4);
    for (J2kTilePart& p : tileCocs.parts) p.segments = cocs(variedCodings(16, 5), 4);

    J2kHeaderLayout cycled = tiled(1024, 1024, 3, 32);
    for (std::size_t i = 0; i < 16000; ++i)
        cycled.segments.push_back(chipfix::j2kCodSegment(
            J2kCoding{static_cast<uint8_t>(i % 16), static_cast<uint8_t>(2 + i / 16 % 5), 15, 1}));

    const WorkCase cases[] = {
        {"16000 equal main COD segments, 4 components, 1024 tiles", sameCod, ""},
        {"4000 equal main COC segments, 4 components, 1024 tiles", sameCoc, ""},
        {"1000 main and 16 tile-part COC segments, 4 components, 1024 tiles", tileCocs,
         "JPEG 2000 codestream declares 532480 code-blocks, more than 65536"},
        {"16000 main COD segments in 80 styles, 1024 tiles", cycled,
         "JPEG 2000 codestream declares 215040 code-blocks, more than 65536"},
    };
    expectWorkInProportion(cases, 4000, 16);
}

// A tile's own coding styles are weighed as the main header's are: each
// once, and once for all of the tile's components of one sampling and the
// same styles, never once a segment and component. Each stream has 16
// tile-part segments in each of 1024 tiles of 4 components. Its steps stay
// within a few a segment: reading it, and weighing a style it adds for
// precincts and for code-blocks.
TEST(Jpeg2000HeaderWalk, ATilesOwnStylesAreWeighedOnceForItsComponents)
{
    const auto tileParts = [](const auto& segment) {
        J2kHeaderLayout h = tiled(1056, 1056, 4, 33);
        for (J2kTilePart& p : h.parts)
            for (std::size_t i = 0; i < 16; ++i) p.segments.push_back(segment(p.tile, i));
        return h;
    };
    // Tile-part CODs of 16 levels in five code-block sizes.
    const auto blockSizes = [](uint16_t tile, std::size_t i) {
        return chipfix::j2kCodSegment(J2kCoding{15, static_cast<uint8_t>(2 + (tile + i) % 5), 15, 1});
    };
    // 16 levels, each segment with precinct sizes of its own, none the
    // smallest at every level.
    const auto ownPrecincts = [](uint16_t tile, std::size_t i) {
        Bytes cod = chipfix::j2kCodSegment(J2kCoding{15, 4, 4, 1});
        const std::size_t pattern = tile * 16 + i;
        for (std::size_t r = 0; r < 16; ++r) {
            const auto wide = static_cast<uint8_t>(1 + (pattern >> (3 * r)) % 8);
            cod[cod.size() - 1 - r] = static_cast<uint8_t>(wide << 4 | (15 - wide));
        }
        return cod;
    };

    const J2kHeaderLayout equal = tileParts([](uint16_t, std::size_t) {
        return chipfix::j2kCodSegment(J2kCoding{15, 4, 15, 1});
    });
    const J2kHeaderLayout sizes = tileParts(blockSizes);
    const J2kHeaderLayout precincts = tileParts(ownPrecincts);
    // Half COD, half COC segments, two for each component.
    const J2kHeaderLayout codAndCoc = tileParts([](uint16_t tile, std::size_t i) {
        const J2kCoding coding{static_cast<uint8_t>(i % 16), static_cast<uint8_t>(2 + (tile + i) % 5), 15, 1};
        return i < 8 ? chipfix::j2kCodSegment(coding)
                     : chipfix::j2kCocSegment(coding, static_cast<uint8_t>(i % 4));
    });

    const WorkCase cases[] = {
        {"equal tile-part CODs", equal, "JPEG 2000 codestream declares 212992 code-blocks, more than 65536"},
        {"tile-part CODs in five code-block sizes", sizes,
         "JPEG 2000 codestream declares 532480 code-blocks, more than 65536"},
        {"tile-part CODs each with its own precincts", precincts,
         "JPEG 2000 codestream declares 589824 code-blocks, more than 65536"},
        {"tile-part COD and COC segments", codAndCoc,
         "JPEG 2000 codestream declares 532480 code-blocks, more than 65536"},
    };
    expectWorkInProportion(cases, 16 * 1024, 4);
}

// Thousands of different coding styles in the main header, none smaller
// than another at every level, over a thousand tiles that each count
// differently, would take the walk longer to weigh than a real face takes to
// decode: refused with the counts they would take, before any is weighed.
// When one of them is the smallest at every level it alone is weighed, and
// the stream gets its figure.
TEST(Jpeg2000HeaderWalk, StylesBeyondWhatTheWalkWeighsAreRefused)
{
    // Precinct sizes of the three finest levels that trade width for
    // height: 2^w x 2^(15 - w).
    const auto stream = [](bool withSmallest) {
        J2kHeaderLayout h = tiled(1056, 1056, 1, 33);
        for (uint32_t i = 0; i < 3000; ++i) {
            Bytes cod = chipfix::j2kCodSegment(J2kCoding{15, 4, 4, 1});
            for (uint32_t r = 0; r < 3; ++r) {
                const auto w = static_cast<uint8_t>(i >> (4 * r) & 0xF);
                cod[cod.size() - 1 - r] = static_cast<uint8_t>((15 - w) << 4 | w);
            }
            h.segments.push_back(cod);
        }
        if (withSmallest) h.segments.push_back(chipfix::j2kCodSegment(J2kCoding{15, 4, 0, 1}));
        return chipfix::j2kHeaderOnly(h);
    };
    const TJpeg2000HeaderWalk walk = walkJpeg2000Headers(stream(false));
    EXPECT_FALSE(walk.withinLimits);
    EXPECT_EQ(
        walk.error,
        "JPEG 2000 codestream declares coding styles that take 70606848 counts over its tiles, more than "
        "16777216");
    EXPECT_LE(walk.steps, 2 * walk.segments);

    const TJpeg2000HeaderWalk smallest = walkJpeg2000Headers(stream(true));
    EXPECT_EQ(smallest.error, "JPEG 2000 codestream declares 1543168 precincts, more than 524288");
}
