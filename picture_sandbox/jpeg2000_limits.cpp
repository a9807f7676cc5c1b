#include "picture_sandbox/jpeg2000_limits.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "picture_sandbox/decoded_picture.h"

namespace sorvane {

namespace {

// The markers a codestream's headers may hold. Any other marker is refused:
// the decoder would search past an unknown one for the next marker it knows,
// and could find a coding style hidden in bytes this walk skipped.
constexpr uint16_t kSOC = 0xFF4F, kSIZ = 0xFF51, kCOD = 0xFF52, kCOC = 0xFF53, kTLM = 0xFF55, kPLM = 0xFF57,
                   kPLT = 0xFF58, kQCD = 0xFF5C, kQCC = 0xFF5D, kRGN = 0xFF5E, kPOC = 0xFF5F, kPPM = 0xFF60,
                   kPPT = 0xFF61, kCRG = 0xFF63, kCOM = 0xFF64, kSOT = 0xFF90, kSOD = 0xFF93, kEOC = 0xFFD9;

bool isSkippedSegment(uint16_t marker)
{
    switch (marker) {
        case kTLM:
        case kPLM:
        case kPLT:
        case kRGN:
        case kPPM:
        case kPPT:
        case kCRG:
        case kCOM:
            return true;
        default:
            return false;
    }
}

// The segments whose contents the walk reads.
bool isReadSegment(uint16_t marker)
{
    return marker == kCOD || marker == kCOC || marker == kPOC || marker == kQCD || marker == kQCC;
}

uint64_t readBigEndian(std::span<const uint8_t> data, std::size_t pos, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | data[pos + i];
    return value;
}

uint64_t saturatingMul(uint64_t a, uint64_t b)
{
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
    return a * b;
}

uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

int64_t ceilDiv(int64_t a, int64_t b)
{
    return (a + b - 1) / b;
}
int64_t ceilDivPow2(int64_t a, uint32_t e)
{
    return (a + (int64_t{1} << e) - 1) >> e;
}
int64_t floorDivPow2(int64_t a, uint32_t e)
{
    return a >> e;
}

// One component's coding style as a COD or COC sets it: the resolution
// levels, log2 of the code-block size and, when it declares them, of each
// level's precinct size (else a level is one precinct, of exponent 15).
struct CodingStyle {
    bool precincts = false;
    uint32_t resolutions = 1;
    uint32_t blockWidthExp = 6;
    uint32_t blockHeightExp = 6;
    std::array<uint8_t, kMaxJpeg2000Resolutions> precinctWidthExp{};
    std::array<uint8_t, kMaxJpeg2000Resolutions> precinctHeightExp{};
};

// How a coding style divides a tile-component, reduced to what the count of
// its precincts, or of its code-blocks, depends on: for each resolution
// level, from the lowest, the exponents across and down; for code-blocks the
// block size cut to the precinct's share of a sub-band. Styles that divide
// alike count alike, so each is weighed once however often it is declared.
struct Division {
    uint64_t across = 0;  // four bits a level
    uint64_t down = 0;
    uint32_t resolutions = 1;
    auto operator<=>(const Division&) const = default;

    uint32_t acrossAt(uint32_t r) const { return static_cast<uint32_t>(across >> (4 * r)) & 0xFu; }
    uint32_t downAt(uint32_t r) const { return static_cast<uint32_t>(down >> (4 * r)) & 0xFu; }
    void set(uint32_t r, uint32_t acrossExp, uint32_t downExp)
    {
        across |= uint64_t{acrossExp} << (4 * r);
        down |= uint64_t{downExp} << (4 * r);
    }
};

// A coding style as the counts see it.
struct StyleDivisions {
    Division precincts;
    Division blocks;
};

StyleDivisions divisionsOf(const CodingStyle& style)
{
    StyleDivisions out;
    out.precincts.resolutions = out.blocks.resolutions = style.resolutions;
    if (!style.precincts) {
        // One precinct a level (exponent 15), and code-blocks of the block
        // size at every level (the size is below the precinct's share):
        // each the same four bits at every level.
        const uint64_t levels = style.resolutions == kMaxJpeg2000Resolutions
                                    ? ~uint64_t{0}
                                    : (uint64_t{1} << (4 * style.resolutions)) - 1;
        const uint64_t ones = levels / 0xF;
        out.precincts.across = out.precincts.down = levels;
        out.blocks.across = ones * style.blockWidthExp;
        out.blocks.down = ones * style.blockHeightExp;
        return out;
    }
    for (uint32_t r = 0; r < style.resolutions; ++r) {
        const uint32_t width = style.precinctWidthExp[r], height = style.precinctHeightExp[r];
        out.precincts.set(r, width, height);
        // Above the lowest level a precinct's sub-bands are half its size.
        const uint32_t shareW = r == 0 ? width : std::max<uint32_t>(width, 1) - 1;
        const uint32_t shareH = r == 0 ? height : std::max<uint32_t>(height, 1) - 1;
        out.blocks.set(r, std::min(style.blockWidthExp, shareW), std::min(style.blockHeightExp, shareH));
    }
    return out;
}

// The divisions of a set of styles; keepEachOnce leaves each once.
struct Divisions {
    std::vector<Division> precincts;
    std::vector<Division> blocks;
    bool operator==(const Divisions&) const = default;

