/*
 * Decodes JPEG and JPEG 2000 data into 8-bit RGB bitmaps, three bytes a pixel. JPEG goes through
 * libjpeg, whose fatal errors jump back to runJpegDecode through the error manager; a progress
 * monitor caps the scans and a memory cap bounds the work, and CMYK output is turned to RGB
 * afterwards. JPEG 2000 is first split into its codestream and JP2 header and checked against the
 * limits, and only then is the codestream handed to OpenJPEG through in-memory callbacks. The
 * decoded components are then mapped to RGB, using the colour space from the JP2 header.
 */
#include "picture_sandbox/picture_decoders.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include <openjpeg.h>

#include "picture_sandbox/jpeg2000_limits.h"
#include "picture_sandbox/jpeg_error_manager.h"

// After jpeglib.h (through the error manager): the message codes.
#include <jerror.h>

namespace sorvane {

namespace {

// ---------------------------------------------------------------------------
// JPEG

// Progressive files may hold any number of scans, each of which costs a pass
// over the whole picture; real files have a dozen at most.
constexpr int kMaxJpegScans = 256;
// The decoder's working memory (coefficient buffers of progressive files).
constexpr long kMaxJpegWorkMemory = 256L * 1024 * 1024;

// Called by libjpeg as its progress monitor. Over 256 scans it formats its own message and jumps
// to runJpegDecode's setjmp, as a fatal error would. Only a decompressor has a scan number, so
// compressors return at once.
void jpegLimitScans(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor) return;
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxJpegScans) {
        auto* err = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "JPEG has more than %d scans", kMaxJpegScans);
        std::longjmp(err->jump, 1);
    }
}

// Lives in the caller's frame, so that what runJpegDecode records survives a longjmp: its own
// frame keeps only the libjpeg structs.
struct JpegDecodeJob {
    std::span<const uint8_t> input;
    TDecodedImage* out = nullptr;
    bool cmyk = false;       // output is CMYK, converted to RGB afterwards
    bool adobeCmyk = false;  // Adobe writes CMYK inverted
    bool allocFailed = false;
    long warnings = 0;
};

