// Pictures decoded in the helper process: what it gives back, what a helper
// that crashes, throws, overruns its memory or its time (on the processor or
// waiting; its processor limit apart from the host's deadline), breaks its
// system-call filter or answers nonsense gives (a fault with its reason, and
// the next picture decodes), one that cannot be started, a host that reaps
// on its own, a helper whose starter dies, a picture its host cancels, where
// the helper is found, the budgets of a data group and a read, and that no
// helper process is left behind.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "chip_reading/icao/ICAODG2File.h"
#include "chip_reading/image/ImageInfo.h"
#include "picture_sandbox/picture_decoders.h"
#include "picture_sandbox/picture_process.h"
#include "tests/chip_reading/support/image_fixtures.h"
#include "tests/support/child_processes.h"

using namespace sorvane;
using chipfix::Bytes;

namespace {

using TClock = std::chrono::steady_clock;

// No child of this process is left, running or unreaped.
// While one lives, the misbehaving helper is started instead of the real one.
class MisbehavingHelper {
public:
    MisbehavingHelper()
    {
        setPictureHelperPath(
            (std::filesystem::path(pictureHelperPath()).parent_path() / "misbehaving-picture-helper")
                .string());
    }
    ~MisbehavingHelper() { setPictureHelperPath({}); }
    MisbehavingHelper(const MisbehavingHelper&) = delete;
    MisbehavingHelper& operator=(const MisbehavingHelper&) = delete;
};

TDecodedImage decodeSoon(TPictureKind kind, const Bytes& data)
{
    return decodeInPictureHelper(kind, data, TClock::now() + std::chrono::seconds(5), kMaxImagePixels);
}

std::vector<std::string> messages(const TTagLDSFile& file)
{
    std::vector<std::string> out;
    for (const TLDSError& e : file.Errors()) out.push_back(e.msg + " " + std::to_string(e.p1));
    return out;
}

}  // namespace

TEST(PictureHelper, DecodesAsTheCodecsDoInItsOwnProcess)
{
    const Bytes jpeg = chipfix::makeJpeg(20, 10);
    const Bytes jp2 = chipfix::makeJpeg2000(16, 8, chipfix::J2kKind::jp2Rgb8);
    for (const auto& [kind, data] :
         {std::pair{TPictureKind::jpeg, jpeg}, std::pair{TPictureKind::jpeg2000, jp2}}) {
        const TDecodedImage here = kind == TPictureKind::jpeg ? decodeJpeg(data) : decodeJpeg2000(data);
        const TDecodedImage there = decodeSoon(kind, data);
        ASSERT_EQ(there.result, TImageDecodeResult::ok) << there.error;
        EXPECT_EQ(there.bitmap.width, here.bitmap.width);
        EXPECT_EQ(there.bitmap.height, here.bitmap.height);
        EXPECT_EQ(there.bitmap.pixels, here.bitmap.pixels);
    }
    // A refusal comes back with the decoder's reason.
    const TDecodedImage refused = decodeSoon(TPictureKind::jpeg, chipfix::text("junk junk"));
    EXPECT_EQ(refused.result, TImageDecodeResult::failed);
    EXPECT_NE(refused.error.find("JPEG"), std::string::npos) << refused.error;
    EXPECT_TRUE(test_support::noChildLeft());
}

