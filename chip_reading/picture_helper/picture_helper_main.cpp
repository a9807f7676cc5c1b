// sorvane-pictures: decodes one picture from a chip for libsorvane.so, in a
// process of its own under hard limits (see picture_sandbox.h).
#include <unistd.h>

#include "chip_reading/image/image_codecs.h"
#include "chip_reading/picture_helper/picture_sandbox.h"

namespace {

sorvane::TDecodedImage decodePicture(sorvane::TPictureKind kind, std::span<const uint8_t> data)
{
    return kind == sorvane::TPictureKind::jpeg ? sorvane::decodeJpeg(data) : sorvane::decodeJpeg2000(data);
}

}  // namespace

int main(int argc, char** argv)
{
    // No exit handlers and no buffered output to flush: the filter allows
    // exit_group and nothing that exit() might call besides.
    _exit(sorvane::runPictureHelper(decodePicture, argc, argv));
}
