// Reads through the exports only, with pcscd + vpcd and the test chip as the
// card (scripts/chip-rig): the reader list, one result per accepted read on
// the read thread, 8 for a read while one runs (also from inside the result
// callback), KOVA_Done refused inside a callback and, from the host, waiting
// for the read under way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lds_fixtures.h"
#include "sorvane_host.h"
#include "test_chip.h"
#include "vpcd_card.h"

namespace {

const std::string kReader = testchip::VpcdOptions{}.reader;
const std::string kMrzKey = "L898902C<369080619406236";
// The passport's MRZ, as its DG1 holds it and the scanner reads it.
const std::string kMrz =
    "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C<3UTO6908061F9406236ZE184226B<<<<<10";

const SorvaneLib& k()
{
    return sorvane();
}

struct Host {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> results;
    std::thread::id thread;
    // Runs inside the result callback, before the result is recorded.
    std::function<void()> inResult;

    static void onResult(const char* text, int32_t length, void* user)
    {
        auto* h = static_cast<Host*>(user);
        if (h->inResult) h->inResult();
        std::lock_guard<std::mutex> lock(h->m);
        h->results.emplace_back(text, static_cast<std::size_t>(length));
        h->thread = std::this_thread::get_id();
        h->cv.notify_all();
    }
    void waitResults(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return results.size() >= n; });
    }
};

class ExportsRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(k().ok()) << k().error;
        const std::string problem = testchip::chipRigProblem(kReader);
        ASSERT_TRUE(problem.empty()) << problem;
        std::string error;
        ASSERT_TRUE(card.insert(error)) << error;
        k().Done();
        ASSERT_EQ(0, k().init());
        ASSERT_EQ(0, k().SetNFCResultCallBack(&Host::onResult, &host));
    }
    void TearDown() override { k().Done(); }

    int32_t read(const std::string& mrz, const std::string& reader = kReader)
    {
        return k().ReadNFC(mrz.data(), static_cast<int32_t>(mrz.size()), reader.data(),
                           static_cast<int32_t>(reader.size()));
    }

    std::map<uint16_t, testchip::Bytes> files{
        {0x011E, testchip::lds::efCom({0x61})},
        {0x0101, testchip::lds::dg1(kMrz)},
    };
    testchip::TestChip chip{testchip::passportProfile(files, kMrzKey)};
    testchip::VpcdCard card{chip};
    Host host;
};

}  // namespace

TEST_F(ExportsRead, ListsTheVirtualReader)
{
    const int32_t count = k().DeviceCount();
    ASSERT_GE(count, 1);
    bool found = false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t len = 0;
        ASSERT_EQ(0, k().DeviceName(i, nullptr, &len));
        std::string name(static_cast<std::size_t>(len), '\0');
        ASSERT_EQ(0, k().DeviceName(i, name.data(), &len));
        found = found || name == kReader;
    }
    EXPECT_TRUE(found);
    std::string upper = kReader;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(4, read("P<UTO", upper));                  // byte-exact names only
    EXPECT_EQ(4, read("P<UTO", kReader.substr(0, 10)));  // the whole name
}

TEST_F(ExportsRead, AnMrzThatDoesNotParseGivesTheEmptyDocumentAndTouchesNoChip)
{
    chip.clearExchanges();
    ASSERT_EQ(0, read("NOT AN MRZ AT ALL"));
    host.waitResults(1);
    EXPECT_EQ("{}", host.results[0]);
    EXPECT_NE(std::this_thread::get_id(), host.thread);
    EXPECT_TRUE(chip.exchanges().empty());
    // Done after the result: exactly one callback came.
    EXPECT_EQ(0, k().Done());
    EXPECT_EQ(1u, host.results.size());
}

TEST_F(ExportsRead, ASecondReadWhileOneRunsAnswersEight)
{
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, leave = false;
    int32_t readInside = -1, doneInside = -1, initInside = -1;
    host.inResult = [&] {
        readInside = read("P<UTO");
        doneInside = k().Done();
        initInside = k().init();
        std::unique_lock<std::mutex> lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return leave; });
    };
    ASSERT_EQ(0, read("NOT AN MRZ"));
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return entered; });
    }
    EXPECT_EQ(8, read("NOT AN MRZ"));
    EXPECT_EQ(4, read("NOT AN MRZ", "No Such Reader"));  // 4 before 8
    {
        std::lock_guard<std::mutex> lock(m);
        leave = true;
        cv.notify_all();
    }
    host.waitResults(1);
    EXPECT_EQ(8, readInside);
    EXPECT_EQ(8, doneInside);  // the read thread cannot wait for itself
    EXPECT_EQ(2, initInside);
    host.inResult = nullptr;
    EXPECT_EQ(0, k().Done());
    EXPECT_EQ(1u, host.results.size());
}

