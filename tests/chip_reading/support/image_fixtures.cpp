/*
 * Produces image test data for chip face groups. It encodes real JPEG and JPEG 2000 files with
 * libjpeg and OpenJPEG from synthetic pixels, and hand-builds JPEG 2000 codestreams that carry
 * marker segments and only zero tile data. It also builds JP2 box wrappers and the facial record,
 * biometric template and data-group layers that hold an image. All the pixel encoders draw on
 * quadrantColour, so a decoded pixel can be checked against it at the same position. Pieces nest
 * from the inside out, each wrapping the bytes of the step before: codestream, inJp2,
 * faceImageBlock, facialRecord, bioTemplate, bioGroup, faceDataGroup.
 */
#include "tests/chip_reading/support/image_fixtures.h"

#include <jpeglib.h>
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

namespace chipfix {

// Leading zero tag bytes are dropped but the last is kept, so 0x7F61 gives 7F 61. The length takes
// the short form below 128; otherwise a count byte 0x81–0x83 is followed by one to three length
// bytes, so 300 gives 82 01 2C.
Bytes tlv(uint32_t tag, const Bytes& value)
{
    Bytes out;
    bool started = false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t b = static_cast<uint8_t>(tag >> shift);
        if (b || started || shift == 0) {
            out.push_back(b);
            started = true;
        }
    }
    const std::size_t n = value.size();
    if (n < 0x80) {
        out.push_back(static_cast<uint8_t>(n));
    } else if (n < 0x100) {
        out.insert(out.end(), {0x81, static_cast<uint8_t>(n)});
    } else if (n < 0x10000) {
        out.insert(out.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    } else {
        out.insert(out.end(), {0x83, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                               static_cast<uint8_t>(n)});
    }
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Rgb quadrantColour(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    // Integer halving puts the boundary at width / 2: for width 5, columns 0–1 are left and 2–4
    // right. Top-left is red, top-right green, bottom-left blue and bottom-right white.
    const bool right = x >= width / 2, bottom = y >= height / 2;
    if (!bottom) return right ? Rgb{0, 255, 0} : Rgb{255, 0, 0};
    return right ? Rgb{255, 255, 255} : Rgb{0, 0, 255};
}

Bytes quadrantPixels(uint32_t width, uint32_t height)
{
    Bytes px;
    // Pixels are row-major, three bytes each in R, G, B order, matching what encodeJpeg reads for
    // a three-component image.
    px.reserve(std::size_t{width} * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const Rgb c = quadrantColour(x, y, width, height);
            px.insert(px.end(), c.begin(), c.end());
        }
    return px;
}

uint8_t luminance(const Rgb& c)
{
    // A weighted sum rounded to the nearest integer: pure red gives 76, pure green 150, pure blue
    // 29 and white 255.
    return static_cast<uint8_t>(std::lround(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]));
}

namespace {

// The fixtures are made from well-formed input; libjpeg's default error
// handler (which ends the process) is good enough here.
Bytes encodeJpeg(uint32_t width, uint32_t height, int components, J_COLOR_SPACE space, const Bytes& pixels,
                 int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest lets libjpeg allocate and grow the output buffer. buffer and size hold the
    // finished output after jpeg_finish_compress, and the buffer is released with free below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // jpeg_set_defaults reads in_color_space, so the colour space and component count must be set
    // before it. Quality comes after, because the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Each scanline starts at row × width × components bytes into the pixel buffer. The
        // const_cast only fits libjpeg's non-const row type.
        JSAMPROW row =
            const_cast<JSAMPLE*>(pixels.data() + std::size_t{cinfo.next_scanline} * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// In-memory output for OpenJPEG: data grows on demand, and pos is the current write offset, which
// seeks may move backwards.
struct MemWriter {
    Bytes data;
    std::size_t pos = 0;
};

OPJ_SIZE_T opjWrite(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* w = static_cast<MemWriter*>(user);
    // After a seek back, a write may land inside bytes already written, so the vector grows only
    // when the write passes its end.
    if (w->pos + count > w->data.size()) w->data.resize(w->pos + count);
    std::memcpy(w->data.data() + w->pos, buffer, count);
    w->pos += count;
    return count;
}

OPJ_OFF_T opjSkip(OPJ_OFF_T count, void* user)
{
    auto* w = static_cast<MemWriter*>(user);
    w->pos += static_cast<std::size_t>(count);
    // Skipping past the end zero-fills the gap, so a later write at that offset has storage.
    if (w->pos > w->data.size()) w->data.resize(w->pos);
    return count;
}

OPJ_BOOL opjSeek(OPJ_OFF_T offset, void* user)
{
    auto* w = static_cast<MemWriter*>(user);
    w->pos = static_cast<std::size_t>(offset);
    if (w->pos > w->data.size()) w->data.resize(w->pos);
    return OPJ_TRUE;
}

void opjFail(const char* msg, void*)
{
    // Errors are only printed here; whether encoding worked is judged by the return values of the
    // encoder calls.
    std::fprintf(stderr, "openjpeg: %s", msg);
}

}  // namespace

Bytes makeJpeg(uint32_t width, uint32_t height, int quality)
{
    return encodeJpeg(width, height, 3, JCS_RGB, quadrantPixels(width, height), quality);
}

Bytes makeCmykJpeg(uint32_t width, uint32_t height)
{
    Bytes cmyk;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const Rgb c = quadrantColour(x, y, width, height);
            // Inverted CMY, no black: 255 means no ink.
            cmyk.insert(cmyk.end(), {c[0], c[1], c[2], 255});
        }
    // The CMYK variant is always encoded at quality 95.
    return encodeJpeg(width, height, 4, JCS_CMYK, cmyk, 95);
}

Bytes makeJpeg2000(uint32_t width, uint32_t height, J2kKind kind, uint32_t tileSize)
{
    J2kEncoding encoding;
    encoding.tileSize = tileSize;
    // Default encoding options with only the tile size changed.
    return makeJpeg2000(width, height, kind, encoding);
}

Bytes makeJpeg2000(uint32_t width, uint32_t height, J2kKind kind, const J2kEncoding& encoding)
{
    // Only j2kGrey8 has one component. Only j2kRgb12 uses 12-bit samples; every other kind uses
    // 8-bit.
    const bool grey = kind == J2kKind::j2kGrey8;
    const bool ycc = kind == J2kKind::j2kYcc420;
    const uint32_t prec = kind == J2kKind::j2kRgb12 ? 12 : 8;
    const uint32_t comps = grey ? 1 : 3;

    opj_image_cmptparm_t parms[3];
    std::memset(parms, 0, sizeof parms);
    for (uint32_t i = 0; i < comps; ++i) {
        // For j2kYcc420 the two chroma components take every second pixel in both directions, with
        // sizes rounded up: width 5 gives a chroma width of 3.
        const uint32_t sub = (ycc && i > 0) ? 2 : 1;
        parms[i].dx = sub;
        parms[i].dy = sub;
        parms[i].w = (width + sub - 1) / sub;
        parms[i].h = (height + sub - 1) / sub;
        parms[i].prec = prec;
        parms[i].sgnd = 0;
    }
    const OPJ_COLOR_SPACE space = grey ? OPJ_CLRSPC_GRAY : (ycc ? OPJ_CLRSPC_SYCC : OPJ_CLRSPC_SRGB);
    opj_image_t* image = opj_image_create(comps, parms, space);
    if (!image) throw std::runtime_error("opj_image_create");
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = width;
    image->y1 = height;
    for (uint32_t i = 0; i < comps; ++i) {
        opj_image_comp_t& c = image->comps[i];
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) {
                // A subsampled sample takes the colour of the full-size pixel at its top-left
                // corner (x × dx, y × dy).
                const Rgb rgb = quadrantColour(x * c.dx, y * c.dy, width, height);
                double v;
                if (grey) {
                    v = luminance(rgb);
                } else if (ycc) {
                    const double r = rgb[0], g = rgb[1], b = rgb[2];
                    // Full-range luma and chroma from RGB, with chroma offset by 128, so white
                    // gives Y 255 and both chroma values 128.
                    v = i == 0   ? 0.299 * r + 0.587 * g + 0.114 * b
                        : i == 1 ? -0.168736 * r - 0.331264 * g + 0.5 * b + 128
                                 : 0.5 * r - 0.418688 * g - 0.081312 * b + 128;
                } else {
                    v = rgb[i];
                }
                // Values on the 0–255 scale are stretched to the component's precision and
                // clamped. With 12 bits, 255 becomes 4095 and 128 becomes 2056.
                const double scaled = v * ((1 << prec) - 1) / 255.0;
                c.data[y * c.w + x] =
                    static_cast<OPJ_INT32>(std::clamp(std::lround(scaled), 0L, (1L << prec) - 1));
            }
    }

    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    // One quality layer per rate in layerRates, with layers allocated by rate.
    params.tcp_numlayers = static_cast<int>(encoding.layerRates.size());
    std::copy(encoding.layerRates.begin(), encoding.layerRates.end(), params.tcp_rates);
    params.cp_disto_alloc = 1;
    params.numresolution = static_cast<int>(encoding.resolutions);
    // The component transform is on only for three RGB components. Grey has a single component,
    // and the YCC samples are already transformed.
    params.tcp_mct = (grey || ycc) ? 0 : 1;
    params.cblockw_init = static_cast<int>(encoding.blockSize);
    params.cblockh_init = static_cast<int>(encoding.blockSize);
    params.prog_order = static_cast<OPJ_PROG_ORDER>(encoding.progression);
    params.irreversible = encoding.irreversible ? 1 : 0;
    if (encoding.precinctSize > 0) {
        // Bit 0 of the coding style announces explicit precinct sizes. With precinctsHalved,
        // res_spec is 1 so only the first size is passed; otherwise every resolution is given
        // precinctSize.
        params.csty |= 0x01;
        params.res_spec = encoding.precinctsHalved ? 1 : static_cast<int>(encoding.resolutions);
        for (uint32_t r = 0; r < encoding.resolutions; ++r) {
            params.prcw_init[r] = static_cast<int>(encoding.precinctSize);
            params.prch_init[r] = static_cast<int>(encoding.precinctSize);
        }
    }
    // Tiling is set only for a positive tileSize; otherwise the whole image is one tile.
    if (encoding.tileSize > 0) {
        params.tile_size_on = OPJ_TRUE;
        params.cp_tdx = static_cast<int>(encoding.tileSize);
        params.cp_tdy = static_cast<int>(encoding.tileSize);
    }
    const bool jp2 = kind == J2kKind::jp2Rgb8;
    // Only jp2Rgb8 is written as a JP2 file; every other kind is a bare codestream.
    opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_set_error_handler(codec, opjFail, nullptr);
    MemWriter writer;
    // OPJ_FALSE makes this an output stream. The callbacks route every write, skip and seek into
    // writer.
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_user_data(stream, &writer, nullptr);
    opj_stream_set_write_function(stream, opjWrite);
    opj_stream_set_skip_function(stream, opjSkip);
    opj_stream_set_seek_function(stream, opjSeek);
    // The && chain stops at the first failing stage. The stream, codec and image are all destroyed
    // before any throw.
    const bool ok = opj_setup_encoder(codec, &params, image) && opj_start_compress(codec, image, stream) &&
                    opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    if (!ok) throw std::runtime_error("JPEG 2000 encoding failed");
    // The stream may have seeked back and rewritten, so the result is cut to the final position
    // rather than kept at the largest size reached.
    writer.data.resize(writer.pos);
    return writer.data;
}

namespace {

// Big-endian writers: put16 keeps only the low 16 bits of v, and put32 writes the high half first.
void put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void put32(Bytes& b, uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v);
}

}  // namespace