    void add(const StyleDivisions& style)
    {
        precincts.push_back(style.precincts);
        blocks.push_back(style.blocks);
    }
    void keepEachOnce()
    {
        for (std::vector<Division>* v : {&precincts, &blocks}) {
            std::sort(v->begin(), v->end());
            v->erase(std::unique(v->begin(), v->end()), v->end());
            keepLeast(*v);
        }
    }
    // A smaller exponent never makes fewer precincts or code-blocks, so a
    // division whose exponents are, level by level, each no larger than
    // another's counts at least as many. When one of those with the same
    // levels is the smallest at every level, it alone needs weighing. v is
    // sorted.
    static void keepLeast(std::vector<Division>& v)
    {
        std::array<std::optional<Division>, kMaxJpeg2000Resolutions + 1> least;
        for (const Division& d : v) {
            std::optional<Division>& l = least[d.resolutions];
            if (!l) {
                l = d;
                continue;
            }
            Division smallest;
            smallest.resolutions = d.resolutions;
            for (uint32_t r = 0; r < d.resolutions; ++r)
                smallest.set(r, std::min(l->acrossAt(r), d.acrossAt(r)), std::min(l->downAt(r), d.downAt(r)));
            l = smallest;
        }
        for (std::optional<Division>& l : least)
            if (l && !std::binary_search(v.begin(), v.end(), *l)) l.reset();
        std::erase_if(v, [&](const Division& d) {
            const std::optional<Division>& l = least[d.resolutions];
            return l && !(*l == d);
        });
    }
    uint64_t size() const { return precincts.size() + blocks.size(); }
    // The counts a weighing of all of them against one tile-component takes:
    // a precinct count a level, a code-block count a sub-band.
    uint64_t counts() const
    {
        uint64_t sum = 0;
        for (const Division& d : precincts) sum += d.resolutions;
        for (const Division& d : blocks) sum += 3 * d.resolutions - 2;
        return sum;
    }
};

// What the main header, or all tile-parts of one tile, declare. Every style
// declared is kept: which of them a component ends up with depends on the
// order of the segments and on the decoder, so each one is counted as if it
// were the one used.
struct Declarations {
    Divisions allComponents;                                        // COD
    std::vector<std::pair<uint32_t, StyleDivisions>> oneComponent;  // COC: component, style
    uint32_t layers = 0;                                            // the most a COD asks for
    uint64_t progressionChanges = 0;                                // POC entries
};

// The most that any header gives one component, wherever it stands: the
// resolution levels of its coding styles, the bit-planes of a sub-band of
// its quantisations.
struct ComponentMost {
    uint32_t resolutions = 1;
    uint32_t bitPlanes = 0;
};

// The picture and tile grid of the SIZ segment.
struct Grid {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // picture area on the reference grid
    int64_t tileX0 = 0, tileY0 = 0, tileW = 0, tileH = 0;
    uint64_t tilesAcross = 0, tilesDown = 0;
    std::vector<std::pair<uint32_t, uint32_t>> subsampling;  // per component
    std::vector<uint32_t> precision;                         // bits a sample, per component
    uint64_t tiles() const { return tilesAcross * tilesDown; }
};

// Reads the marker segments of the headers, one after another.
class HeaderWalk {
public:
    HeaderWalk(std::span<const uint8_t> codestream, std::string& error) : fData(codestream), fError(error) {}

    bool run(Grid& grid, Declarations& main, std::vector<Declarations>& tiles);
    uint64_t segments() const { return fSegments; }
    const std::vector<ComponentMost>& most() const { return fMost; }
    // The most resolution levels of any style.
    uint32_t mostResolutions() const { return fMostResolutions; }

private:
    bool fail(std::string message)
    {
        fError = "JPEG 2000 " + std::move(message);
        return false;
    }
    bool readSiz(Grid& grid);
    // The segment at fPos (marker and length known to fit); fPos moves past it.
    bool readSegment(uint16_t marker, Declarations& into, const char* where);
    bool readCodingStyle(std::span<const uint8_t> body, bool precincts, CodingStyle& style,
                         const char* where);
    bool readQuantisation(std::span<const uint8_t> body, uint32_t& bitPlanes, const char* where);
    std::string markerText(uint16_t marker) const;

    std::span<const uint8_t> fData;
    std::string& fError;
    std::size_t fPos = 0;
    uint32_t fComponents = 0;
    uint64_t fSegments = 0;
    std::vector<ComponentMost> fMost;
    uint32_t fMostResolutions = 1;
};

std::string HeaderWalk::markerText(uint16_t marker) const
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(marker >> shift) & 0xF];
    return text + " at byte " + std::to_string(fPos);
}