TEST_F(ExportsRead, DoneDuringAReadReturnsAfterItsResult)
{
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, leave = false;
    host.inResult = [&] {
        std::unique_lock<std::mutex> lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return leave; });
    };
    ASSERT_EQ(0, read("NOT AN MRZ"));
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return entered; });
    }
    std::atomic<int32_t> done{-1};
    std::thread closer([&] { done = k().Done(); });
    // Done is under way: other exports already see the library closed.
    while (k().ConfigNamesCount() != -1) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(-1, done.load());
    {
        std::lock_guard<std::mutex> lock(m);
        leave = true;
        cv.notify_all();
    }
    closer.join();
    EXPECT_EQ(0, done.load());
    EXPECT_EQ(1u, host.results.size());
    EXPECT_EQ(1, read("NOT AN MRZ"));
}

namespace {

std::atomic<int> gResults{0};

void countResult(const char*, int32_t, void*)
{
    ++gResults;
}

}  // namespace

TEST_F(ExportsRead, ManyHostThreadsWithDoneAndInitAmongThem)
{
    std::atomic<int> accepted{0};
    std::atomic<bool> go{false};
    gResults = 0;
    std::vector<std::thread> hosts;
    const std::string mrz = "NOT AN MRZ";
    for (int t = 0; t < 4; ++t) {
        hosts.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 30; ++i) {
                switch ((i + t) % 5) {
                    case 0:
                        if (read(mrz) == 0) ++accepted;
                        break;
                    case 1:
                        k().DeviceCount();
                        break;
                    case 2:
                        k().SETConfigBool(1, i % 2);
                        k().SetReadDG(i % 16, 1 + i % 2, i % 3);
                        k().PrivacyAllowNone();
                        break;
                    case 3:
                        k().SetNFCResultCallBack(countResult, nullptr);
                        break;
                    default:
                        // Only one host thread closes and reopens the library.
                        if (t == 0) {
                            k().Done();
                            k().init();
                        }
                        break;
                }
            }
        });
    }
    go = true;
    for (std::thread& h : hosts) h.join();
    EXPECT_EQ(0, k().SetNFCResultCallBack(countResult, nullptr));
    EXPECT_EQ(0, k().Done());
    // A read that Done dropped before the thread took it up gets no result;
    // no read ever gets two.
    EXPECT_LE(gResults.load(), accepted.load());
    EXPECT_EQ(1, k().DeviceName(0, nullptr, nullptr));
}

// A chip that stays on the reader and never answers: the host's KOVA_Done
// returns within seconds however long the chip stays silent, and the read
// under way ends with its one result, which says why.
TEST_F(ExportsRead, DoneReturnsWithinSecondsWhileTheChipIsMute)
{
    chip.addTamper({.kind = testchip::Tamper::Kind::Mute, .ins = 0xB0, .file = 0x0101});
    ASSERT_EQ(0, read(kMrz));
    const auto start = std::chrono::steady_clock::now();
    while (!card.muted() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(card.muted());
    std::promise<int32_t> done;
    std::future<int32_t> doneResult = done.get_future();
    std::thread closer([&] { done.set_value(k().Done()); });
    const auto status = doneResult.wait_for(std::chrono::seconds(10));
    // The chip goes at last: a Done that hangs would end now, and fail below.
    card.remove();
    closer.join();
    ASSERT_EQ(std::future_status::ready, status);
    EXPECT_EQ(0, doneResult.get());
    ASSERT_EQ(1u, host.results.size());
    EXPECT_NE(std::string::npos, host.results[0].find("the read was stopped before the chip answered"))
        << host.results[0];
}

// pcscd stops after the library listed its readers: a read asked of that
// stale list says the service is gone, not that the chip's application
// cannot be selected.
TEST_F(ExportsRead, AReadOfAReaderListedBeforeTheServiceStoppedNamesTheService)
{
    if (!testchip::rigServiceIsOurs()) GTEST_SKIP() << "pcscd was not started by scripts/chip-rig";
    ASSERT_GE(k().DeviceCount(), 1);
    std::string error;
    ASSERT_TRUE(testchip::stopRigService(error)) << error;
    const int32_t queued = read(kMrz);
    if (queued == 0) host.waitResults(1);
    card.remove();
    ASSERT_TRUE(testchip::startRigService(error)) << error;
    ASSERT_EQ(0, queued);
    EXPECT_NE(std::string::npos, host.results[0].find("the smart card service is not running"))
        << host.results[0];
    EXPECT_EQ(std::string::npos, host.results[0].find("Cannot select application")) << host.results[0];
}