namespace {

void putSegment(Bytes& b, uint16_t marker, const Bytes& body)
{
    // A marker segment: the two marker bytes, then a length that counts itself but not the marker,
    // so a 5-byte body is written with length 7.
    put16(b, marker);
    put16(b, static_cast<uint32_t>(body.size() + 2));
    b.insert(b.end(), body.begin(), body.end());
}

// SPcod / SPcoc: levels, code-block size, style 0, 5-3 wavelet, precincts.
Bytes codingStyle(const J2kCoding& c)
{
    // Code-block sizes are stored as exponent minus 2, so a blockExp of 6 (64-sample blocks)
    // writes 4 for width and height. The 0x01 byte selects the reversible 5-3 wavelet.
    const uint8_t block = static_cast<uint8_t>(c.blockExp - 2);
    Bytes b{c.levels, block, block, c.blockStyle, 0x01};
    // A precinctExp of 15 writes no size bytes. Any other value writes one byte per resolution
    // (levels + 1), repeating the exponent in both nibbles, so 7 gives 0x77.
    if (c.precinctExp != 15)
        for (int r = 0; r <= c.levels; ++r) b.push_back(static_cast<uint8_t>(c.precinctExp * 0x11));
    return b;
}

Bytes codSegment(const J2kCoding& c)
{
    // Scod (precincts flag), LRCP, layers, no colour transform.
    Bytes body{static_cast<uint8_t>(c.precinctExp != 15 ? 0x01 : 0x00), 0x00};
    put16(body, c.layers);
    body.push_back(0x00);
    const Bytes style = codingStyle(c);
    body.insert(body.end(), style.begin(), style.end());
    Bytes b;
    putSegment(b, 0xFF52, body);
    return b;
}

Bytes cocSegment(const J2kCoding& c, uint8_t component = 0)
{
    // The component index is a single byte, so COC segments built here address components 0–255.
    // The Scoc byte flags precincts the same way as in COD.
    Bytes body{component, static_cast<uint8_t>(c.precinctExp != 15 ? 0x01 : 0x00)};
    const Bytes style = codingStyle(c);
    body.insert(body.end(), style.begin(), style.end());
    Bytes b;
    putSegment(b, 0xFF53, body);
    return b;
}

// Progression changes, each over every layer, level and component (LRCP).
Bytes pocSegment(uint16_t entries, const J2kCoding& c, uint16_t components)
{
    Bytes body;
    // Each entry is seven bytes: start resolution and start component 0, end layer equal to the
    // layer count, end resolution levels + 1, end component as given, order LRCP. With no entries,
    // no segment is written at all.
    for (uint16_t i = 0; i < entries; ++i) {
        body.insert(body.end(), {0x00, 0x00});
        put16(body, c.layers);
        body.insert(body.end(), {static_cast<uint8_t>(c.levels + 1), static_cast<uint8_t>(components), 0x00});
    }
    Bytes b;
    if (entries > 0) putSegment(b, 0xFF5F, body);
    return b;
}

void putBox(Bytes& b, const char* type, const Bytes& body)
{
    // A box length covers its 8-byte header (4 length bytes and 4 type characters) as well as the
    // body; type must point to at least four characters.
    put32(b, static_cast<uint32_t>(body.size() + 8));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), body.begin(), body.end());
}

}  // namespace

