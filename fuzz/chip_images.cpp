// Arbitrary chip image data through the image decoders and the image data
// groups: nothing may crash, leak or read out of range, whatever the data
// announces; only the decoders' own exceptions may leave a data group.
#include <cstddef>
#include <cstdint>
#include <span>

#include "chip_reading/icao/ICAODG2File.h"
#include "chip_reading/icao/ICAODG7File.h"
#include "chip_reading/image/ImageInfo.h"
#include "chip_reading/image/image_codecs.h"
#include "fuzz/chip_data_guard.h"
#include "picture_sandbox/picture_decoders.h"

using namespace sorvane;

namespace {

void convert(const TImageInfo& image)
{
    const auto bmp = image.asBitmap();
    if (bmp && !bmp->empty() && bmp->pixels.size() != std::size_t{bmp->width} * bmp->height * 3)
        __builtin_trap();
    const auto jpeg = image.asJpeg();
    if (jpeg && jpeg->data.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);

    for (const TDecodedImage& img : {decodeJpeg(bytes), decodeJpeg2000(bytes)}) {
        if (img.result == TImageDecodeResult::failed) {
            if (!img.bitmap.pixels.empty()) __builtin_trap();
            continue;
        }
        if (img.bitmap.pixels.size() != std::size_t{img.bitmap.width} * img.bitmap.height * 3)
            __builtin_trap();
        if (std::uint64_t{img.bitmap.width} * img.bitmap.height > kMaxImagePixels) __builtin_trap();
        // Small pictures only: re-encoding is the slow part.
        if (img.bitmap.width * img.bitmap.height <= 256 * 256) encodeJpeg(img.bitmap);
    }

    const TTLVByteArray file(data, data + size);
    guarded([&] {
        const auto dg2 = TICAODG2File::Create(file);
        for (const TFaceImageInfo* face : dg2->faceImages()) convert(*face);
    });
    guarded([&] {
        const auto dg7 = TICAODG7File::Create(file);
        for (const auto& image : dg7->imageInfos) convert(*image);
    });
    return 0;
}
