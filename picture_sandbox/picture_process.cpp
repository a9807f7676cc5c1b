#include "picture_sandbox/picture_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_folders.h"

namespace sorvane {

namespace {

using TClock = std::chrono::steady_clock;

constexpr const char* kCancelled = "cancelled";

std::atomic<uint64_t> gDecodeCount{0};
std::mutex gPathMutex;
std::string gPathOverride;

// Beside the file that holds this code, by its absolute path: a library
// opened by a relative path ("./libsorvane.so") still finds its own folder.
std::string defaultHelperPath()
{
    const std::string file = plat::modulePathOf(reinterpret_cast<const void*>(&defaultHelperPath));
    return (std::filesystem::path(file).parent_path() / kPictureHelperName).string();
}

// Found when the file is loaded: a relative path names the file only from
// the working folder of that moment.
const std::string gDefaultPath = defaultHelperPath();

// A descriptor this side keeps (a pipe's end, the helper's pidfd); closed
// when it goes.
struct Fd {
    int fd = -1;
    explicit Fd(int descriptor = -1) : fd(descriptor) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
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

// A helper that could not be started: a fault of the host's machine, not of
// the picture, which a host may want to say in words of its own.
TDecodedImage notStarted(std::string why)
{
    TDecodedImage out = stopped("picture decoder not started: " + why);
    out.notStarted = std::move(why);
    return out;
}

// The cancel descriptor is readable: the host dropped the picture.
bool cancelledAlready(int cancelFd)
{
    if (cancelFd < 0) return false;
    pollfd dropped{cancelFd, POLLIN, 0};
    return poll(&dropped, 1, 0) > 0;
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

// The helper's process as a pidfd: signalled and waited for through it, so
// a process id that the host reaped on its own (a SIGCHLD handler that
// reaps every child, or SIGCHLD ignored) and the system gave to another
// process is never signalled.
int openPidfd(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

void killHelper(int pidfd)
{
    syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
}

// Reaps the helper (it has ended or was killed); false when someone else
// reaped it first, so its status is not known.
bool reap(int pidfd, int& status)
{
    siginfo_t info{};
    for (;;) {
        if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED) == 0) break;
        if (errno != EINTR) return false;
    }
    status = info.si_code == CLD_EXITED ? W_EXITCODE(info.si_status, 0) : W_EXITCODE(0, info.si_status);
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
                      (result != TPictureAnswerResult::failed && result != TPictureAnswerResult::memory &&
                       result != TPictureAnswerResult::crashed)))
        return false;
    if (bytes.size() != sizeof head + head.errorSize + pixels * 3) return false;
    const auto* text = reinterpret_cast<const char*>(bytes.data() + sizeof head);
    out.error.assign(text, head.errorSize);
    if (result == TPictureAnswerResult::crashed) {
        out.result = TImageDecodeResult::stopped;
        out.error = "crashed (" + out.error + ")";
        return true;
    }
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

// A started helper: this side's ends of its two pipes, and its process.
struct TRunningHelper {
    Fd requestWrite;  // its standard input
    Fd answerRead;    // its standard output
    Fd pidfd;
};

// Starts the helper for one picture, its pipes set for the exchange. False
// when none runs (failure says why); none is left behind then.
bool startHelper(TRunningHelper& helper, TDecodedImage& failure)
{
    int request[2], answer[2];
    if (pipe2(request, O_CLOEXEC) != 0) {
        failure = notStarted("no pipe");
        return false;
    }
    Fd requestRead(request[0]);
    helper.requestWrite.fd = request[1];
    if (pipe2(answer, O_CLOEXEC) != 0) {
        failure = notStarted("no pipe");
        return false;
    }
    helper.answerRead.fd = answer[0];
    Fd answerWrite(answer[1]);

    pid_t pid = -1;
    if (const int rc = spawnHelper(pictureHelperPath(), requestRead.fd, answerWrite.fd, pid); rc != 0) {
        failure = notStarted(strerror(rc));
        return false;
    }
    // The helper waits for its request, so it is still there to be opened
    // unless it failed at its start and the host reaped it at once.
    helper.pidfd.fd = openPidfd(pid);
    if (helper.pidfd.fd < 0) {
        if (errno == ESRCH) {
            failure = stopped("ended without an answer");
            return false;
        }
        // No pidfd to be had (out of descriptors): the helper, still waiting
        // for its request and so not reaped by anyone, is ended by its id.
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        failure = notStarted("no pidfd");
        return false;
    }
    fcntl(helper.requestWrite.fd, F_SETFL, O_NONBLOCK);
    fcntl(helper.answerRead.fd, F_SETFL, O_NONBLOCK);
    return true;
}

// The request as the helper reads it: its header, then the picture's bytes.
std::vector<uint8_t> requestBytes(TPictureKind kind, std::span<const uint8_t> data)
{
    TPictureRequest head;
    head.kind = static_cast<uint8_t>(kind);
    head.size = static_cast<uint32_t>(data.size());
    std::vector<uint8_t> out(sizeof head);
    std::memcpy(out.data(), &head, sizeof head);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// How the exchange with a helper ended.
struct TExchange {
    std::vector<uint8_t> answer;  // what it wrote, up to the longest answer that may be well formed
    bool answerEnded = false;     // it closed its standard output
    bool helperEnded = false;     // its pidfd said so: it need not be killed
    bool timedOut = false;
    bool tooLong = false;  // it wrote more than the longest answer
    bool cancelled = false;
};

// Writes what the request pipe takes of the rest of the request; closes it
// once all is written, or when the helper no longer reads.
void writeSome(Fd& requestWrite, const std::vector<uint8_t>& request, std::size_t& written)
{
    const ssize_t w = write(requestWrite.fd, request.data() + written, request.size() - written);
    if (w > 0) written += static_cast<std::size_t>(w);
    if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == request.size()) requestWrite.reset();
}

// Reads what the answer pipe holds, keeping what fits under answerLimit
// (its header may say why it is too long).
void readSome(Fd& answerRead, uint64_t answerLimit, TExchange& ex)
{
    uint8_t buffer[64 * 1024];
    const ssize_t r = read(answerRead.fd, buffer, sizeof buffer);
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (r <= 0) {
        ex.answerEnded = true;
        answerRead.reset();
        return;
    }
    const std::size_t fits =
        std::min<std::size_t>(static_cast<std::size_t>(r), answerLimit - ex.answer.size());
    ex.answer.insert(ex.answer.end(), buffer, buffer + fits);
    if (fits < static_cast<std::size_t>(r)) ex.tooLong = true;
}

// Writes the request and reads the answer in one poll with the helper's
// pidfd and the cancel descriptor: until the answer has ended and the helper
// with it, the deadline, the host's cancel, or an answer too long.
TExchange exchange(TRunningHelper& helper, const std::vector<uint8_t>& request, uint64_t answerLimit,
                   TClock::time_point deadline, int cancelFd)
{
    TExchange ex;
    std::size_t written = 0;
    const SigpipeBlock noSigpipe;
    while (!(ex.answerEnded && ex.helperEnded) && !ex.tooLong) {
        const int left = millisecondsLeft(deadline);
        if (left == 0) {
            ex.timedOut = true;
            break;
        }
        pollfd fds[4];
        nfds_t count = 0;
        const auto watch = [&](int fd, short events) -> pollfd* {
            if (fd < 0) return nullptr;
            fds[count] = {fd, events, 0};
            return &fds[count++];
        };
        const pollfd* ended = ex.helperEnded ? nullptr : watch(helper.pidfd.fd, POLLIN);
        const pollfd* answerIn = watch(helper.answerRead.fd, POLLIN);
        const pollfd* requestOut = watch(helper.requestWrite.fd, POLLOUT);
        const pollfd* cancel = watch(cancelFd, POLLIN);
        const int n = poll(fds, count, left);
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        if (cancel && cancel->revents) {
            ex.cancelled = true;
            break;
        }
        if (ended && ended->revents) ex.helperEnded = true;
        if (requestOut && (requestOut->revents & (POLLOUT | POLLERR | POLLHUP)))
            writeSome(helper.requestWrite, request, written);
        if (answerIn && (answerIn->revents & (POLLIN | POLLERR | POLLHUP)))
            readSome(helper.answerRead, answerLimit, ex);
    }
    return ex;
}

// Kills the helper unless it has ended, and reaps it: its wait status, or
// none when someone else reaped it first.
std::optional<int> endHelper(const Fd& pidfd, bool ended)
{
    if (!ended) killHelper(pidfd.fd);
    int status = 0;
    if (!reap(pidfd.fd, status)) return std::nullopt;
    return status;
}

// The picture as the exchange and the helper's end say it went.
TDecodedImage outcome(const TExchange& ex, std::optional<int> status, uint64_t maxPixels)
{
    if (ex.cancelled) return stopped(kCancelled);
    if (ex.tooLong) {
        TDecodedImage result;
        if (readAnswer(ex.answer, maxPixels, false, result)) return result;
        return stopped("gave a malformed answer");
    }
    if (ex.timedOut) return stopped("ran past its time limit and was stopped");
    if (status && WIFSIGNALED(*status)) return stopped(signalText(WTERMSIG(*status)));
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == kPictureHelperTerminateStatus)
        return stopped("crashed (the decoder ended abnormally)");
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) != 0)
        return stopped("ended without an answer (status " + std::to_string(WEXITSTATUS(*status)) + ")");
    // Nothing, or (its status unknown: someone else reaped it) no whole
    // answer: it ended before it answered.
    if (ex.answer.empty()) return stopped("ended without an answer");
    TDecodedImage result;
    if (!readAnswer(ex.answer, maxPixels, true, result))
        return stopped(status ? "gave a malformed answer" : "ended without an answer");
    return result;
}

}  // namespace

