// sorvane-pictures: decodes one outside picture (a chip's face or image, an
// eID card's photo) for the chip library or the program, in a process of its
// own under hard limits (see picture_sandbox.h).
#include <unistd.h>

#include "picture_sandbox/picture_decoders.h"
#include "picture_sandbox/picture_sandbox.h"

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