bool HeaderWalk::readSiz(Grid& grid)
{
    // SOC, SIZ, Lsiz, Rsiz, then 32-bit Xsiz, Ysiz, XOsiz, YOsiz, XTsiz,
    // YTsiz, XTOsiz, YTOsiz from offset 8, the 16-bit Csiz at 40 and three
    // bytes (depth, XRsiz, YRsiz) a component from 42.
    constexpr std::size_t kSizFieldsEnd = 42;
    if (fData.size() < kSizFieldsEnd || readBigEndian(fData, 0, 2) != kSOC ||
        readBigEndian(fData, 2, 2) != kSIZ)
        return fail("codestream header missing");
    const auto field = [&](int index) { return readBigEndian(fData, 8 + 4 * std::size_t(index), 4); };
    const uint64_t xsiz = field(0), ysiz = field(1), xosiz = field(2), yosiz = field(3);
    const uint64_t xtsiz = field(4), ytsiz = field(5), xtosiz = field(6), ytosiz = field(7);
    const uint64_t components = readBigEndian(fData, 40, 2);
    if (xsiz <= xosiz || ysiz <= yosiz || xtsiz == 0 || ytsiz == 0 || xtosiz > xosiz || ytosiz > yosiz ||
        xtosiz + xtsiz <= xosiz || ytosiz + ytsiz <= yosiz)
        return fail("header declares no valid picture or tile size");
    if ((xsiz - xosiz) * (ysiz - yosiz) > kMaxImagePixels)
        return fail("picture size out of range: " + std::to_string(xsiz - xosiz) + " x " +
                    std::to_string(ysiz - yosiz) + " pixels, more than " + std::to_string(kMaxImagePixels));
    grid.tilesAcross = (xsiz - xtosiz + xtsiz - 1) / xtsiz;
    grid.tilesDown = (ysiz - ytosiz + ytsiz - 1) / ytsiz;
    if (grid.tiles() > kMaxJpeg2000Tiles)
        return fail("header declares " + std::to_string(grid.tiles()) + " tiles, more than " +
                    std::to_string(kMaxJpeg2000Tiles));
    if (components == 0 || components > kMaxJpeg2000Components)
        return fail("header declares " + std::to_string(components) + " components, not 1 to " +
                    std::to_string(kMaxJpeg2000Components));
    const uint64_t length = readBigEndian(fData, 4, 2);
    if (length != 38 + 3 * components || fData.size() < 4 + length) return fail("SIZ segment malformed");
    for (std::size_t i = 0; i < components; ++i) {
        const uint32_t dx = fData[42 + 3 * i + 1], dy = fData[42 + 3 * i + 2];
        if (dx == 0 || dy == 0) return fail("header declares a component without sampling");
        const uint32_t precision = (fData[42 + 3 * i] & 0x7Fu) + 1;
        if (precision > kMaxJpeg2000Precision)
            return fail("header declares " + std::to_string(precision) + "-bit samples, more than " +
                        std::to_string(kMaxJpeg2000Precision));
        grid.subsampling.emplace_back(dx, dy);
        grid.precision.push_back(precision);
    }
    grid.x0 = static_cast<int64_t>(xosiz);
    grid.y0 = static_cast<int64_t>(yosiz);
    grid.x1 = static_cast<int64_t>(xsiz);
    grid.y1 = static_cast<int64_t>(ysiz);
    grid.tileX0 = static_cast<int64_t>(xtosiz);
    grid.tileY0 = static_cast<int64_t>(ytosiz);
    grid.tileW = static_cast<int64_t>(xtsiz);
    grid.tileH = static_cast<int64_t>(ytsiz);
    fComponents = static_cast<uint32_t>(components);
    fMost.assign(components, ComponentMost{});
    fPos = 4 + length;
    return true;
}

// SPcod / SPcoc: decomposition levels, code-block width and height, block
// style, wavelet, then with the precinct flag one byte a resolution level.
bool HeaderWalk::readCodingStyle(std::span<const uint8_t> body, bool precincts, CodingStyle& style,
                                 const char* where)
{
    if (body.size() < 5) return fail(std::string(where) + " coding style cut short");
    style.resolutions = body[0] + 1u;
    if (style.resolutions > kMaxJpeg2000Resolutions)
        return fail(std::string(where) + " declares " + std::to_string(style.resolutions) +
                    " resolution levels, more than " + std::to_string(kMaxJpeg2000Resolutions));
    // Code-blocks of 4 to 1024 samples a side and at most 4096 in all.
    if (body[1] > 8 || body[2] > 8 || body[1] + body[2] > 8)
        return fail(std::string(where) + " declares an invalid code-block size");
    if ((body[3] & ~kJpeg2000AllowedBlockStyles) != 0)
        return fail(std::string(where) + " declares code-block style " + std::to_string(body[3]) +
                    (body[3] & 0x40 ? " (high-throughput blocks)" : "") + ", which is not decoded");
    style.blockWidthExp = body[1] + 2u;
    style.blockHeightExp = body[2] + 2u;
    style.precincts = precincts;
    if (precincts) {
        if (body.size() < 5 + style.resolutions)
            return fail(std::string(where) + " precinct sizes cut short");
        for (uint32_t r = 0; r < style.resolutions; ++r) {
            style.precinctWidthExp[r] = body[5 + r] & 0x0F;
            style.precinctHeightExp[r] = body[5 + r] >> 4;
        }
    }
    return true;
}

// Sqcd / Sqcc (guard bits, quantisation style), then an exponent a
// sub-band: a byte (no quantisation) or 16 bits (scalar, derived from the
// first or one each). A sub-band has guard bits + exponent - 1 magnitude
// bit-planes; a derived sub-band's exponent is never above the first's.
bool HeaderWalk::readQuantisation(std::span<const uint8_t> body, uint32_t& bitPlanes, const char* where)
{
    if (body.empty()) return fail(std::string(where) + " quantisation cut short");
    const uint32_t guard = body[0] >> 5, style = body[0] & 0x1F;
    uint32_t exponent = 0;
    if (style == 0) {
        for (std::size_t i = 1; i < body.size(); ++i) exponent = std::max<uint32_t>(exponent, body[i] >> 3);
    } else if (style == 1 || style == 2) {
        for (std::size_t i = 1; i + 1 < body.size(); i += 2)
            exponent = std::max<uint32_t>(exponent, static_cast<uint32_t>(readBigEndian(body, i, 2) >> 11));
    } else {
        return fail(std::string(where) + " declares an unknown quantisation style");
    }
    bitPlanes = guard + exponent == 0 ? 0 : guard + exponent - 1;
    return true;
}