Bytes j2kHeaderOnly(const J2kHeaderLayout& h)
{
    Bytes siz;
    put16(siz, 0);  // Rsiz
    // Without a tile size, the tile is as large as the larger image side, which gives exactly one
    // tile.
    const uint32_t tile = h.tileSize ? h.tileSize : std::max(h.width, h.height);
    // Image size, zero image offset, tile size and zero tile offset, four bytes each in that
    // order.
    for (const uint32_t v : {h.width, h.height, 0u, 0u, tile, tile, 0u, 0u}) put32(siz, v);
    put16(siz, h.components);
    // Each component gets the same three bytes: sample precision, then no subsampling in either
    // direction.
    for (int i = 0; i < h.components; ++i) siz.insert(siz.end(), {0x07, 0x01, 0x01});
    // No quantisation, two guard bits: one exponent for each sub-band of
    // the most levels any coding style asks for.
    uint32_t levels = h.coding.levels;
    if (h.coc) levels = std::max<uint32_t>(levels, h.coc->levels);
    for (const J2kTilePart& p : h.parts) {
        if (p.cod) levels = std::max<uint32_t>(levels, p.cod->levels);
        if (p.coc) levels = std::max<uint32_t>(levels, p.coc->levels);
    }
    Bytes qcd{static_cast<uint8_t>(h.guardBits << 5)};
    // Resizing fills every sub-band exponent at once. With 5 levels there are 3 × 5 + 1 = 16
    // bands, so the segment body is 17 bytes.
    qcd.resize(1 + 3 * levels + 1, static_cast<uint8_t>(h.exponent << 3));

    Bytes b{0xFF, 0x4F};
    putSegment(b, 0xFF51, siz);
    const Bytes cod = codSegment(h.coding);
    b.insert(b.end(), cod.begin(), cod.end());
    if (h.coc) {
        const Bytes coc = cocSegment(*h.coc);
        b.insert(b.end(), coc.begin(), coc.end());
    }
    for (const Bytes& segment : h.segments) b.insert(b.end(), segment.begin(), segment.end());
    putSegment(b, 0xFF5C, qcd);
    const Bytes poc = pocSegment(h.progressionChanges, h.coding, h.components);
    b.insert(b.end(), poc.begin(), poc.end());

    // With no tile parts given, a single default part for tile 0 is written, and the SOT fields
    // below mark it as the only part.
    const std::vector<J2kTilePart> parts =
        h.parts.empty() ? std::vector<J2kTilePart>{J2kTilePart{}} : h.parts;
    // Counts parts per tile index over the full 16-bit range, giving each part of a tile its
    // running number 0, 1, 2 in order of appearance.
    std::vector<int> partsSeen(65536, 0);
    for (const J2kTilePart& p : parts) {
        Bytes segments;
        if (p.cod) segments = codSegment(*p.cod);
        if (p.coc) {
            const Bytes coc = cocSegment(*p.coc);
            segments.insert(segments.end(), coc.begin(), coc.end());
        }
        // A part without its own COD takes its progression bounds from the main coding style.
        const Bytes tilePoc = pocSegment(p.progressionChanges, p.cod.value_or(h.coding), h.components);
        segments.insert(segments.end(), tilePoc.begin(), tilePoc.end());
        for (const Bytes& segment : p.segments)
            segments.insert(segments.end(), segment.begin(), segment.end());
        // SOT: tile, length (0 for a lone part: it runs to the end), part
        // index, part count unknown.
        Bytes sot;
        put16(sot, p.tile);
        // Psot covers the 12-byte SOT segment, the part's own segments, the 2-byte SOD marker and
        // the tile data. With no segments and 2 data bytes it is 16.
        put32(sot, h.parts.empty() ? 0u : static_cast<uint32_t>(12 + segments.size() + 2 + h.tileDataBytes));
        sot.push_back(static_cast<uint8_t>(partsSeen[p.tile]++));
        sot.push_back(h.parts.empty() ? 0x01 : 0x00);
        putSegment(b, 0xFF90, sot);
        b.insert(b.end(), segments.begin(), segments.end());
        b.insert(b.end(), {0xFF, 0x93});  // SOD
        // The tile data is only zero bytes, so the codestream carries headers to parse but no
        // picture to decode.
        b.insert(b.end(), h.tileDataBytes, 0x00);
    }
    b.insert(b.end(), {0xFF, 0xD9});  // EOC
    return b;
}

