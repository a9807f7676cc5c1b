#include "chip_reading/image/image_codecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "picture_sandbox/jpeg_error_manager.h"

namespace sorvane {

namespace {

struct JpegEncodeJob {
    const TBitmap* bitmap = nullptr;
    int quality = kDefaultJpegQuality;
    unsigned char* buffer = nullptr;  // libjpeg's malloc'd output
    unsigned long size = 0;
};

bool runJpegEncode(JpegEncodeJob& job)
{
    jpeg_compress_struct cinfo;
    TJpegErrorManager err;
    std::memset(&cinfo, 0, sizeof cinfo);
    initJpegErrorManager(err);
    cinfo.err = &err.pub;

    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &job.buffer, &job.size);
    cinfo.image_width = job.bitmap->width;
    cinfo.image_height = job.bitmap->height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t rowBytes = static_cast<std::size_t>(job.bitmap->width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg does not write through the row pointer.
        JSAMPROW row = const_cast<JSAMPLE*>(job.bitmap->pixels.data() + rowBytes * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool hasJpeg2000Signature(std::span<const uint8_t> data)
{
    static constexpr uint8_t kJp2Box[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20};
    static constexpr uint8_t kCodestream[] = {0xFF, 0x4F, 0xFF, 0x51};
    const auto startsWith = [data](std::span<const uint8_t> prefix) {
        return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
    };
    return startsWith(kJp2Box) || startsWith(kCodestream);
}

std::vector<uint8_t> encodeJpeg(const TBitmap& bitmap, int quality)
{
    if (bitmap.empty() || bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width) * bitmap.height * 3)
        return {};
    JpegEncodeJob job;
    job.bitmap = &bitmap;
    job.quality = std::clamp(quality, 1, 100);
    const bool ok = runJpegEncode(job);
    std::vector<uint8_t> bytes;
    if (ok && job.buffer) bytes.assign(job.buffer, job.buffer + job.size);
    std::free(job.buffer);
    return bytes;
}

}  // namespace sorvane