TEST(PictureHelper, AHelperThatFailsGivesItsReasonAndTheNextPictureDecodes)
{
    const MisbehavingHelper misbehaving;
    const Bytes good = chipfix::makeJpeg(20, 10);
    struct Case {
        char first;
        const char* reason;
        // Time enough for what the case must show: the deadline itself for
        // the helpers that run past it.
        int deadlineMs = 500;
    };
    const Case cases[] = {
        {'C', "crashed (signal 4"},
        {'E', "crashed (an exception in the decoder)"},
        {'X', "crashed (the decoder ended abnormally)"},
        {'M', "needs more than the decoder's memory limit of 256 MB"},
        {'A', "needs more than the decoder's memory limit of 256 MB"},
        {'S', "was stopped by its system-call filter"},
        // glibc's abort, as an assert and the allocator's checks of a
        // damaged heap make it: a crash of the decoder, not a filter stop.
        {'B', "crashed (signal 6, Aborted)"},
        {'Q', "crashed (signal 6, Aborted)"},
        {'D', "crashed (signal 6, Aborted)"},
        {'O', "crashed (signal 6, Aborted)"},
        {'G', "gave a malformed answer"},
        {'H', "gave a malformed answer"},
        {'L', "gave a malformed answer"},
        // Read up to the longest answer that may be well formed (tens of
        // megabytes, slow on a loaded machine), not until the deadline.
        {'F', "gave a malformed answer", 10000},
        {'T', "ran past its time limit and was stopped"},
        {'W', "ran past its time limit and was stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        Bytes data = good;
        data[0] = static_cast<uint8_t>(c.first);
        const auto start = TClock::now();
        const TDecodedImage img = decodeInPictureHelper(
            TPictureKind::jpeg, data, start + std::chrono::milliseconds(c.deadlineMs), kMaxImagePixels);
        // Killed at the wall-clock limit at the latest, also one that waits
        // without using the processor (its processor limit never comes).
        EXPECT_LT(TClock::now() - start, std::chrono::milliseconds(c.deadlineMs + 1000));
        EXPECT_EQ(img.result, TImageDecodeResult::stopped);
        EXPECT_NE(img.error.find(c.reason), std::string::npos) << img.error;
        EXPECT_FALSE(img.notStarted) << "it was started";
        EXPECT_TRUE(img.bitmap.empty());
        EXPECT_TRUE(test_support::noChildLeft());
        EXPECT_EQ(decodeSoon(TPictureKind::jpeg, good).result, TImageDecodeResult::ok);
    }
    // A helper that cannot be started says so as a value, with the system's
    // reason alone beside the whole text.
    setPictureHelperPath("/nonexistent/sorvane-pictures");
    const TDecodedImage none = decodeSoon(TPictureKind::jpeg, good);
    EXPECT_EQ(none.result, TImageDecodeResult::stopped);
    EXPECT_EQ(none.error, "picture decoder not started: No such file or directory");
    EXPECT_EQ(none.notStarted, "No such file or directory");
}

// The helper's processor time is a limit of its own, apart from the host's
// deadline: a decode that spins on the processor under a deadline far away
// ends at its processor second (SIGXCPU), said as such, not at the deadline.
TEST(PictureHelper, AHelperSpinningOnTheProcessorEndsAtItsProcessorLimit)
{
    const MisbehavingHelper misbehaving;
    Bytes spinning = chipfix::makeJpeg(20, 10);
    spinning[0] = 'T';
    const TDecodedImage img = decodeInPictureHelper(
        TPictureKind::jpeg, spinning, TClock::now() + std::chrono::seconds(20), kMaxImagePixels);
    EXPECT_EQ(img.result, TImageDecodeResult::stopped);
    EXPECT_EQ(img.error, "ran past its processor time limit of 1 s");
    EXPECT_TRUE(test_support::noChildLeft());
}

// What abort() may call is let through only as it calls it (SIGABRT to
// itself, the mask unblocked, its message's write to fd 2 failing); each
// call beside that, and any other, still ends the helper at the filter.
TEST(PictureHelper, CallsBesideWhatAbortMakesStayForbidden)
{
    const MisbehavingHelper misbehaving;
    for (const char which : std::string("0123456789")) {
        SCOPED_TRACE(which);
        Bytes data = chipfix::makeJpeg(20, 10);
        data[0] = 'S';
        data[1] = static_cast<uint8_t>(which);
        const TDecodedImage img = decodeSoon(TPictureKind::jpeg, data);
        EXPECT_EQ(img.result, TImageDecodeResult::stopped);
        EXPECT_EQ(img.error, "was stopped by its system-call filter");
        EXPECT_TRUE(test_support::noChildLeft());
    }
}

// A decoder's text that speaks of memory is its reason, not the memory
// limit: only a failed allocation makes that answer.
TEST(PictureHelper, OnlyAFailedAllocationIsReportedAsTheMemoryLimit)
{
    const MisbehavingHelper misbehaving;
    Bytes data = chipfix::makeJpeg(20, 10);
    data[0] = 'P';
    const TDecodedImage img = decodeSoon(TPictureKind::jpeg, data);
    EXPECT_EQ(img.result, TImageDecodeResult::failed);
    EXPECT_EQ(img.error, "Not enough memory to read the PPM marker segment");
    EXPECT_TRUE(test_support::noChildLeft());
}

namespace {

// A child of one of this process's threads exists (running or ended).
bool aChildExists()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        if (pid_t child = 0; children >> child) return true;
    }
    return false;
}

}  // namespace