// Decodes job.input into job.out->bitmap.pixels (CMYK left as 4 bytes a
// pixel). False on any fatal libjpeg error; the message is in out->error.
bool runJpegDecode(JpegDecodeJob& job)
{
    jpeg_decompress_struct cinfo;
    TJpegErrorManager err;
    jpeg_progress_mgr progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&progress, 0, sizeof progress);
    initJpegErrorManager(err);
    progress.progress_monitor = jpegLimitScans;
    cinfo.err = &err.pub;

    // Nonzero only after a jump from jpegErrorExit or jpegLimitScans, with the message already in
    // err.message.
    if (setjmp(err.jump)) {
        job.out->error = err.message;
        // libjpeg's own allocator failed: its code says so, not its text.
        job.out->outOfMemory = err.pub.msg_code == JERR_OUT_OF_MEMORY;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Set after jpeg_create_decompress, which clears the struct apart from its error manager and
    // client data.
    cinfo.progress = &progress;
    cinfo.mem->max_memory_to_use = kMaxJpegWorkMemory;
    jpeg_mem_src(&cinfo, job.input.data(), static_cast<unsigned long>(job.input.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        job.out->error = "no JPEG image";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Widened to 64 bits: 65535 x 65535 would wrap a 32-bit product.
    const uint64_t pixelCount = static_cast<uint64_t>(cinfo.image_width) * cinfo.image_height;
    if (pixelCount == 0 || pixelCount > kMaxImagePixels) {
        job.out->error = "JPEG picture size out of range";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // libjpeg turns YCCK into CMYK. Files with an Adobe marker store the CMYK values inverted.
    job.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    job.adobeCmyk = job.cmyk && cinfo.saw_Adobe_marker;
    cinfo.out_color_space = job.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);

    // Taken after jpeg_start_decompress, which computes the output size and components: 3 for RGB,
    // 4 for CMYK.
    const std::size_t rowBytes = static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components;
    TBitmap& bmp = job.out->bitmap;
    // bad_alloc is only noted inside the catch. The cleanup runs after it, so each failure path
    // ends by destroying cinfo.
    try {
        bmp.pixels.assign(rowBytes * cinfo.output_height, 0);
    } catch (const std::bad_alloc&) {
        job.allocFailed = true;
    }
    if (job.allocFailed) {
        job.out->error = kOutOfMemoryText;
        job.out->outOfMemory = true;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    bmp.width = cinfo.output_width;
    bmp.height = cinfo.output_height;
    // One row a call, placed at output_scanline, until every output row is filled.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = bmp.pixels.data() + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    // Read before cinfo is destroyed. Any warning makes decodeJpeg report the picture as damaged.
    job.warnings = err.pub.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Needs 4 bytes a pixel in bmp.pixels. Non-inverted values are flipped first so that 255 means no
// ink. For example C=51, K=0 flips to c=204, k=255, giving R = 204*255/255 = 204.
void cmykToRgb(TBitmap& bmp, bool inverted)
{
    const std::size_t count = static_cast<std::size_t>(bmp.width) * bmp.height;
    std::vector<uint8_t> rgb(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        int c = bmp.pixels[i * 4], m = bmp.pixels[i * 4 + 1], y = bmp.pixels[i * 4 + 2],
            k = bmp.pixels[i * 4 + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Inverted values: 255 means no ink.
        rgb[i * 3] = static_cast<uint8_t>(c * k / 255);
        rgb[i * 3 + 1] = static_cast<uint8_t>(m * k / 255);
        rgb[i * 3 + 2] = static_cast<uint8_t>(y * k / 255);
    }
    bmp.pixels = std::move(rgb);
}

// ---------------------------------------------------------------------------
// JPEG 2000

struct MemoryReader {
    std::span<const uint8_t> data;
    std::size_t pos = 0;
};

// Copies at most the bytes left. At the end it returns (OPJ_SIZE_T)-1, which OpenJPEG takes as the
// end of the stream.
OPJ_SIZE_T opjRead(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* r = static_cast<MemoryReader*>(user);
    const std::size_t left = r->data.size() - r->pos;
    if (left == 0) return static_cast<OPJ_SIZE_T>(-1);
    const std::size_t n = std::min<std::size_t>(count, left);
    std::memcpy(buffer, r->data.data() + r->pos, n);
    r->pos += n;
    return n;
}

// Moves within the data only, back or forward, clamped at its ends. It returns the distance
// actually moved, negative when moving back.
OPJ_OFF_T opjSkip(OPJ_OFF_T count, void* user)
{
    auto* r = static_cast<MemoryReader*>(user);
    if (count < 0) {
        const auto back = std::min<std::size_t>(static_cast<std::size_t>(-count), r->pos);
        r->pos -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), r->data.size() - r->pos);
    r->pos += n;
    return static_cast<OPJ_OFF_T>(n);
}

// Any offset from 0 to the data's size is accepted; the end itself is allowed.
OPJ_BOOL opjSeek(OPJ_OFF_T offset, void* user)
{
    auto* r = static_cast<MemoryReader*>(user);
    if (offset < 0 || static_cast<uint64_t>(offset) > r->data.size()) return OPJ_FALSE;
    r->pos = static_cast<std::size_t>(offset);
    return OPJ_TRUE;
}

void opjSilent(const char*, void*) {}

// Keeps only the first error message, without its trailing line breaks, so decodeJpeg2000 reports
// the first failure OpenJPEG gave.
void opjKeepError(const char* msg, void* user)
{
    auto* text = static_cast<std::string*>(user);
    if (text->empty() && msg) {
        *text = msg;
        while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
    }
}

// These owners free OpenJPEG's objects on every return from decodeJpeg2000. They are destroyed in
// reverse order of declaration: image, then stream, then codec.
struct OpjCodec {
    opj_codec_t* p = nullptr;
    ~OpjCodec()
    {
        if (p) opj_destroy_codec(p);
    }
};
struct OpjStream {
    opj_stream_t* p = nullptr;
    ~OpjStream()
    {
        if (p) opj_stream_destroy(p);
    }
};
struct OpjImage {
    opj_image_t* p = nullptr;
    ~OpjImage()
    {
        if (p) opj_image_destroy(p);
    }
};

// One component's samples as 8-bit values, read at image pixel (x, y)
// (absolute reference-grid coordinates), nearest sample for subsampled ones.
class ComponentReader {
public:
    // Precision is clamped to 1..31 so the shifts stay in range. Signed samples are offset by
    // 2^(prec-1) into 0..2^prec-1. For a 12-bit unsigned component, maxValue is 4095, and a sample
    // of 2048 reads as (2048*255+2047)/4095 = 128.
    explicit ComponentReader(const opj_image_comp_t& c) : comp(c)
    {
        const uint32_t prec = std::clamp<uint32_t>(c.prec, 1, 31);
        offset = c.sgnd ? (int64_t{1} << (prec - 1)) : 0;
        maxValue = (int64_t{1} << prec) - 1;
    }
    uint8_t at(uint32_t x, uint32_t y) const
    {
        // Dividing by the subsampling maps the image pixel onto the component's grid. Clamping to
        // the edges keeps the index inside data even where the grids do not line up.
        int64_t cx = static_cast<int64_t>(x / comp.dx) - comp.x0;
        int64_t cy = static_cast<int64_t>(y / comp.dy) - comp.y0;
        cx = std::clamp<int64_t>(cx, 0, static_cast<int64_t>(comp.w) - 1);
        cy = std::clamp<int64_t>(cy, 0, static_cast<int64_t>(comp.h) - 1);
        int64_t v = comp.data[cy * static_cast<int64_t>(comp.w) + cx] + offset;
        v = std::clamp<int64_t>(v, 0, maxValue);
        return static_cast<uint8_t>((v * 255 + maxValue / 2) / maxValue);
    }

private:
    const opj_image_comp_t& comp;
    int64_t offset = 0;
    int64_t maxValue = 255;
};

// Rounds to the nearest byte after clamping to 0..255.
uint8_t clampByte(double v)
{
    return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

bool opjImageToBitmap(const opj_image_t& img, TBitmap& bmp, std::string& error)
{
    // An empty canvas or a missing component array cannot be mapped.
    if (img.x1 <= img.x0 || img.y1 <= img.y0 || img.numcomps == 0 || !img.comps) {
        error = "JPEG 2000 image is empty";
        return false;
    }
    const uint32_t width = img.x1 - img.x0;
    const uint32_t height = img.y1 - img.y0;
    if (static_cast<uint64_t>(width) * height > kMaxImagePixels) {
        error = "JPEG 2000 picture size out of range";
        return false;
    }
    // One or two components become grey, using only the first. Three or more use the first three,
    // or four when the colour space is CMYK.
    const uint32_t used =
        img.numcomps >= 3 ? (img.color_space == OPJ_CLRSPC_CMYK && img.numcomps >= 4 ? 4 : 3) : 1;
    for (uint32_t i = 0; i < used; ++i) {
        const opj_image_comp_t& c = img.comps[i];
        if (!c.data || c.w == 0 || c.h == 0 || c.dx == 0 || c.dy == 0) {
            error = "JPEG 2000 component not decoded";
            return false;
        }
    }
    // Colour difference components, also when the file does not say so but
    // their subsampling gives them away.
    const bool ycc = used == 3 && (img.color_space == OPJ_CLRSPC_SYCC ||
                                   (img.color_space != OPJ_CLRSPC_SRGB && img.comps[0].dx == 1 &&
                                    img.comps[0].dy == 1 && (img.comps[1].dx > 1 || img.comps[1].dy > 1)));
    bmp.width = width;
    bmp.height = height;
    bmp.pixels.assign(static_cast<std::size_t>(width) * height * 3, 0);
    std::vector<ComponentReader> readers;
    for (uint32_t i = 0; i < used; ++i) readers.emplace_back(img.comps[i]);
    uint8_t* out = bmp.pixels.data();
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x, out += 3) {
            const uint32_t ax = img.x0 + x, ay = img.y0 + y;
            if (used == 1) {
                out[0] = out[1] = out[2] = readers[0].at(ax, ay);
            } else if (used == 4) {
                // CMYK from OpenJPEG is not inverted: ink is subtracted from 255, then scaled by
                // the inverse of K.
                const int k = 255 - readers[3].at(ax, ay);
                for (int i = 0; i < 3; ++i)
                    out[i] = static_cast<uint8_t>((255 - readers[i].at(ax, ay)) * k / 255);
            } else if (ycc) {
                // Full-range YCbCr to RGB with the BT.601 coefficients, chroma centred on 128.
                const double yy = readers[0].at(ax, ay);
                const double cb = readers[1].at(ax, ay) - 128.0;
                const double cr = readers[2].at(ax, ay) - 128.0;
                out[0] = clampByte(yy + 1.402 * cr);
                out[1] = clampByte(yy - 0.344136 * cb - 0.714136 * cr);
                out[2] = clampByte(yy + 1.772 * cb);
            } else {
                for (int i = 0; i < 3; ++i) out[i] = readers[i].at(ax, ay);
            }
        }
    }
    return true;
}

}  // namespace

TDecodedImage decodeJpeg(std::span<const uint8_t> data)
{
    TDecodedImage result;
    if (data.empty()) {
        result.error = "no JPEG data";
        return result;
    }
    // jpeg_mem_src takes the size as unsigned long.
    if (data.size() > std::numeric_limits<unsigned long>::max()) {
        result.error = "JPEG data too large";
        return result;
    }
    JpegDecodeJob job;
    job.input = data;
    job.out = &result;
    if (!runJpegDecode(job)) {
        // Drops any rows already decoded, so a failure returns no partial picture.
        result.bitmap = TBitmap{};
        result.result = TImageDecodeResult::failed;
        return result;
    }
    if (job.cmyk) cmykToRgb(result.bitmap, job.adobeCmyk);
    result.result = job.warnings > 0 ? TImageDecodeResult::damaged : TImageDecodeResult::ok;
    return result;
}

TDecodedImage decodeJpeg2000(std::span<const uint8_t> data)
{
    TDecodedImage result;
    // Under four bytes there is neither a codestream marker pair nor a JP2 box header.
    if (data.size() < 4) {
        result.error = "no JPEG 2000 data";
        return result;
    }
    // Only the codestream reaches the decoder: the JP2 boxes around it, a
    // palette among them, and any bytes after its box stay away from it.
    const TJpeg2000Stream stream = jpeg2000Stream(data);
    // Refused streams leave their message in result.error; no decoder is created for them.
    if (!jpeg2000StreamWithinLimits(stream, result.error)) return result;
    OpjCodec codec;
    // A bare-codestream decoder, since only the codestream is passed, never the JP2 boxes.
    codec.p = opj_create_decompress(OPJ_CODEC_J2K);
    if (!codec.p) {
        result.error = "JPEG 2000 decoder not available";
        return result;
    }
    std::string opjError;
    opj_set_info_handler(codec.p, opjSilent, nullptr);
    opj_set_warning_handler(codec.p, opjSilent, nullptr);
    // OpenJPEG's message is kept in opjError and preferred to the generic texts below.
    opj_set_error_handler(codec.p, opjKeepError, &opjError);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.p, &params)) {
        result.error = "JPEG 2000 decoder setup failed";
        return result;
    }

    MemoryReader reader{stream.codestream, 0};
    OpjStream input;
    // OPJ_TRUE makes it an input stream; reads and skips go through reader.
    input.p = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (!input.p) {
        result.error = kOutOfMemoryText;
        result.outOfMemory = true;
        return result;
    }
    opj_stream_set_user_data(input.p, &reader, nullptr);
    // Gives OpenJPEG the codestream's length, so that skips and seeks can be checked against it.
    opj_stream_set_user_data_length(input.p, stream.codestream.size());
    opj_stream_set_read_function(input.p, opjRead);
    opj_stream_set_skip_function(input.p, opjSkip);
    opj_stream_set_seek_function(input.p, opjSeek);

    OpjImage image;
    if (!opj_read_header(input.p, codec.p, &image.p) || !image.p) {
        result.error = opjError.empty() ? "no JPEG 2000 image" : opjError;
        return result;
    }
    // Both must succeed: a failure ending the decompression also counts as an image that does not
    // decode.
    if (!opj_decode(codec.p, input.p, image.p) || !opj_end_decompress(codec.p, input.p)) {
        result.error = opjError.empty() ? "JPEG 2000 image does not decode" : opjError;
        return result;
    }
    // The JP2 header's colour space, which the codestream does not carry.
    switch (stream.colourSpace) {
        case 12:
            image.p->color_space = OPJ_CLRSPC_CMYK;
            break;
        case 16:
            image.p->color_space = OPJ_CLRSPC_SRGB;
            break;
        case 17:
            image.p->color_space = OPJ_CLRSPC_GRAY;
            break;
        case 18:
            image.p->color_space = OPJ_CLRSPC_SYCC;
            break;
        // Other values, including 0 when no JP2 header gave one, keep the colour space OpenJPEG
        // set.
        default:
            break;
    }
    // The bitmap is cleared on failure, so that a half-filled one is never returned.
    if (!opjImageToBitmap(*image.p, result.bitmap, result.error)) {
        result.bitmap = TBitmap{};
        return result;
    }
    result.result = TImageDecodeResult::ok;
    return result;
}

}  // namespace sorvane