Bytes j2kCodSegment(const J2kCoding& coding)
{
    return codSegment(coding);
}

Bytes j2kCocSegment(const J2kCoding& coding, uint8_t component)
{
    return cocSegment(coding, component);
}

J2kHeaderLayout j2kPicture(uint32_t width, uint32_t height, uint16_t components, J2kCoding coding,
                           uint32_t tileSize)
{
    J2kHeaderLayout s;
    s.width = width;
    s.height = height;
    s.components = components;
    s.coding = coding;
    s.tileSize = tileSize;
    // Two zero bytes of tile data follow each SOD.
    s.tileDataBytes = 2;
    return s;
}

J2kTilePart j2kTilePart(std::optional<J2kCoding> cod, std::optional<J2kCoding> coc,
                        uint16_t progressionChanges)
{
    J2kTilePart p;
    p.cod = cod;
    p.coc = coc;
    p.progressionChanges = progressionChanges;
    return p;
}

J2kHeaderLayout withParts(J2kHeaderLayout header, std::vector<J2kTilePart> parts)
{
    header.parts = std::move(parts);
    return header;
}

std::vector<J2kTilePart> everyTile(const J2kHeaderLayout& header, const J2kTilePart& part)
{
    const uint32_t tile = header.tileSize ? header.tileSize : std::max(header.width, header.height);
    // Tiles per row times tiles per column, each rounded up. A 480×640 image with 256-sample tiles
    // has 2 × 3 = 6 tiles, numbered 0–5, each a copy of part.
    const uint32_t count = ((header.width + tile - 1) / tile) * ((header.height + tile - 1) / tile);
    std::vector<J2kTilePart> parts(count, part);
    for (uint32_t i = 0; i < count; ++i) parts[i].tile = static_cast<uint16_t>(i);
    return parts;
}

