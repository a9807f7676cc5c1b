#include "chip_reading/image/jpeg2000_limits.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "chip_reading/image/image_codecs.h"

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
// levels, log2 of the code-block size and of each level's precinct size.
struct CodingStyle {
    uint32_t resolutions = 1;
    uint32_t blockWidthExp = 6;
    uint32_t blockHeightExp = 6;
    std::array<uint8_t, kMaxJpeg2000Resolutions> precinctWidthExp{};
    std::array<uint8_t, kMaxJpeg2000Resolutions> precinctHeightExp{};
};

// What the main header, or all tile-parts of one tile, declare. Every style
// declared is kept: which of them a component ends up with depends on the
// order of the segments and on the decoder, so each one is counted as if it
// were the one used.
struct Declarations {
    std::vector<CodingStyle> allComponents;                         // COD
    std::vector<std::pair<uint32_t, CodingStyle>> oneComponent;     // COC: component, style
    uint32_t layers = 0;                                            // the most a COD asks for
    uint64_t progressionChanges = 0;                                // POC entries
    uint32_t bitPlanes = 0;                                         // the most a QCD gives a sub-band
    std::vector<std::pair<uint32_t, uint32_t>> componentBitPlanes;  // QCC: component, bit-planes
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
    style.precinctWidthExp.fill(15);
    style.precinctHeightExp.fill(15);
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
        into.allComponents.push_back(style);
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
        into.oneComponent.emplace_back(component, style);
    } else if (marker == kQCD) {
        uint32_t bitPlanes = 0;
        if (!readQuantisation(body, bitPlanes, where)) return false;
        into.bitPlanes = std::max(into.bitPlanes, bitPlanes);
    } else if (marker == kQCC) {
        // Cqcc, then as QCD.
        if (body.size() < componentBytes) return fail(std::string(where) + " QCC segment cut short");
        const auto component =
            static_cast<uint32_t>(readBigEndian(body, 0, static_cast<int>(componentBytes)));
        if (component >= fComponents) return fail(std::string(where) + " QCC names no component");
        uint32_t bitPlanes = 0;
        if (!readQuantisation(body.subspan(componentBytes), bitPlanes, where)) return false;
        into.componentBitPlanes.emplace_back(component, bitPlanes);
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

// The precincts and code-blocks of one tile-component in one coding style,
// counted the way the decoder lays them out: each level's area split into
// precincts, each sub-band's area into code-blocks no larger than the
// precinct's share of that sub-band.
struct Work {
    uint64_t precincts = 0;
    uint64_t codeBlocks = 0;
};

Work componentWork(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const CodingStyle& style)
{
    Work work;
    const uint32_t levels = style.resolutions;
    for (uint32_t r = 0; r < levels; ++r) {
        const uint32_t levelNo = levels - 1 - r;
        const int64_t rx0 = ceilDivPow2(x0, levelNo), ry0 = ceilDivPow2(y0, levelNo);
        const int64_t rx1 = ceilDivPow2(x1, levelNo), ry1 = ceilDivPow2(y1, levelNo);
        const uint32_t ppx = style.precinctWidthExp[r], ppy = style.precinctHeightExp[r];
        const uint64_t across = rx0 == rx1 ? 0 : ceilDivPow2(rx1, ppx) - floorDivPow2(rx0, ppx);
        const uint64_t down = ry0 == ry1 ? 0 : ceilDivPow2(ry1, ppy) - floorDivPow2(ry0, ppy);
        work.precincts = saturatingAdd(work.precincts, saturatingMul(across, down));

        const uint32_t groupW = r == 0 ? ppx : std::max<uint32_t>(ppx, 1) - 1;
        const uint32_t groupH = r == 0 ? ppy : std::max<uint32_t>(ppy, 1) - 1;
        const uint32_t cbw = std::min(style.blockWidthExp, groupW),
                       cbh = std::min(style.blockHeightExp, groupH);
        // Level 0 is the LL band; the others HL, LH and HH one level up.
        const int bandCount = r == 0 ? 1 : 3;
        for (int band = 0; band < bandCount; ++band) {
            const uint32_t n = r == 0 ? levelNo : levelNo + 1;
            const int64_t offX = r == 0 ? 0 : ((band + 1) & 1), offY = r == 0 ? 0 : ((band + 1) >> 1);
            const int64_t shiftX = n == 0 ? 0 : offX << (n - 1), shiftY = n == 0 ? 0 : offY << (n - 1);
            const int64_t bx0 = ceilDivPow2(x0 - shiftX, n), by0 = ceilDivPow2(y0 - shiftY, n);
            const int64_t bx1 = ceilDivPow2(x1 - shiftX, n), by1 = ceilDivPow2(y1 - shiftY, n);
            if (bx1 <= bx0 || by1 <= by0) continue;
            const uint64_t blocksAcross = ceilDivPow2(bx1, cbw) - floorDivPow2(bx0, cbw);
            const uint64_t blocksDown = ceilDivPow2(by1, cbh) - floorDivPow2(by0, cbh);
            work.codeBlocks = saturatingAdd(work.codeBlocks, saturatingMul(blocksAcross, blocksDown));
        }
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
    result.steps = result.segments + tiles.size();
    if (!read) return result;

    // The most any one tile asks for, times the tiles: the decoder keeps one
    // tile's set-up at a time, and decodes at most as many tiles as the grid
    // has.
    Work worst;
    uint64_t worstPackets = 0;
    for (uint64_t t = 0; t < tiles.size(); ++t) {
        const Declarations& own = tiles[t];
        const int64_t p = static_cast<int64_t>(t % grid.tilesAcross),
                      q = static_cast<int64_t>(t / grid.tilesAcross);
        const int64_t tx0 = std::max(grid.tileX0 + p * grid.tileW, grid.x0);
        const int64_t ty0 = std::max(grid.tileY0 + q * grid.tileH, grid.y0);
        const int64_t tx1 = std::min(grid.tileX0 + (p + 1) * grid.tileW, grid.x1);
        const int64_t ty1 = std::min(grid.tileY0 + (q + 1) * grid.tileH, grid.y1);
        Work tileWork;
        for (uint32_t c = 0; c < grid.subsampling.size(); ++c) {
            const auto [dx, dy] = grid.subsampling[c];
            const int64_t cx0 = ceilDiv(tx0, dx), cy0 = ceilDiv(ty0, dy);
            const int64_t cx1 = ceilDiv(tx1, dx), cy1 = ceilDiv(ty1, dy);
            Work component;
            const auto count = [&](const CodingStyle& style) {
                ++result.steps;
                const Work w = componentWork(cx0, cy0, cx1, cy1, style);
                component.precincts = std::max(component.precincts, w.precincts);
                component.codeBlocks = std::max(component.codeBlocks, w.codeBlocks);
            };
            for (const Declarations* d : {static_cast<const Declarations*>(&main), &own}) {
                for (const CodingStyle& style : d->allComponents) count(style);
                for (const auto& [index, style] : d->oneComponent)
                    if (index == c) count(style);
            }
            tileWork.precincts = saturatingAdd(tileWork.precincts, component.precincts);
            tileWork.codeBlocks = saturatingAdd(tileWork.codeBlocks, component.codeBlocks);
        }
        const uint64_t layers = std::max(main.layers, own.layers);
        const uint64_t progressions =
            saturatingAdd(1, saturatingAdd(main.progressionChanges, own.progressionChanges));
        const uint64_t packets = saturatingMul(saturatingMul(progressions, layers), tileWork.precincts);
        worst.precincts = std::max(worst.precincts, tileWork.precincts);
        worst.codeBlocks = std::max(worst.codeBlocks, tileWork.codeBlocks);
        worstPackets = std::max(worstPackets, packets);
    }
    // Bit-planes: the most any quantisation gives a component, against its
    // precision; with them the coding passes over the component's samples.
    uint64_t samplePasses = 0;
    for (uint32_t c = 0; c < grid.subsampling.size(); ++c) {
        uint32_t bitPlanes = 0, resolutions = 1;
        const auto count = [&](const Declarations& d) {
            bitPlanes = std::max(bitPlanes, d.bitPlanes);
            for (const auto& [index, planes] : d.componentBitPlanes)
                if (index == c) bitPlanes = std::max(bitPlanes, planes);
            for (const CodingStyle& style : d.allComponents)
                resolutions = std::max(resolutions, style.resolutions);
            for (const auto& [index, style] : d.oneComponent)
                if (index == c) resolutions = std::max(resolutions, style.resolutions);
        };
        count(main);
        for (const Declarations& own : tiles) count(own);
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