bool HeaderWalk::readSegment(uint16_t marker, Declarations& into, const char* where)
{
    ++fSegments;
    const std::size_t length = readBigEndian(fData, fPos + 2, 2);
    const std::span<const uint8_t> body = fData.subspan(fPos + 4, length - 2);
    fPos += 2 + length;
    const std::size_t componentBytes = fComponents < 257 ? 1 : 2;
    if (marker == kCOD) {
        // Scod, progression order, 16-bit layers, colour transform, SPcod.
        if (body.size() < 5) return fail(std::string(where) + " COD segment cut short");
        CodingStyle style;
        if (!readCodingStyle(body.subspan(5), (body[0] & 1) != 0, style, where)) return false;
        into.allComponents.add(divisionsOf(style));
        for (ComponentMost& most : fMost) most.resolutions = std::max(most.resolutions, style.resolutions);
        fMostResolutions = std::max(fMostResolutions, style.resolutions);
        into.layers = std::max<uint32_t>(into.layers, static_cast<uint32_t>(readBigEndian(body, 2, 2)));
    } else if (marker == kCOC) {
        // Ccoc, Scoc, SPcoc.
        if (body.size() < componentBytes + 1) return fail(std::string(where) + " COC segment cut short");
        const auto component =
            static_cast<uint32_t>(readBigEndian(body, 0, static_cast<int>(componentBytes)));
        if (component >= fComponents) return fail(std::string(where) + " COC names no component");
        CodingStyle style;
        if (!readCodingStyle(body.subspan(componentBytes + 1), (body[componentBytes] & 1) != 0, style, where))
            return false;
        into.oneComponent.emplace_back(component, divisionsOf(style));
        fMost[component].resolutions = std::max(fMost[component].resolutions, style.resolutions);
        fMostResolutions = std::max(fMostResolutions, style.resolutions);
    } else if (marker == kQCD) {
        uint32_t bitPlanes = 0;
        if (!readQuantisation(body, bitPlanes, where)) return false;
        for (ComponentMost& most : fMost) most.bitPlanes = std::max(most.bitPlanes, bitPlanes);
    } else if (marker == kQCC) {
        // Cqcc, then as QCD.
        if (body.size() < componentBytes) return fail(std::string(where) + " QCC segment cut short");
        const auto component =
            static_cast<uint32_t>(readBigEndian(body, 0, static_cast<int>(componentBytes)));
        if (component >= fComponents) return fail(std::string(where) + " QCC names no component");
        uint32_t bitPlanes = 0;
        if (!readQuantisation(body.subspan(componentBytes), bitPlanes, where)) return false;
        fMost[component].bitPlanes = std::max(fMost[component].bitPlanes, bitPlanes);
    } else if (marker == kPOC) {
        // RSpoc, CSpoc, 16-bit LYEpoc, REpoc, CEpoc, Ppoc for each change.
        into.progressionChanges =
            saturatingAdd(into.progressionChanges, body.size() / (5 + 2 * componentBytes));
    }
    return true;
}

bool HeaderWalk::run(Grid& grid, Declarations& main, std::vector<Declarations>& tiles)
{
    if (!readSiz(grid)) return false;
    // The main header, up to the first tile-part.
    bool sawCod = false;
    for (;;) {
        if (fData.size() - fPos < 2) return fail("codestream holds no tile-part");
        const auto marker = static_cast<uint16_t>(readBigEndian(fData, fPos, 2));
        if (marker == kSOT) break;
        if (!isReadSegment(marker) && !isSkippedSegment(marker))
            return fail("header holds marker " + markerText(marker) + " where none is expected");
        if (fData.size() - fPos < 4 || readBigEndian(fData, fPos + 2, 2) < 2 ||
            fData.size() - fPos - 2 < readBigEndian(fData, fPos + 2, 2))
            return fail("header segment " + markerText(marker) + " runs past the data");
        sawCod = sawCod || marker == kCOD;
        if (!readSegment(marker, main, "header")) return false;
    }
    if (!sawCod) return fail("header holds no coding style");

    tiles.assign(grid.tiles(), Declarations{});
    // Each tile-part: SOT (tile index, length Psot counted from the SOT
    // marker, part index, part count), header segments, SOD, tile data.
    for (;;) {
        const std::size_t start = fPos;
        if (fData.size() - fPos < 12 || readBigEndian(fData, fPos + 2, 2) != 10)
            return fail("tile-part header at byte " + std::to_string(start) + " cut short");
        const uint64_t tile = readBigEndian(fData, fPos + 4, 2);
        const uint64_t length = readBigEndian(fData, fPos + 6, 4);
        if (tile >= tiles.size())
            return fail("tile-part names tile " + std::to_string(tile) + ", not in the grid");
        fPos += 12;
        for (;;) {
            if (fData.size() - fPos < 2)
                return fail("tile-part header at byte " + std::to_string(start) + " cut short");
            const auto marker = static_cast<uint16_t>(readBigEndian(fData, fPos, 2));
            if (marker == kSOD) break;
            if (!isReadSegment(marker) && !isSkippedSegment(marker))
                return fail("tile-part header holds marker " + markerText(marker) +
                            " where none is expected");
            if (fData.size() - fPos < 4 || readBigEndian(fData, fPos + 2, 2) < 2 ||
                fData.size() - fPos - 2 < readBigEndian(fData, fPos + 2, 2))
                return fail("tile-part segment " + markerText(marker) + " runs past the data");
            if (!readSegment(marker, tiles[tile], "tile-part header")) return false;
        }
        fPos += 2;
        // A length of 0 is the last tile-part, running to the end; one past
        // the end is a stream cut short. Either way no header follows.
        if (length == 0 || length >= fData.size() - start) return true;
        if (start + length < fPos)
            return fail("tile-part at byte " + std::to_string(start) + " is shorter than its header");
        fPos = start + length;
        if (fData.size() - fPos < 2) return true;
        const auto next = static_cast<uint16_t>(readBigEndian(fData, fPos, 2));
        if (next == kEOC) return true;
        if (next != kSOT)
            return fail("tile-part followed by marker " + markerText(next) + ", not SOT or EOC");
    }
}