// A host drops a picture through its cancel descriptor: a helper that waits
// without end under a deadline far away is killed and reaped at once (or,
// dropped before it starts, is never started), and the picture is stopped
// as cancelled, not at its deadline.
TEST(PictureHelper, ACancelledPictureEndsItsHelperAtOnce)
{
    const MisbehavingHelper misbehaving;
    Bytes waiting = chipfix::makeJpeg(20, 10);
    waiting[0] = 'W';
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "while the helper runs" : "before the helper starts");
        const int cancel = eventfd(0, EFD_CLOEXEC);
        ASSERT_GE(cancel, 0);
        const auto drop = [cancel] {
            const uint64_t one = 1;
            EXPECT_EQ(write(cancel, &one, sizeof one), static_cast<ssize_t>(sizeof one));
        };
        if (!started) drop();
        const uint64_t decodes = imageDecodeCount();
        std::atomic<bool> returned{false};
        std::thread host([&] {
            if (!started) return;
            while (!aChildExists() && !returned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            drop();
        });
        const TDecodedImage img = decodeCancellableInPictureHelper(
            TPictureKind::jpeg, waiting, TClock::now() + std::chrono::minutes(1), kMaxImagePixels, cancel);
        returned = true;
        host.join();
        close(cancel);
        EXPECT_EQ(img.result, TImageDecodeResult::stopped);
        EXPECT_EQ(img.error, "cancelled");
        EXPECT_FALSE(img.notStarted) << "a picture dropped before its start is no helper that cannot start";
        EXPECT_TRUE(test_support::noChildLeft());
        EXPECT_EQ(imageDecodeCount() - decodes, started ? 1u : 0u);
    }
}

namespace {

std::atomic<int> gReapedByHost{0};

void reapEveryChild(int)
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) ++gReapedByHost;
}

}  // namespace

// A host that ignores SIGCHLD (the system reaps its children) or reaps every
// child in its own handler: a crash is a helper that ended without an
// answer, and a good picture still decodes.
TEST(PictureHelper, AHostThatReapsOnItsOwnStillGetsTheRightReason)
{
    const MisbehavingHelper misbehaving;
    const Bytes good = chipfix::makeJpeg(20, 10);
    Bytes crashing = good;
    crashing[0] = 'C';
    struct sigaction reaping {};
    reaping.sa_handler = reapEveryChild;
    sigemptyset(&reaping.sa_mask);
    reaping.sa_flags = SA_RESTART;
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    sigemptyset(&ignoring.sa_mask);
    for (const struct sigaction& host : {ignoring, reaping}) {
        SCOPED_TRACE(host.sa_handler == SIG_IGN ? "SIGCHLD ignored" : "SIGCHLD reaped");
        struct sigaction old {};
        ASSERT_EQ(sigaction(SIGCHLD, &host, &old), 0);
        const TDecodedImage crashed = decodeSoon(TPictureKind::jpeg, crashing);
        const TDecodedImage decoded = decodeSoon(TPictureKind::jpeg, good);
        sigaction(SIGCHLD, &old, nullptr);
        EXPECT_EQ(crashed.result, TImageDecodeResult::stopped);
        EXPECT_EQ(crashed.error, "ended without an answer") << crashed.error;
        EXPECT_EQ(decoded.result, TImageDecodeResult::ok) << decoded.error;
        EXPECT_TRUE(test_support::noChildLeft());
    }
}

// Out of descriptors after the pipes: no pidfd for the helper. It is
// ended and reaped by its process id (nobody else can have reaped it: it
// waits for its request), not left behind.
TEST(PictureHelper, AHelperWithoutAPidfdIsEndedAndReaped)
{
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    // The lowest limit that leaves exactly four descriptors free: the two
    // pipes take them all.
    rlim_t limit = 0;
    for (int free = 0; free < 4; ++limit)
        if (fcntl(static_cast<int>(limit), F_GETFD) < 0) ++free;
    rlimit tight = old;
    tight.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const TDecodedImage img = decodeSoon(TPictureKind::jpeg, chipfix::makeJpeg(20, 10));
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(img.result, TImageDecodeResult::stopped);
    EXPECT_EQ(img.error, "picture decoder not started: no pidfd");
    EXPECT_EQ(img.notStarted, "no pidfd");
    EXPECT_TRUE(test_support::noChildLeft());
}

