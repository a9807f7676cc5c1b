#include "chip_reading/image/picture_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorvane {

namespace {

using TClock = std::chrono::steady_clock;

std::atomic<uint64_t> gDecodeCount{0};
std::mutex gPathMutex;
std::string gPathOverride;

std::string defaultHelperPath()
{
    Dl_info info{};
    link_map* map = nullptr;
    std::filesystem::path file;
    if (dladdr1(reinterpret_cast<void*>(&defaultHelperPath), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) != 0 &&
        map && map->l_name && map->l_name[0] == '/')
        file = map->l_name;
    else
        // The main program's link map has no name: this code is linked into it.
        file = std::filesystem::read_symlink("/proc/self/exe");
    return (file.parent_path() / kPictureHelperName).string();
}

// The two pipes' ends this side keeps; closed when it goes.
struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset()
    {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

int millisecondsLeft(TClock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
}

// SIGPIPE stays blocked on this thread while it writes to the helper, so a
// helper that ended early gives EPIPE here, not the signal's default end to
// the host; a SIGPIPE left pending by that is taken before the mask goes.
class SigpipeBlock {
public:
    SigpipeBlock()
    {
        sigemptyset(&fPipe);
        sigaddset(&fPipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &fPipe, &fOld);
    }
    ~SigpipeBlock()
    {
        const timespec none{0, 0};
        sigset_t pending;
        while (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1 &&
               sigtimedwait(&fPipe, nullptr, &none) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &fOld, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t fPipe;
    sigset_t fOld;
};

TDecodedImage stopped(std::string reason)
{
    TDecodedImage out;
    out.result = TImageDecodeResult::stopped;
    out.error = std::move(reason);
    return out;
}

// Starts the helper with the request pipe's read end as its standard input
// and the answer pipe's write end as its standard output, nothing else open,
// no environment but the allocator's tuning, default signal handling.
int spawnHelper(const std::string& path, int requestFd, int answerFd, pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, requestFd, 0);
    posix_spawn_file_actions_adddup2(&actions, answerFd, 1);
    posix_spawn_file_actions_addclosefrom_np(&actions, 2);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attr, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attr, &signals);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const std::string starter = std::to_string(getpid());
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(starter.c_str()), nullptr};
    // No environment but the allocator's tuning: one heap grown in large
    // steps on transparent huge pages, so a decode's buffers cost a few
    // page faults instead of thousands. A fresh process pays for every page
    // it touches; without this the helper costs tens of milliseconds more
    // than the same decode in a process whose heap is already warm.
    char tunables[] =
        "GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=67108864:glibc.malloc.top_pad="
        "33554432";
    char* envp[] = {tunables, nullptr};
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// Waits for the helper's end until the deadline, then kills it; always
// reaped. True when it was killed here.
bool reap(pid_t pid, TClock::time_point deadline, int& status)
{
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return false;
        if (TClock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

std::string signalText(int signal)
{
    switch (signal) {
        case SIGXCPU:
        case SIGKILL:
            return "ran past its processor time limit of " + std::to_string(kPictureHelperCpuSeconds) + " s";
        case SIGSYS:
            return "was stopped by its system-call filter";
        default:
            return "crashed (signal " + std::to_string(signal) + ", " + strsignal(signal) + ")";
    }
}

// The answer's header, error text and pixels, all checked against each
// other; false for anything else. A header naming a picture over maxPixels
// (but inside the decoders' own limit) is enough to say overBudget, also
// when the rest was not read (complete false).
bool readAnswer(const std::vector<uint8_t>& bytes, uint64_t maxPixels, bool complete, TDecodedImage& out)
{
    TPictureAnswer head;
    if (bytes.size() < sizeof head) return false;
    std::memcpy(&head, bytes.data(), sizeof head);
    if (head.magic != kPictureAnswerMagic || head.errorSize > kMaxPictureErrorBytes) return false;
    const uint64_t pixels = uint64_t{head.width} * head.height;
    const auto result = static_cast<TPictureAnswerResult>(head.result);
    const bool withPixels = result == TPictureAnswerResult::ok || result == TPictureAnswerResult::damaged;
    if (withPixels && pixels > maxPixels && pixels <= kMaxImagePixels) {
        out.result = TImageDecodeResult::overBudget;
        out.error = "over the pixels the read may still decode";
        return true;
    }
    if (!complete) return false;
    if (withPixels ? (pixels == 0 || pixels > std::min(maxPixels, kMaxImagePixels))
                   : (pixels != 0 ||
                      (result != TPictureAnswerResult::failed && result != TPictureAnswerResult::memory)))
        return false;
    if (bytes.size() != sizeof head + head.errorSize + pixels * 3) return false;
    const auto* text = reinterpret_cast<const char*>(bytes.data() + sizeof head);
    out.error.assign(text, head.errorSize);
    if (result == TPictureAnswerResult::memory) {
        out.result = TImageDecodeResult::stopped;
        out.error = "needs more than the decoder's memory limit of " +
                    std::to_string(kPictureHelperMemoryBytes >> 20) + " MB";
        return true;
    }
    out.result = result == TPictureAnswerResult::ok        ? TImageDecodeResult::ok
                 : result == TPictureAnswerResult::damaged ? TImageDecodeResult::damaged
                                                           : TImageDecodeResult::failed;
    if (withPixels) {
        out.bitmap.width = head.width;
        out.bitmap.height = head.height;
        out.bitmap.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(sizeof head + head.errorSize),
                                 bytes.end());
    }
    return true;
}

}  // namespace

std::string pictureHelperPath()
{
    {
        const std::lock_guard lock(gPathMutex);
        if (!gPathOverride.empty()) return gPathOverride;
    }
    static const std::string path = defaultHelperPath();
    return path;
}

void setPictureHelperPath(std::string path)
{
    const std::lock_guard lock(gPathMutex);
    gPathOverride = std::move(path);
}

uint64_t imageDecodeCount()
{
    return gDecodeCount.load();
}

TDecodedImage decodeInPictureHelper(TPictureKind kind, std::span<const uint8_t> data,
                                    TClock::time_point deadline, uint64_t maxPixels)
{
    ++gDecodeCount;
    if (data.size() > kMaxPictureBytes) {
        TDecodedImage out;
        out.error = "picture data too large";
        return out;
    }
    maxPixels = std::min(maxPixels, kMaxImagePixels);
    int request[2], answer[2];
    if (pipe2(request, O_CLOEXEC) != 0) return stopped("picture decoder not started: no pipe");
    Fd requestRead{request[0]}, requestWrite{request[1]};
    if (pipe2(answer, O_CLOEXEC) != 0) return stopped("picture decoder not started: no pipe");
    Fd answerRead{answer[0]}, answerWrite{answer[1]};

    pid_t pid = -1;
    if (const int rc = spawnHelper(pictureHelperPath(), requestRead.fd, answerWrite.fd, pid); rc != 0)
        return stopped(std::string("picture decoder not started: ") + strerror(rc));
    requestRead.reset();
    answerWrite.reset();
    fcntl(requestWrite.fd, F_SETFL, O_NONBLOCK);
    fcntl(answerRead.fd, F_SETFL, O_NONBLOCK);

    TPictureRequest head;
    head.kind = static_cast<uint8_t>(kind);
    head.size = static_cast<uint32_t>(data.size());
    std::vector<uint8_t> out(sizeof head);
    std::memcpy(out.data(), &head, sizeof head);
    out.insert(out.end(), data.begin(), data.end());
    std::size_t written = 0;

    // The largest answer that may be well formed.
    const uint64_t answerLimit = sizeof(TPictureAnswer) + kMaxPictureErrorBytes + maxPixels * 3;
    std::vector<uint8_t> in;
    bool timedOut = false, tooLong = false;
    {
        const SigpipeBlock noSigpipe;
        for (;;) {
            const int left = millisecondsLeft(deadline);
            if (left == 0) {
                timedOut = true;
                break;
            }
            pollfd fds[2] = {{answerRead.fd, POLLIN, 0}, {requestWrite.fd, POLLOUT, 0}};
            const int n = poll(fds, requestWrite.fd >= 0 ? 2 : 1, left);
            if (n < 0 && errno != EINTR) break;
            if (n <= 0) continue;
            if (requestWrite.fd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
                const ssize_t w = write(requestWrite.fd, out.data() + written, out.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == out.size())
                    requestWrite.reset();
            }
            if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
                uint8_t buffer[64 * 1024];
                const ssize_t r = read(answerRead.fd, buffer, sizeof buffer);
                if (r == 0) break;
                if (r < 0) {
                    if (errno == EAGAIN || errno == EINTR) continue;
                    break;
                }
                // What fits is kept: its header may say why it is too long.
                const std::size_t fits =
                    std::min<std::size_t>(static_cast<std::size_t>(r), answerLimit - in.size());
                in.insert(in.end(), buffer, buffer + fits);
                if (fits < static_cast<std::size_t>(r)) {
                    tooLong = true;
                    break;
                }
            }
        }
    }
    requestWrite.reset();
    answerRead.reset();
    if (timedOut || tooLong) kill(pid, SIGKILL);
    int status = 0;
    const bool killed = reap(pid, deadline, status) || timedOut;
    if (killed && !tooLong) return stopped("ran past its time limit and was stopped");
    if (WIFSIGNALED(status) && !tooLong) return stopped(signalText(WTERMSIG(status)));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return stopped("ended without an answer (status " + std::to_string(WEXITSTATUS(status)) + ")");
    TDecodedImage result;
    if (!readAnswer(in, maxPixels, !tooLong, result)) return stopped("gave a malformed answer");
    return result;
}

}  // namespace sorvane
