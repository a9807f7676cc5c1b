#include "picture_sandbox/picture_sandbox.h"

#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

// Every allocation of the helper (libjpeg's, OpenJPEG's, operator new's) goes
// through these: the helper is linked with --wrap for each, so a failed one,
// the address-space limit's ENOMEM among them, is noted here and the answer
// says "out of memory" because the allocator said so, never because a
// decoder's text mentions memory.
namespace {
volatile std::sig_atomic_t gAllocationFailed = 0;
void* noted(void* block, std::size_t size)
{
    if (!block && size != 0) gAllocationFailed = 1;
    return block;
}
}  // namespace

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
int __real_posix_memalign(void** block, std::size_t alignment, std::size_t size);
void* __real_aligned_alloc(std::size_t alignment, std::size_t size);
void* __real_memalign(std::size_t alignment, std::size_t size);

void* __wrap_malloc(std::size_t size)
{
    return noted(__real_malloc(size), size);
}
void* __wrap_calloc(std::size_t count, std::size_t size)
{
    return noted(__real_calloc(count, size), count * size);
}
void* __wrap_realloc(void* block, std::size_t size)
{
    return noted(__real_realloc(block, size), size);
}
int __wrap_posix_memalign(void** block, std::size_t alignment, std::size_t size)
{
    const int rc = __real_posix_memalign(block, alignment, size);
    if (rc == ENOMEM) gAllocationFailed = 1;
    return rc;
}
void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size)
{
    return noted(__real_aligned_alloc(alignment, size), size);
}
void* __wrap_memalign(std::size_t alignment, std::size_t size)
{
    return noted(__real_memalign(alignment, size), size);
}
}

namespace sorvane {

namespace {

constexpr int kRequestFd = 0;
constexpr int kAnswerFd = 1;

bool readAll(void* buffer, std::size_t size)
{
    auto* at = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t n = read(kRequestFd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(const void* buffer, std::size_t size)
{
    const auto* at = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t n = write(kAnswerFd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool limitResources()
{
    const rlimit memory{kPictureHelperMemoryBytes, kPictureHelperMemoryBytes};
    const rlimit cpu{kPictureHelperCpuSeconds, kPictureHelperCpuSeconds + 1};
    const rlimit none{0, 0};
    return setrlimit(RLIMIT_AS, &memory) == 0 && setrlimit(RLIMIT_CPU, &cpu) == 0 &&
           setrlimit(RLIMIT_FSIZE, &none) == 0 && setrlimit(RLIMIT_CORE, &none) == 0 &&
           setrlimit(RLIMIT_NOFILE, &none) == 0;
}

// Everything else ends the process (SIGSYS): reading the request, writing
// the answer, memory that is never executable, futex (the C++ runtime's
// once-only set-up, as when the first exception is thrown), the end, and
// glibc's abort() as abort(), a failed assert and the allocator's
// heap-damage checks make it: their message to fd 2 fails as it would on
// the closed descriptor (EBADF), SIGABRT is unblocked, and the process
// sends itself SIGABRT (getpid, gettid, tgkill to itself with SIGABRT
// only). A decoder that damages its heap then reads as a crash (signal 6),
// not as a call the filter stopped.
bool installFilter()
{
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!ctx) return false;
    // The argument checks written out (libseccomp's SCMP_An macros leave a
    // field to its default, which the compilers warn about).
    const scmp_arg_cmp request{0, SCMP_CMP_EQ, kRequestFd, 0};
    const scmp_arg_cmp answerFd{0, SCMP_CMP_EQ, kAnswerFd, 0};
    const scmp_arg_cmp console{0, SCMP_CMP_EQ, STDERR_FILENO, 0};
    const scmp_arg_cmp notExecutable{2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0};
    const scmp_arg_cmp unblock{0, SCMP_CMP_EQ, SIG_UNBLOCK, 0};
    // Single-threaded: its one thread's id is the process id.
    const auto self = static_cast<scmp_datum_t>(getpid());
    const scmp_arg_cmp toSelf[] = {
        {0, SCMP_CMP_EQ, self, 0}, {1, SCMP_CMP_EQ, self, 0}, {2, SCMP_CMP_EQ, SIGABRT, 0}};
    bool ok = seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(read), 1, request) == 0 &&
              seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, answerFd) == 0 &&
              seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EBADF), SCMP_SYS(write), 1, console) == 0 &&
              seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EBADF), SCMP_SYS(writev), 1, console) == 0 &&
              seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, notExecutable) == 0 &&
              seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1, notExecutable) == 0 &&
              seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(rt_sigprocmask), 1, unblock) == 0 &&
              seccomp_rule_add_array(ctx, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 3, toSelf) == 0;
    for (const int call :
         {SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise), SCMP_SYS(futex),
          SCMP_SYS(rt_sigreturn), SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(getpid), SCMP_SYS(gettid)})
        ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0) == 0;
    ok = ok && seccomp_load(ctx) == 0;
    seccomp_release(ctx);
    return ok;
}