// A starter that dies while its helper decodes takes the helper with it
// (the helper is not left decoding for no one). This process adopts the
// orphan to see how it ended.
TEST(PictureHelper, AHelperDiesWithItsStarter)
{
    const MisbehavingHelper misbehaving;
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    Bytes waiting = chipfix::makeJpeg(20, 10);
    waiting[0] = 'W';
    const pid_t starter = fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
        decodeInPictureHelper(TPictureKind::jpeg, waiting, TClock::now() + std::chrono::seconds(30),
                              kMaxImagePixels);
        _exit(0);
    }
    // The helper is started and waiting; then its starter ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(starter, SIGKILL);
    ASSERT_EQ(waitpid(starter, nullptr, 0), starter);
    int status = 0;
    pid_t helper = 0;
    for (const auto end = TClock::now() + std::chrono::seconds(5); helper == 0 && TClock::now() < end;) {
        helper = waitpid(-1, &status, WNOHANG);
        if (helper == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (helper == 0) {
        // Still there: end it so the other tests find no child.
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream children(task.path() / "children");
            for (pid_t child = 0; children >> child;) kill(child, SIGKILL);
        }
        while (waitpid(-1, nullptr, 0) > 0) {
        }
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_GT(helper, 0) << "the helper outlived its starter";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(test_support::noChildLeft());
}

// A library opened by a relative path finds the helper beside itself, not
// beside the program.
TEST(PictureHelper, ALibraryOpenedByARelativePathFindsTheHelperBesideItself)
{
    const std::filesystem::path folder = BRELM_PICTURE_PATH_PROBE_DIR;
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    void* probe = dlopen("./libpicture_path_probe.so", RTLD_NOW | RTLD_LOCAL);
    std::filesystem::current_path(here);
    ASSERT_NE(probe, nullptr) << dlerror();
    using TProbe = const char* (*)();
    const auto helperPath = reinterpret_cast<TProbe>(dlsym(probe, "pictureHelperPathProbe"));
    ASSERT_NE(helperPath, nullptr);
    EXPECT_EQ(std::string(helperPath()), (std::filesystem::canonical(folder) / "sorvane-pictures").string());
    dlclose(probe);
}

// A face data group whose helper crashes on one face: that face gets an
// fault with the reason, the others decode.
TEST(PictureHelper, ACrashedDecodeIsReportedForItsPictureOnly)
{
    const MisbehavingHelper misbehaving;
    chipfix::FaceSpec face;
    face.imageData = chipfix::makeJpeg(20, 10);
    chipfix::FaceSpec crashing = face;
    crashing.imageData[0] = 'C';
    const auto dg2 = TICAODG2File::Create(
        chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({face, crashing, face}))}));
    const auto images = dg2->faceImages();
    ASSERT_EQ(images.size(), 3u);
    EXPECT_NE(images[0]->asJpeg(), nullptr);
    EXPECT_EQ(images[1]->asJpeg(), nullptr);
    EXPECT_NE(images[2]->asJpeg(), nullptr);
    const std::vector<std::string> faults = messages(*dg2);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].rfind("Face image %d does not decode: the picture decoder crashed (signal 4", 0), 0u)
        << faults[0];
    EXPECT_EQ(faults[0].substr(faults[0].size() - 2), " 1");
}

// Thousands of faces may be declared; a data group decodes a handful and
// keeps the others as bytes, each with a note.
TEST(PictureHelper, ADataGroupOverItsBudgetKeepsTheRestAsBytes)
{
    chipfix::FaceSpec face;
    face.imageData = chipfix::makeJpeg(20, 10);
    const std::vector<chipfix::FaceSpec> faces(kMaxPicturesPerGroup + 3, face);
    const uint64_t before = imageDecodeCount();
    const auto dg2 =
        TICAODG2File::Create(chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord(faces))}));
    EXPECT_EQ(imageDecodeCount() - before, static_cast<uint64_t>(kMaxPicturesPerGroup));
    const auto images = dg2->faceImages();
    ASSERT_EQ(images.size(), faces.size());
    std::vector<std::string> want;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const bool decoded = i < static_cast<std::size_t>(kMaxPicturesPerGroup);
        EXPECT_EQ(images[i]->asJpeg() != nullptr, decoded) << i;
        EXPECT_EQ(images[i]->imageBytes, face.imageData);
        if (!decoded)
            want.push_back(
                "Face image %d is not decoded: over the 4 pictures a data group may decode  - "
                "(TICAODG2File) " +
                std::to_string(i));
    }
    EXPECT_EQ(messages(*dg2), want);
    // Asked again later, they stay undecoded.
    EXPECT_EQ(images.back()->decodeState(), TImageDecodeState::notDecoded);
    EXPECT_EQ(imageDecodeCount() - before, static_cast<uint64_t>(kMaxPicturesPerGroup));
}