// The counts along one axis of a tile-component, the samples [from, to) of
// its component, for each level n steps below the full resolution: the
// precincts of each precinct exponent, and the code-blocks of each block
// exponent in a sub-band at n with offset 0 or 1 (a high-pass band lies half
// a sample on). Tile-components whose axes count alike weigh alike under
// every style. A picture has at most kMaxImagePixels, so a count is below
// 2^22 and a tile-component's sum of products below 2^50.
class AxisCounts {
public:
    static constexpr uint32_t kPrecinctExps = 16;
    static constexpr uint32_t kBlockExps = 11;  // 2^0 to 2^10 samples a side

    AxisCounts(int64_t from, int64_t to, uint32_t levels);
    // The precinct counts, kPrecinctExps a level: those of level n and
    // exponent exp at n * kPrecinctExps + exp.
    const uint64_t* precinctCounts() const { return fCounts.data(); }
    uint64_t blocks(uint32_t n, uint32_t offset, uint32_t exp) const
    {
        return fCounts[fBlocksAt + (n * 2 + offset) * kBlockExps + exp];
    }
    auto operator<=>(const AxisCounts&) const = default;

private:
    std::size_t fBlocksAt;
    std::vector<uint64_t> fCounts;
};

AxisCounts::AxisCounts(int64_t from, int64_t to, uint32_t levels)
    : fBlocksAt(std::size_t{levels} * kPrecinctExps)
{
    fCounts.reserve(fBlocksAt + std::size_t{levels} * 2 * kBlockExps);
    for (uint32_t n = 0; n < levels; ++n) {
        const int64_t l0 = ceilDivPow2(from, n), l1 = ceilDivPow2(to, n);
        for (uint32_t p = 0; p < kPrecinctExps; ++p)
            fCounts.push_back(l0 == l1 ? 0 : static_cast<uint64_t>(ceilDivPow2(l1, p) - floorDivPow2(l0, p)));
    }
    for (uint32_t n = 0; n < levels; ++n) {
        for (int64_t offset = 0; offset < 2; ++offset) {
            const int64_t shift = n == 0 ? 0 : offset << (n - 1);
            const int64_t b0 = ceilDivPow2(from - shift, n), b1 = ceilDivPow2(to - shift, n);
            for (uint32_t k = 0; k < kBlockExps; ++k)
                fCounts.push_back(b1 <= b0 ? 0
                                           : static_cast<uint64_t>(ceilDivPow2(b1, k) - floorDivPow2(b0, k)));
        }
    }
}

// The precincts, and the code-blocks, of a tile-component (its two axes) in
// one division, counted the way the decoder lays them out: each level's area
// split into precincts, each sub-band's area into code-blocks.
uint64_t precinctsIn(const Division& d, const AxisCounts& x, const AxisCounts& y)
{
    // The walk's inner loop (styles at the weighing bound take 16 Mi of
    // these counts): the exponents shifted out level by level, the counts
    // read in place.
    constexpr uint32_t kExps = AxisCounts::kPrecinctExps;
    const uint64_t* across = x.precinctCounts();
    const uint64_t* down = y.precinctCounts();
    uint64_t acrossExps = d.across, downExps = d.down, sum = 0;
    // Level r from the lowest is n = resolutions - 1 - r steps below the full.
    for (uint32_t n = d.resolutions; n-- > 0; acrossExps >>= 4, downExps >>= 4)
        sum += across[n * kExps + (acrossExps & 0xF)] * down[n * kExps + (downExps & 0xF)];
    return sum;
}

uint64_t codeBlocksIn(const Division& d, const AxisCounts& x, const AxisCounts& y)
{
    // The lowest level is the LL band; each one above adds HL (on across),
    // LH (on down) and HH (on both) one step finer.
    const uint32_t lowest = d.resolutions - 1u;
    uint64_t sum = x.blocks(lowest, 0, d.acrossAt(0)) * y.blocks(lowest, 0, d.downAt(0));
    for (uint32_t r = 1; r < d.resolutions; ++r) {
        const uint32_t n = d.resolutions - r;
        const uint64_t x0 = x.blocks(n, 0, d.acrossAt(r)), x1 = x.blocks(n, 1, d.acrossAt(r));
        const uint64_t y0 = y.blocks(n, 0, d.downAt(r)), y1 = y.blocks(n, 1, d.downAt(r));
        sum += x1 * y0 + x0 * y1 + x1 * y1;
    }
    return sum;
}

// The columns (or the rows) of tiles as one component samples them, in
// classes that count alike: many tiles of one size fall into a few.
struct AxisClasses {
    std::map<AxisCounts, uint32_t> classes;
    std::vector<const AxisCounts*> counts;  // per class
    std::vector<uint32_t> classOf;          // per column (or row)
};

