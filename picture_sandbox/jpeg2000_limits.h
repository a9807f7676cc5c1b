// What a JPEG 2000 picture from a chip may ask of the decoder. OpenJPEG sets
// up every tile, component, resolution level, precinct and code-block that a
// codestream declares, and walks every packet, before and while it decodes;
// a codestream of a hundred bytes can declare work for minutes and gigabytes.
// The main header is not enough to know that: each tile-part header may set
// its own coding style (resolution levels, code-block size, precincts,
// layers, progression changes). So the whole codestream's headers are read
// here, tile data skipped by the tile-part lengths, and the work they add up
// to is checked against limits taken from what faces and signatures on real
// documents need, before OpenJPEG sees a byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sorvane {

// A face or signature picture is one tile or a few (encoders tile at 256 to
// 1024 pixels, or not at all); 1024 is far above that.
inline constexpr uint64_t kMaxJpeg2000Tiles = 1024;
// Grey, colour, or colour with alpha or CMYK.
inline constexpr uint32_t kMaxJpeg2000Components = 4;
// Encoders write five or six levels (resolution 1/32 of a face is already a
// few pixels); more than 16 only adds empty levels, each costing set-up.
inline constexpr uint32_t kMaxJpeg2000Resolutions = 16;
// Precincts over all tiles, components and resolution levels. Real encodings
// use the default (one precinct a level), 128 x 128 and up, or small ones:
// OpenJPEG's own 16 x 16 precincts (halved at each lower level, down to
// 2 x 2) give a 480 x 640 colour face about 18,000, a 2-megapixel 4-component
// picture about 170,000. A precinct costs a record and two tag trees in
// each of its sub-bands, a few hundred bytes; what it costs beyond that is
// its code-blocks and its packets, which are bounded below.
inline constexpr uint64_t kMaxJpeg2000Precincts = 512 * 1024;
// Code-blocks over all tiles, components and sub-bands. Encoders use 16 x 16
// to 64 x 64 blocks: a 1000 x 1300 colour face in 16 x 16 blocks has about
// 16,000. Tiny blocks (or tiny precincts, which shrink the blocks inside
// them) make one per few pixels, each a record and a decode job.
inline constexpr uint64_t kMaxJpeg2000CodeBlocks = 64 * 1024;
// Packets the decoder walks: quality layers x resolution levels x components
// x precincts, over all tiles and all progressions (1 + the progression
// changes). Real encodings use 1 to 20 layers in one tile or a few: 20
// layers x 6 levels x 3 components x one precinct a level is 360 a tile.
// Even an empty packet is a step of the decoder and a slot in its tables.
inline constexpr uint64_t kMaxJpeg2000Packets = 1024 * 1024;
// Sample precision: faces and signatures are 8-bit, some scanners give 12
// or 16.
inline constexpr uint32_t kMaxJpeg2000Precision = 16;
// Magnitude bit-planes a code-block may have (guard bits + the sub-band's
// exponent - 1, from the quantisation) over the sample precision plus the
// decomposition levels: the wavelet's growth (about a bit a level for the
// irreversible 9-7 filter), a sub-band's gain, the colour transform's extra
// bit and up to three guard bits. OpenJPEG gives an 8-bit face 11 (
// reversible, 5 levels) to 16 (irreversible, 6 levels). A code-block costs
// three coding passes a bit-plane.
inline constexpr uint32_t kMaxJpeg2000ExtraBitPlanes = 4;
// Samples x coding passes over all components: the decoder's arithmetic
// work. A 2-megapixel colour 8-bit picture in 6 irreversible levels needs
// 290 million at most.
inline constexpr uint64_t kMaxJpeg2000SamplePasses = 384ull * 1024 * 1024;
// The walk's own work: the counts (a level's precincts, or a sub-band's
// code-blocks, of one tile-component in one style) that weighing the main
// header's coding styles against the tiles takes. A style declared again is
// weighed once, and so are tile-components that count alike; a style whose
// sizes are the smallest at every level stands for the others of its
// levels. A real picture takes tens to hundreds; only thousands of different
// styles, none the smallest, over hundreds of differently placed tiles come
// near, which no encoder writes.
// 16 Mi counts take the walk about 20 ms (bench_chip_images).
inline constexpr uint64_t kMaxJpeg2000StyleCounts = 16 * 1024 * 1024;
// Code-block styles the decoder may see: selective arithmetic-coding bypass,
// context resets, termination on each pass, vertically causal context,
// predictable termination, segmentation symbols. Each costs at most its
// coding passes. Anything else (the high-throughput block coder, bit 0x40,
// or a reserved bit) is refused.
inline constexpr uint8_t kJpeg2000AllowedBlockStyles = 0x3F;

// Whether the data starts as a bare codestream (SOC, then SIZ).
bool isJpeg2000Codestream(std::span<const uint8_t> data);

// What a JPEG 2000 stream holds for the decoder: its codestream (the
// stream itself when it is a bare codestream, else the contents of the JP2
// file's first codestream box, cut at the box's end and to the data there
// is; never the bytes after it), and from the JP2 header the enumerated
// colour space (16 sRGB, 17 greyscale, 18 sYCC, 12 CMYK; 0 when none is
// given) and the channel counts of its palette, component mapping and
// channel definition boxes.
struct TJpeg2000Stream {
    std::span<const uint8_t> codestream;
    uint32_t colourSpace = 0;
    uint32_t paletteChannels = 0;
    uint32_t mappedChannels = 0;
    uint32_t definedChannels = 0;
};
TJpeg2000Stream jpeg2000Stream(std::span<const uint8_t> data);

// The codestream of a JPEG 2000 stream (jpeg2000Stream); empty when there
// is none.
std::span<const uint8_t> jpeg2000Codestream(std::span<const uint8_t> data);

// The JP2 header's channels (palette, mapping, definitions) against the
// component limit, then jpeg2000WithinLimits on the codestream. The decoder
// is handed only the codestream, so the palette is never expanded.
bool jpeg2000StreamWithinLimits(const TJpeg2000Stream& stream, std::string& error);

// Reads the codestream's main header and every tile-part header and checks
// what they declare against the picture size limit (kMaxImagePixels) and the
// limits above (bit-planes from each quantisation against its component's
// precision, and the coding passes they make). False with a message naming
// the figure (for example "JPEG 2000 codestream declares 573692 precincts,
// more than 524288") when something is over a limit, when the headers cannot
// be read to the end the way the decoder would read them (a marker out of
// place, a segment running past the data), or when weighing the main
// header's coding styles would take more than kMaxJpeg2000StyleCounts; the
// decoder is then not started. Its work grows with the stream, not with
// tiles x segments x components.
bool jpeg2000WithinLimits(std::span<const uint8_t> codestream, std::string& error);

// One walk of jpeg2000WithinLimits with what it cost: the marker segments it
// read in the headers, and its steps (segments read, tile columns and rows
// laid out, tiles, and coding styles weighed against a tile-component or a
// class of them that counts alike).
struct TJpeg2000HeaderWalk {
    bool withinLimits = false;
    std::string error;
    uint64_t segments = 0;
    uint64_t steps = 0;
};
TJpeg2000HeaderWalk walkJpeg2000Headers(std::span<const uint8_t> codestream);

}  // namespace sorvane
