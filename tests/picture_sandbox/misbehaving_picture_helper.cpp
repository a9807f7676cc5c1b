// misbehaving-picture-helper: the picture helper's life (limits, filter,
// request, answer) around a decode that misbehaves on purpose, chosen by the
// picture's first byte (for 'S', the call by its second); any other picture
// is decoded as the real helper does. Started under a name ending in "crashing-picture-helper" it crashes
// on every picture, under one ending in "hanging-picture-helper" it waits
// without end on every picture. The tests start it in place of
// sorvane-pictures.
// Its assert fails whatever the build's NDEBUG: it aborts as a decoder's would.
#undef NDEBUG
#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cassert>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

// Calls the filter forbids, also those next to what abort() may make; any
// other selector opens a file. Each one, were it allowed, would leave the
// helper decoding, never signal another process.
void forbiddenCall(uint8_t which)
{
    const pid_t self = getpid();
    static const char kText[] = "text";
    iovec text{const_cast<char*>(kText), sizeof kText};
    switch (which) {
        case '1':  // SIGABRT to another thread id (it has none: ESRCH, were it allowed)
            syscall(SYS_tgkill, self, self + 1, SIGABRT);
            break;
        case '2':  // SIGABRT through another process's id (its own thread is not in it: ESRCH)
            syscall(SYS_tgkill, 1, self, SIGABRT);
            break;
        case '3':  // a signal other than SIGABRT to itself (0 tests only that it exists)
            syscall(SYS_tgkill, self, self, 0);
            break;
        case '4':  // kill, even for signal 0
            syscall(SYS_kill, self, 0);
            break;
        case '5': {  // blocking signals
            sigset_t all;
            sigfillset(&all);
            syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all, nullptr, _NSIG / 8);
            break;
        }
        case '6': {  // asking for a signal's handling
            struct sigaction old {};
            syscall(SYS_rt_sigaction, SIGABRT, nullptr, &old, _NSIG / 8);
            break;
        }
        case '7':  // writing to a descriptor other than the answer or the console
            syscall(SYS_write, 3, kText, sizeof kText);
            break;
        case '8':  // writev on the answer
            syscall(SYS_writev, 1, &text, 1);
            break;
        case '9':  // the terminal abort() once wrote to
            syscall(SYS_openat, AT_FDCWD, "/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK);
            break;
        default:
            syscall(SYS_openat, AT_FDCWD, "/etc/hostname", O_RDONLY);
            break;
    }
}

// Kept from the optimiser: what it sees freed twice or overrun it may
// leave out.
void* opaque(void* block)
{
    __asm__ volatile("" : "+r"(block) : : "memory");
    return block;
}

void freeTwice()
{
    void* block = opaque(std::malloc(32));
    void* again = opaque(block);
    std::free(block);
    std::free(again);
}

// Sixteen bytes past a block too large for the allocator's per-thread cache:
// over the next chunk's header, which free() checks.
void overrunBlock()
{
    auto* block = static_cast<char*>(opaque(std::malloc(4096)));
    std::memset(opaque(block), 0, 4096 + 16);
    std::free(opaque(block));
}

// More answer than any picture has, as fast as the host reads it.
[[noreturn]] void flood()
{
    static char noise[64 * 1024];
    std::memset(noise, 'F', sizeof noise);
    for (int i = 0; i < 1024; ++i)
        if (write(1, noise, sizeof noise) <= 0) break;
    waitWithoutEnd();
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
            forbiddenCall(data.size() > 1 ? data[1] : 0);
            break;
        case 'B':  // aborts
            std::abort();
        case 'Q':  // fails an assert
            assert(data.size() == 1);
            break;
        case 'D':  // frees a block twice, which the allocator notices
            freeTwice();
            break;
        case 'O':  // writes past a block, over the next one's header, which the allocator notices
            overrunBlock();
            break;
        case 'F':  // floods its answer (64 MB of nonsense), then waits without end
            flood();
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