std::string pictureHelperPath()
{
    {
        const std::lock_guard lock(gPathMutex);
        if (!gPathOverride.empty()) return gPathOverride;
    }
    return gDefaultPath;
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
    return decodeCancellableInPictureHelper(kind, data, deadline, maxPixels, -1);
}

TDecodedImage decodeCancellableInPictureHelper(TPictureKind kind, std::span<const uint8_t> data,
                                               TClock::time_point deadline, uint64_t maxPixels, int cancelFd)
{
    // Dropped before its helper started: none is started for it.
    if (cancelledAlready(cancelFd)) return stopped(kCancelled);
    ++gDecodeCount;
    if (data.size() > kMaxPictureBytes) {
        TDecodedImage out;
        out.error = "picture data too large";
        return out;
    }
    maxPixels = std::min(maxPixels, kMaxImagePixels);
    TRunningHelper helper;
    if (TDecodedImage failure; !startHelper(helper, failure)) return failure;
    // The largest answer that may be well formed.
    const uint64_t answerLimit = sizeof(TPictureAnswer) + kMaxPictureErrorBytes + maxPixels * 3;
    const TExchange ex = exchange(helper, requestBytes(kind, data), answerLimit, deadline, cancelFd);
    helper.requestWrite.reset();
    helper.answerRead.reset();
    return outcome(ex, endHelper(helper.pidfd, ex.helperEnded), maxPixels);
}

}  // namespace sorvane
