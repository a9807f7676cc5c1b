// misbehaving-picture-helper: the picture helper's life (limits, filter,
// request, answer) around a decode that misbehaves on purpose, chosen by the
// picture's first byte; any other picture is decoded as the real helper
// does. Started under a name ending in "crashing-picture-helper" it crashes
// on every picture. The tests start it in place of sorvane-pictures.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <string_view>
#include <vector>

#include "chip_reading/image/image_codecs.h"
#include "chip_reading/picture_helper/picture_sandbox.h"

namespace {

bool gAlwaysCrash = false;

sorvane::TDecodedImage decode(sorvane::TPictureKind kind, std::span<const uint8_t> data)
{
    if (gAlwaysCrash) __builtin_trap();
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
        case 'T':  // never ends
            for (volatile unsigned long n = 0;;) n = n + 1;
        case 'S':  // makes a call the filter forbids
            syscall(SYS_openat, AT_FDCWD, "/etc/hostname", O_RDONLY);
            break;
        case 'G': {  // writes nonsense before its answer
            static const char kNoise[] = "not an answer";
            (void)!write(1, kNoise, sizeof kNoise);
            break;
        }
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
    _exit(sorvane::runPictureHelper(decode, argc, argv));
}