AxisClasses axisClasses(int64_t gridStart, int64_t tileSize, uint64_t tiles, int64_t start, int64_t end,
                        uint32_t sampling, uint32_t levels)
{
    AxisClasses out;
    for (uint64_t i = 0; i < tiles; ++i) {
        const int64_t from = std::max(gridStart + static_cast<int64_t>(i) * tileSize, start);
        const int64_t to = std::min(gridStart + static_cast<int64_t>(i + 1) * tileSize, end);
        const auto [at, fresh] =
            out.classes.try_emplace(AxisCounts(ceilDiv(from, sampling), ceilDiv(to, sampling), levels),
                                    static_cast<uint32_t>(out.counts.size()));
        if (fresh) out.counts.push_back(&at->first);
        out.classOf.push_back(at->second);
    }
    return out;
}

struct Work {
    uint64_t precincts = 0;
    uint64_t codeBlocks = 0;
};

// The most precincts, and code-blocks, that any of the divisions gives a
// tile-component of these axes.
Work heaviest(const Divisions& divisions, const AxisCounts& x, const AxisCounts& y)
{
    Work most;
    for (const Division& d : divisions.precincts)
        most.precincts = std::max(most.precincts, precinctsIn(d, x, y));
    for (const Division& d : divisions.blocks)
        most.codeBlocks = std::max(most.codeBlocks, codeBlocksIn(d, x, y));
    return most;
}

// The precincts and code-blocks of each tile's components: for each, the
// most that any style that may apply to it gives. The main header's styles
// apply to every tile: they are weighed once for each class of
// tile-component that counts alike, and components with the same sampling
// and styles share them. A tile's own styles are weighed for that tile
// alike: each once, its COD segments' once for its components of one
// sampling.
class TileWeighing {
public:
    // Takes the main header's COD styles.
    TileWeighing(const Grid& grid, Declarations& main, uint32_t levels, uint64_t& steps);
    // Its groups point into it.
    TileWeighing(const TileWeighing&) = delete;
    TileWeighing& operator=(const TileWeighing&) = delete;
    // The counts that weighing the main header's styles takes.
    uint64_t mainCounts() const;
    void weighMain(uint64_t& steps);
    // Leaves each of own's COD styles once.
    Work tileWork(uint64_t tile, Declarations& own, uint64_t& steps) const;

private:
    struct Group {
        uint32_t dx = 1, dy = 1;
        const Divisions* divisions = nullptr;
        std::vector<Work> most;  // per column class x row class
    };
    const Grid& fGrid;
    std::map<uint32_t, AxisClasses> fColumns, fRows;  // by sampling
    Divisions fEveryComponent;                        // the COD segments' styles
    std::vector<Divisions> fOneComponent;             // with a component's COC segments' styles
    std::vector<Group> fGroups;
    std::vector<uint32_t> fGroupOf;  // per component
};

TileWeighing::TileWeighing(const Grid& grid, Declarations& main, uint32_t levels, uint64_t& steps)
    : fGrid(grid), fEveryComponent(std::move(main.allComponents))
{
    fEveryComponent.keepEachOnce();
    // Pointers into it are kept: one a component at most.
    fOneComponent.reserve(grid.subsampling.size());
    for (uint32_t c = 0; c < grid.subsampling.size(); ++c) {
        // Plain names, not a structured binding: the lambda below uses them.
        const uint32_t dx = grid.subsampling[c].first;
        const uint32_t dy = grid.subsampling[c].second;
        if (!fColumns.contains(dx)) {
            fColumns.emplace(
                dx, axisClasses(grid.tileX0, grid.tileW, grid.tilesAcross, grid.x0, grid.x1, dx, levels));
            steps += grid.tilesAcross;
        }
        if (!fRows.contains(dy)) {
            fRows.emplace(dy,
                          axisClasses(grid.tileY0, grid.tileH, grid.tilesDown, grid.y0, grid.y1, dy, levels));
            steps += grid.tilesDown;
        }
        Divisions own;
        for (const auto& [index, style] : main.oneComponent)
            if (index == c) own.add(style);
        // A component without styles of its own shares the header's.
        const Divisions* divisions = &fEveryComponent;
        if (!own.precincts.empty()) {
            own.precincts.insert(own.precincts.end(), fEveryComponent.precincts.begin(),
                                 fEveryComponent.precincts.end());
            own.blocks.insert(own.blocks.end(), fEveryComponent.blocks.begin(), fEveryComponent.blocks.end());
            own.keepEachOnce();
            const auto same = std::find(fOneComponent.begin(), fOneComponent.end(), own);
            divisions = same != fOneComponent.end() ? &*same : &fOneComponent.emplace_back(std::move(own));
        }
        const auto group = std::find_if(fGroups.begin(), fGroups.end(), [&](const Group& g) {
            return g.dx == dx && g.dy == dy && g.divisions == divisions;
        });
        fGroupOf.push_back(static_cast<uint32_t>(group - fGroups.begin()));
        if (group == fGroups.end()) fGroups.push_back({dx, dy, divisions, {}});
    }
}

uint64_t TileWeighing::mainCounts() const
{
    uint64_t counts = 0;
    for (const Group& g : fGroups) {
        const uint64_t classes = fColumns.at(g.dx).counts.size() * fRows.at(g.dy).counts.size();
        counts = saturatingAdd(counts, saturatingMul(classes, g.divisions->counts()));
    }
    return counts;
}