void answer(TPictureAnswerResult result, const TDecodedImage& image)
{
    TPictureAnswer head;
    head.result = static_cast<uint8_t>(result);
    const bool pixels = result == TPictureAnswerResult::ok || result == TPictureAnswerResult::damaged;
    if (pixels) {
        head.width = image.bitmap.width;
        head.height = image.bitmap.height;
    }
    const std::size_t errorSize = std::min<std::size_t>(image.error.size(), kMaxPictureErrorBytes);
    head.errorSize = static_cast<uint32_t>(errorSize);
    if (!writeAll(&head, sizeof head) || !writeAll(image.error.data(), errorSize)) return;
    if (pixels) writeAll(image.bitmap.pixels.data(), image.bitmap.pixels.size());
}

TPictureAnswerResult resultOf(const TDecodedImage& image)
{
    switch (image.result) {
        case TImageDecodeResult::ok:
            return TPictureAnswerResult::ok;
        case TImageDecodeResult::damaged:
            return TPictureAnswerResult::damaged;
        default:
            return image.outOfMemory || gAllocationFailed ? TPictureAnswerResult::memory
                                                          : TPictureAnswerResult::failed;
    }
}

// What the C++ runtime would do on a fault of its own (a message on fd 2,
// then abort): end at once with a status of its own, which the host names
// as the runtime's end rather than a signal.
[[noreturn]] void endAbnormally()
{
    _exit(kPictureHelperTerminateStatus);
}

}  // namespace

int runPictureHelper(TPictureDecodeFunction decode, int argc, char** argv)
{
    // Only the request and the answer stay open; the helper dies with the
    // thread that started it.
    close_range(2, ~0U, 0);
    std::set_terminate(endAbnormally);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return 1;
    if (argc > 1 && getppid() != static_cast<pid_t>(std::atol(argv[1]))) return 1;
    if (!limitResources() || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !installFilter()) return 1;

    TPictureRequest request;
    if (!readAll(&request, sizeof request) || request.magic != kPictureRequestMagic ||
        request.size > kMaxPictureBytes ||
        (request.kind != static_cast<uint8_t>(TPictureKind::jpeg) &&
         request.kind != static_cast<uint8_t>(TPictureKind::jpeg2000)))
        return 1;
    TDecodedImage image;
    TPictureAnswerResult result = TPictureAnswerResult::failed;
    try {
        std::vector<uint8_t> data(request.size);
        if (!readAll(data.data(), data.size())) return 1;
        gAllocationFailed = 0;
        image = decode(static_cast<TPictureKind>(request.kind), data);
        result = resultOf(image);
    } catch (const std::bad_alloc&) {
        image = TDecodedImage{};
        image.error = kOutOfMemoryText;
        result = TPictureAnswerResult::memory;
    } catch (...) {
        // Silent: the helper has no console (the filter allows only its
        // answer); the answer tells the host the decoder crashed.
        image = TDecodedImage{};
        image.error = "an exception in the decoder";
        result = TPictureAnswerResult::crashed;
    }
    answer(result, image);
    return 0;
}

}  // namespace sorvane