// A read decodes at most kMaxPixelsPerRead pixels over all its pictures.
TEST(PictureHelper, AReadDecodesABoundedNumberOfPixels)
{
    const Bytes large = chipfix::makeJpeg(1448, 1448, 50);
    std::vector<std::unique_ptr<TImageInfo>> images;
    for (int i = 0; i < 5; ++i) images.push_back(std::make_unique<TImageInfo>(0, "image/jpeg", 0, 0, large));
    const TImageDecodeDeadline read(std::nullopt);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(images[i]->decodeState(), TImageDecodeState::decoded) << i;
    EXPECT_EQ(images[4]->decodeState(), TImageDecodeState::notDecoded);
    EXPECT_EQ(images[4]->decodeResult(), TImageDecodeResult::overBudget);
    EXPECT_NE(images[4]->decodeReason().find("over the pixels the read may still decode"), std::string::npos)
        << images[4]->decodeReason();
    EXPECT_TRUE(test_support::noChildLeft());
}

// However many data groups a read decodes, all its pictures together take
// at most kPictureReadTimeMs: three groups of pictures that each run to
// their own limit stop after two groups' worth, and the third group's are
// kept as bytes with a note.
TEST(PictureHelper, AReadSpendsABoundedTimeOnAllItsPictures)
{
    const MisbehavingHelper misbehaving;
    chipfix::FaceSpec slow;
    slow.imageData = chipfix::makeJpeg(20, 10);
    slow.imageData[0] = 'W';
    const Bytes group =
        chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({slow, slow, slow, slow}))});
    const TImageDecodeDeadline read(std::nullopt);
    const auto start = TClock::now();
    const auto first = TICAODG2File::Create(group);
    const auto second = TICAODG2File::Create(group);
    const auto third = TICAODG2File::Create(group);
    const auto took = TClock::now() - start;
    // Without the read's budget the three groups take 9 s; the margin is for a
    // loaded machine starting and reaping twelve helpers.
    EXPECT_LT(took, std::chrono::milliseconds(kPictureReadTimeMs + 1500));
    const std::vector<std::string> faults = messages(*third);
    ASSERT_EQ(faults.size(), 4u);
    for (const std::string& fault : faults)
        EXPECT_NE(fault.find("is not decoded: past the 6000 ms a read may spend decoding pictures"),
                  std::string::npos)
            << fault;
    EXPECT_TRUE(test_support::noChildLeft());
}

// The read's time limit ends a decode that runs then, and nothing is
// decoded after it; no helper is left.
TEST(PictureHelper, AReadPastItsLimitDecodesNothingMore)
{
    const MisbehavingHelper misbehaving;
    Bytes endless = chipfix::makeJpeg(20, 10);
    endless[0] = 'T';
    const TImageInfo running(0, "image/jpeg", 0, 0, endless);
    const TImageInfo after(0, "image/jpeg", 0, 0, chipfix::makeJpeg(20, 10));
    {
        const TImageDecodeDeadline read(TClock::now() + std::chrono::milliseconds(300));
        EXPECT_EQ(running.decodeState(), TImageDecodeState::undecodable);
        EXPECT_NE(running.decodeReason().find("time limit"), std::string::npos) << running.decodeReason();
        EXPECT_TRUE(test_support::noChildLeft());
        const uint64_t before = imageDecodeCount();
        EXPECT_EQ(after.decodeState(), TImageDecodeState::notDecoded);
        EXPECT_EQ(imageDecodeCount(), before);
    }
    EXPECT_EQ(after.asJpeg(), nullptr);
}