void TileWeighing::weighMain(uint64_t& steps)
{
    for (Group& g : fGroups) {
        const AxisClasses& columns = fColumns.at(g.dx);
        const AxisClasses& rows = fRows.at(g.dy);
        g.most.assign(columns.counts.size() * rows.counts.size(), Work{});
        for (std::size_t xc = 0; xc < columns.counts.size(); ++xc) {
            for (std::size_t yc = 0; yc < rows.counts.size(); ++yc) {
                const AxisCounts& x = *columns.counts[xc];
                const AxisCounts& y = *rows.counts[yc];
                g.most[xc * rows.counts.size() + yc] = heaviest(*g.divisions, x, y);
            }
        }
        steps += g.most.size() * g.divisions->size();
    }
}

Work TileWeighing::tileWork(uint64_t tile, Declarations& own, uint64_t& steps) const
{
    const uint64_t column = tile % fGrid.tilesAcross, row = tile / fGrid.tilesAcross;
    // The tile's own styles, each once: its COD segments' weighed once for
    // all its components of one sampling (they lie in the same classes and
    // count alike), a component's COC segments' for that component.
    Divisions& every = own.allComponents;
    every.keepEachOnce();
    struct Weighed {
        uint32_t dx, dy;
        Work most;
    };
    std::vector<Weighed> weighed;
    Work work;
    for (uint32_t c = 0; c < fGroupOf.size(); ++c) {
        const Group& g = fGroups[fGroupOf[c]];
        const AxisClasses& columns = fColumns.at(g.dx);
        const AxisClasses& rows = fRows.at(g.dy);
        const uint32_t xc = columns.classOf[column], yc = rows.classOf[row];
        const AxisCounts& x = *columns.counts[xc];
        const AxisCounts& y = *rows.counts[yc];
        auto sampling = std::find_if(weighed.begin(), weighed.end(),
                                     [&](const Weighed& w) { return w.dx == g.dx && w.dy == g.dy; });
        if (sampling == weighed.end()) {
            steps += every.size();
            sampling = weighed.insert(weighed.end(), {g.dx, g.dy, heaviest(every, x, y)});
        }
        Divisions mine;
        for (const auto& [index, style] : own.oneComponent)
            if (index == c) mine.add(style);
        mine.keepEachOnce();
        steps += mine.size();
        const Work fromCoc = heaviest(mine, x, y);
        // The most of any style that may apply: the main header's, the
        // tile's for every component, the tile's for this one.
        const Work& fromMain = g.most[xc * rows.counts.size() + yc];
        const uint64_t precincts =
            std::max({fromMain.precincts, sampling->most.precincts, fromCoc.precincts});
        const uint64_t codeBlocks =
            std::max({fromMain.codeBlocks, sampling->most.codeBlocks, fromCoc.codeBlocks});
        work.precincts = saturatingAdd(work.precincts, precincts);
        work.codeBlocks = saturatingAdd(work.codeBlocks, codeBlocks);
    }
    return work;
}

}  // namespace

bool isJpeg2000Codestream(std::span<const uint8_t> data)
{
    return data.size() >= 4 && readBigEndian(data, 0, 2) == kSOC && readBigEndian(data, 2, 2) == kSIZ;
}

namespace {

constexpr uint32_t kCodestreamBox = 0x6A703263;  // 'jp2c'
constexpr uint32_t kHeaderBox = 0x6A703268;      // 'jp2h'
constexpr uint32_t kColourBox = 0x636F6C72;      // 'colr'
constexpr uint32_t kPaletteBox = 0x70636C72;     // 'pclr'
constexpr uint32_t kMappingBox = 0x636D6170;     // 'cmap'
constexpr uint32_t kDefinitionBox = 0x63646566;  // 'cdef'

// The boxes of data, one after another; inside the JP2 header box (top
// false) only the ones about colour and channels are read. True once the
// codestream box is found.
bool walkBoxes(std::span<const uint8_t> data, bool top, TJpeg2000Stream& out)
{
    std::size_t pos = 0;
    while (data.size() - pos >= 8) {
        const std::size_t left = data.size() - pos;
        uint64_t length = readBigEndian(data, pos, 4);
        const auto type = static_cast<uint32_t>(readBigEndian(data, pos + 4, 4));
        std::size_t headerSize = 8;
        if (length == 1) {
            if (left < 16) return false;
            length = readBigEndian(data, pos + 8, 8);
            headerSize = 16;
        } else if (length == 0) {
            length = left;  // the box runs to the end
        }
        if (length < headerSize) return false;
        const std::span<const uint8_t> body =
            data.subspan(pos + headerSize, std::min<uint64_t>(length, left) - headerSize);
        if (top && type == kCodestreamBox) {
            out.codestream = body;
            return true;
        }
        if (length > left) return false;
        if (top && type == kHeaderBox) {
            walkBoxes(body, false, out);
        } else if (!top && type == kColourBox && body.size() >= 7 && body[0] == 1) {
            out.colourSpace = static_cast<uint32_t>(readBigEndian(body, 3, 4));
        } else if (!top && type == kPaletteBox && body.size() >= 3) {
            out.paletteChannels = std::max<uint32_t>(out.paletteChannels, body[2]);
        } else if (!top && type == kMappingBox) {
            out.mappedChannels =
                std::max<uint32_t>(out.mappedChannels, static_cast<uint32_t>(body.size() / 4));
        } else if (!top && type == kDefinitionBox && body.size() >= 2) {
            out.definedChannels =
                std::max<uint32_t>(out.definedChannels, static_cast<uint32_t>(readBigEndian(body, 0, 2)));
        }
        pos += static_cast<std::size_t>(length);
    }
    return false;
}

}  // namespace

