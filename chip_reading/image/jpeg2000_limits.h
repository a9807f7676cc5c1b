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
// use the default (one precinct a level) or 128 x 128 and up: a 1000 x 1300
// colour face with 32 x 32 precincts has about 5,000. Each costs a precinct
// record and two tag trees per sub-band.
inline constexpr uint64_t kMaxJpeg2000Precincts = 16 * 1024;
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
inline constexpr uint64_t kMaxJpeg2000Packets = 256 * 1024;

// Whether the data starts as a bare codestream (SOC, then SIZ).
bool isJpeg2000Codestream(std::span<const uint8_t> data);

// The codestream of a JPEG 2000 stream: the stream itself when it is a bare
// codestream (SOC + SIZ at the start), else the contents of the JP2 file's
// codestream box, cut to the data there is. Empty when there is none.
std::span<const uint8_t> jpeg2000Codestream(std::span<const uint8_t> data);

// Reads the codestream's main header and every tile-part header and checks
// what they declare against the picture size limit (kMaxImagePixels) and the
// limits above. False with a message naming the figure (for example
// "JPEG 2000 codestream declares 76800 precincts, more than 16384") when
// something is over a limit, or when the headers cannot be read to the end
// the way the decoder would read them (a marker out of place, a segment
// running past the data); the decoder is then not started.
bool jpeg2000WithinLimits(std::span<const uint8_t> codestream, std::string& error);

}  // namespace sorvane
