// misbehaving-picture-helper: the picture helper's life (limits, filter,
// request, answer) around a decode that misbehaves on purpose, chosen by the
// picture's first byte; any other picture is decoded as the real helper
// does. Started under a name ending in "crashing-picture-helper" it crashes
// on every picture, under one ending in "hanging-picture-helper" it waits
// without end on every picture. The tests start it in place of
// sorvane-pictures.
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "picture_sandbox/picture_decoders.h"
#include "picture_sandbox/picture_sandbox.h"

namespace {

bool gAlwaysCrash = false;
bool gAlwaysHang = false;

[[noreturn]] void waitWithoutEnd()
{
    static uint32_t word = 0;
    for (;;) syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
}

// A bitmap of 2 x 2 pixels whose pixel bytes are `bytes` long.
sorvane::TDecodedImage pixelsOfLength(std::size_t bytes)
{
    sorvane::TDecodedImage image;
    image.result = sorvane::TImageDecodeResult::ok;
    image.bitmap.width = 2;
    image.bitmap.height = 2;
    image.bitmap.pixels.assign(bytes, 0x80);
    return image;
}

sorvane::TDecodedImage decode(sorvane::TPictureKind kind, std::span<const uint8_t> data)
{
    if (gAlwaysCrash) __builtin_trap();
    if (gAlwaysHang) waitWithoutEnd();
    switch (data.empty() ? 0 : data[0]) {
        case 'C':  // crashes
            __builtin_trap();
        case 'M': {  // needs memory without end
            std::vector<std::unique_ptr<volatile char[]>> blocks;
            for (;;) {
                blocks.emplace_back(new volatile char[16 << 20]);
                blocks.back()[0] = 1;
            }
        }
        case 'A': {  // an allocation fails (malloc, as a C decoder's), then it fails with a text of its own
            std::vector<void*> blocks;
            while (void* block = std::malloc(16 << 20)) {
                static_cast<volatile char*>(block)[0] = 1;
                blocks.push_back(block);
            }
            for (void* block : blocks) std::free(block);
            sorvane::TDecodedImage image;
            image.error = "tile data could not be set up";
            return image;
        }
        case 'P': {  // fails with a text about memory, though no allocation failed
            sorvane::TDecodedImage image;
            image.error = "Not enough memory to read the PPM marker segment";
            return image;
        }
        case 'E':  // the decoder throws
            throw std::runtime_error("a decoder fault");
        case 'X':  // the runtime ends it, as an exception through a noexcept frame does
            std::terminate();
        case 'T':  // never ends, on the processor
            for (;;) __asm__ volatile("");
        case 'W':  // never ends, waiting without the processor
            waitWithoutEnd();
        case 'S':  // makes a call the filter forbids
            syscall(SYS_openat, AT_FDCWD, "/etc/hostname", O_RDONLY);
            break;
        case 'G': {  // writes nonsense before its answer
            static const char kNoise[] = "not an answer";
            (void)!write(1, kNoise, sizeof kNoise);
            break;
        }
        case 'H':  // an answer shorter than its header says
            return pixelsOfLength(2 * 2 * 3 - 1);
        case 'L':  // an answer longer than its header says
            return pixelsOfLength(2 * 2 * 3 + 5);
        default:
            return kind == sorvane::TPictureKind::jpeg ? sorvane::decodeJpeg(data)
                                                       : sorvane::decodeJpeg2000(data);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    gAlwaysCrash = argc > 0 && std::string_view(argv[0]).ends_with("crashing-picture-helper");
    gAlwaysHang = argc > 0 && std::string_view(argv[0]).ends_with("hanging-picture-helper");
    _exit(sorvane::runPictureHelper(decode, argc, argv));
}