TJpeg2000Stream jpeg2000Stream(std::span<const uint8_t> data)
{
    TJpeg2000Stream out;
    if (isJpeg2000Codestream(data)) {
        out.codestream = data;
        return out;
    }
    if (!walkBoxes(data, true, out)) out.codestream = {};
    return out;
}

std::span<const uint8_t> jpeg2000Codestream(std::span<const uint8_t> data)
{
    return jpeg2000Stream(data).codestream;
}

bool jpeg2000StreamWithinLimits(const TJpeg2000Stream& stream, std::string& error)
{
    const struct {
        uint32_t channels;
        const char* box;
    } boxes[] = {{stream.paletteChannels, "palette"},
                 {stream.mappedChannels, "component mapping"},
                 {stream.definedChannels, "channel definition"}};
    for (const auto& box : boxes) {
        if (box.channels > kMaxJpeg2000Components) {
            error = "JPEG 2000 " + std::string(box.box) + " declares " + std::to_string(box.channels) +
                    " channels, more than " + std::to_string(kMaxJpeg2000Components);
            return false;
        }
    }
    return jpeg2000WithinLimits(stream.codestream, error);
}

bool jpeg2000WithinLimits(std::span<const uint8_t> codestream, std::string& error)
{
    TJpeg2000HeaderWalk walk = walkJpeg2000Headers(codestream);
    error = std::move(walk.error);
    return walk.withinLimits;
}

TJpeg2000HeaderWalk walkJpeg2000Headers(std::span<const uint8_t> codestream)
{
    TJpeg2000HeaderWalk result;
    std::string& error = result.error;
    Grid grid;
    Declarations main;
    std::vector<Declarations> tiles;
    HeaderWalk walk(codestream, error);
    const bool read = walk.run(grid, main, tiles);
    result.segments = walk.segments();
    result.steps = result.segments;
    if (!read) return result;

    // Bit-planes: the most any quantisation gives a component, against its
    // precision; with them the coding passes over the component's samples.
    uint64_t samplePasses = 0;
    for (uint32_t c = 0; c < grid.subsampling.size(); ++c) {
        const auto [resolutions, bitPlanes] = walk.most()[c];
        const uint32_t mostBitPlanes = grid.precision[c] + (resolutions - 1) + kMaxJpeg2000ExtraBitPlanes;
        if (bitPlanes > mostBitPlanes) {
            error = "JPEG 2000 codestream declares " + std::to_string(bitPlanes) + " bit-planes for " +
                    std::to_string(grid.precision[c]) + "-bit samples in " + std::to_string(resolutions - 1) +
                    " levels, more than " + std::to_string(mostBitPlanes);
            return result;
        }
        const auto [dx, dy] = grid.subsampling[c];
        const uint64_t samples = static_cast<uint64_t>(ceilDiv(grid.x1, dx) - ceilDiv(grid.x0, dx)) *
                                 static_cast<uint64_t>(ceilDiv(grid.y1, dy) - ceilDiv(grid.y0, dy));
        const uint64_t passes = bitPlanes == 0 ? 0 : 3 * uint64_t{bitPlanes} - 2;
        samplePasses = saturatingAdd(samplePasses, saturatingMul(samples, passes));
    }

    TileWeighing weighing(grid, main, walk.mostResolutions(), result.steps);
    const uint64_t counts = weighing.mainCounts();
    if (counts > kMaxJpeg2000StyleCounts) {
        error = "JPEG 2000 codestream declares coding styles that take " + std::to_string(counts) +
                " counts over its tiles, more than " + std::to_string(kMaxJpeg2000StyleCounts);
        return result;
    }
    weighing.weighMain(result.steps);
    // The most any one tile asks for, times the tiles: the decoder keeps one
    // tile's set-up at a time, and decodes at most as many tiles as the grid
    // has.
    Work worst;
    uint64_t worstPackets = 0;
    for (uint64_t t = 0; t < tiles.size(); ++t) {
        Declarations& own = tiles[t];
        ++result.steps;
        const Work tileWork = weighing.tileWork(t, own, result.steps);
        const uint64_t layers = std::max(main.layers, own.layers);
        const uint64_t progressions =
            saturatingAdd(1, saturatingAdd(main.progressionChanges, own.progressionChanges));
        const uint64_t packets = saturatingMul(saturatingMul(progressions, layers), tileWork.precincts);
        worst.precincts = std::max(worst.precincts, tileWork.precincts);
        worst.codeBlocks = std::max(worst.codeBlocks, tileWork.codeBlocks);
        worstPackets = std::max(worstPackets, packets);
    }
    const uint64_t tileCount = tiles.size();
    const struct {
        uint64_t figure;
        uint64_t limit;
        const char* what;
    } checks[] = {
        {saturatingMul(tileCount, worst.precincts), kMaxJpeg2000Precincts, "precincts"},
        {saturatingMul(tileCount, worst.codeBlocks), kMaxJpeg2000CodeBlocks, "code-blocks"},
        {saturatingMul(tileCount, worstPackets), kMaxJpeg2000Packets, "packets"},
        {samplePasses, kMaxJpeg2000SamplePasses, "sample coding passes"},
    };
    for (const auto& check : checks) {
        if (check.figure > check.limit) {
            error = "JPEG 2000 codestream declares " + std::to_string(check.figure) + " " + check.what +
                    ", more than " + std::to_string(check.limit);
            return result;
        }
    }
    result.withinLimits = true;
    return result;
}

}  // namespace sorvane