Bytes inJp2(const Bytes& codestream, uint32_t width, uint32_t height, uint16_t components)
{
    return inJp2(codestream, width, height, components, {});
}

Bytes inJp2(const Bytes& codestream, uint32_t width, uint32_t height, uint16_t components,
            const Jp2Extras& extras)
{
    Bytes ihdr;
    put32(ihdr, height);
    put32(ihdr, width);
    put16(ihdr, components);
    // Four fixed bytes follow the component count: bits per component, compression type, and two
    // zero flag bytes.
    ihdr.insert(ihdr.end(), {0x07, 0x07, 0x00, 0x00});
    Bytes header;
    putBox(header, "ihdr", ihdr);
    // An enumerated colour space: one value for fewer than three components and another from three
    // on.
    putBox(header, "colr",
           {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(components < 3 ? 0x11 : 0x10)});
    // A palette is written only when paletteChannels is positive. Entry e of channel c holds e + c
    // as a byte, and cmap maps each channel c from component 0 through the palette column c.
    if (extras.paletteChannels > 0) {
        Bytes pclr;
        put16(pclr, extras.paletteEntries);
        pclr.push_back(extras.paletteChannels);
        pclr.insert(pclr.end(), extras.paletteChannels, 0x07);
        for (uint32_t e = 0; e < extras.paletteEntries; ++e)
            for (uint32_t c = 0; c < extras.paletteChannels; ++c) pclr.push_back(static_cast<uint8_t>(e + c));
        putBox(header, "pclr", pclr);
        Bytes cmap;
        for (uint32_t c = 0; c < extras.paletteChannels; ++c)
            cmap.insert(cmap.end(), {0x00, 0x00, 0x01, static_cast<uint8_t>(c)});
        putBox(header, "cmap", cmap);
    }
    Bytes b;
    // Signature box, file type box, then the header box, ahead of the codestream box.
    putBox(b, "jP  ", {0x0D, 0x0A, 0x87, 0x0A});
    putBox(b, "ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
    putBox(b, "jp2h", header);
    // The offset of the jp2c box is kept so that codestreamBoxLength, when set, can replace that
    // box's four length bytes whatever the codestream size.
    const std::size_t box = b.size();
    putBox(b, "jp2c", codestream);
    if (extras.codestreamBoxLength) {
        const uint32_t length = *extras.codestreamBoxLength;
        for (int i = 0; i < 4; ++i) b[box + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    }
    // afterCodestream bytes follow the last box with no box header of their own.
    b.insert(b.end(), extras.afterCodestream.begin(), extras.afterCodestream.end());
    return b;
}

Bytes faceImageBlock(const FaceSpec& f)
{
    Bytes b;
    // Unless recordLength is given, the length is 32 fixed bytes plus 8 per feature point plus the
    // image data. A given value is written as is, even if it differs from the block's real size.
    const uint32_t length =
        f.recordLength.value_or(static_cast<uint32_t>(32 + 8 * f.points.size() + f.imageData.size()));
    put32(b, length);
    put16(b, static_cast<uint32_t>(f.points.size()));
    // Gender, eye colour and hair colour take one byte each, then the feature mask as three bytes,
    // most significant first.
    b.insert(b.end(), {f.gender, f.eyeColor, f.hairColor});
    b.insert(b.end(), {static_cast<uint8_t>(f.featureMask >> 16), static_cast<uint8_t>(f.featureMask >> 8),
                       static_cast<uint8_t>(f.featureMask)});
    put16(b, f.expression);
    b.insert(b.end(), f.pose.begin(), f.pose.end());
    b.insert(b.end(), f.poseUncertainty.begin(), f.poseUncertainty.end());
    for (const FeaturePointSpec& p : f.points) {
        // Each point is 8 bytes: type, code, x, y and two zero bytes.
        b.insert(b.end(), {p.type, p.code});
        put16(b, p.x);
        put16(b, p.y);
        put16(b, 0);
    }
    b.insert(b.end(), {f.faceImageType, f.imageDataType});
    put16(b, f.width);
    put16(b, f.height);
    b.insert(b.end(), {f.colorSpace, f.sourceType});
    put16(b, f.deviceType);
    put16(b, f.quality);
    b.insert(b.end(), f.imageData.begin(), f.imageData.end());
    return b;
}

Bytes facialRecord(const std::vector<FaceSpec>& faces, uint32_t format, uint32_t version)
{
    Bytes body;
    for (const FaceSpec& f : faces) {
        const Bytes block = faceImageBlock(f);
        body.insert(body.end(), block.begin(), block.end());
    }
    Bytes b;
    put32(b, format);
    put32(b, version);
    // The record length counts the 14-byte header (format, version, length, face count) plus every
    // face block, so one 1000-byte block gives 1014.
    put32(b, static_cast<uint32_t>(14 + body.size()));
    put16(b, static_cast<uint32_t>(faces.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes bioTemplate(const Bytes& block, const Bytes& header, uint32_t headerTag, uint32_t bdbTag)
{
    // Header and data block each get their own tag inside one 7F60 template.
    return tlv(0x7F60, cat({tlv(headerTag, header), tlv(bdbTag, block)}));
}

Bytes bioGroup(const std::vector<Bytes>& templates)
{
    // The template count goes first, as a one-byte INTEGER; the count is cast to a single byte.
    Bytes inner = tlv(0x02, {static_cast<uint8_t>(templates.size())});
    for (const Bytes& t : templates) inner.insert(inner.end(), t.begin(), t.end());
    return tlv(0x7F61, inner);
}

Bytes faceDataGroup(const std::vector<Bytes>& templates, uint32_t outerTag)
{
    return tlv(outerTag, bioGroup(templates));
}

Bytes highThroughputFaceGroup()
{
    // A main coding style with a block style bit set, plus a COC for component 0 without it. It
    // describes a 480×640 three-component header-only codestream, wrapped in JP2 and carried by a
    // single face through record, template and group.
    J2kCoding ht{5, 6, 15, 1};
    ht.blockStyle = 0x40;
    J2kHeaderLayout header = j2kPicture(480, 640, 3, ht);
    header.coc = J2kCoding{5, 6, 15, 1};
    FaceSpec face;
    face.imageDataType = 1;
    face.imageData = inJp2(j2kHeaderOnly(header), 480, 640, 3);
    return faceDataGroup({bioTemplate(facialRecord({face}))});
}

Bytes facePixels()
{
    constexpr int w = kFaceWidth, h = kFaceHeight;
    // The fixed seed 7 makes the grain repeat from run to run with the same standard library. The
    // grain is Gaussian with standard deviation 4.
    std::mt19937 noise(7);
    std::normal_distribution<double> grain(0, 4);
    Bytes px;
    px.reserve(std::size_t{w} * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A background gradient comes first, then shapes painted in turn, each overwriting the
            // last. They are an oval face centred at (240, 330) with radii 150 and 200, hair over
            // the top of a slightly larger oval, two eyes on row 300, and a mouth at (240, 440).
            double r = 180 + 40.0 * x / w, g = 190 + 30.0 * y / h, b = 210;
            const double fx = (x - 240) / 150.0, fy = (y - 330) / 200.0;
            if (fx * fx + fy * fy < 1) {
                r = 225 - 30 * fy;
                g = 180 - 25 * fy;
                b = 150 - 20 * fy;
            }
            if (fx * fx + fy * fy < 1.3 && fy < -0.55) r = 70, g = 50, b = 35;
            for (const int ex : {185, 295}) {
                const double dx = (x - ex) / 22.0, dy = (y - 300) / 12.0;
                if (dx * dx + dy * dy < 1) r = 60, g = 80, b = 110;
            }
            const double mx = (x - 240) / 50.0, my = (y - 440) / 10.0;
            if (mx * mx + my * my < 1) r = 170, g = 80, b = 80;
            // Noise is added to each channel separately and clamped to 0–255 before the cast to a
            // byte.
            for (double* c : {&r, &g, &b})
                px.push_back(static_cast<uint8_t>(std::clamp(*c + grain(noise), 0.0, 255.0)));
        }
    return px;
}

Bytes makeFaceJpeg(int quality)
{
    return encodeJpeg(kFaceWidth, kFaceHeight, 3, JCS_RGB, facePixels(), quality);
}

}  // namespace chipfix
