// A passport read as the chip library does it, through real PC/SC: select
// the application, BAC, then EF.COM, DG1, a 20 KB DG2 and EF.SOD under 3DES
// secure messaging, from the test chip plugged into the virtual reader
// (pcscd + vpcd, started by scripts/chip-rig). Prints the APDU count and the
// wall time of each run; without the rig it says so and exits 0.
// Usage: bench_chip_access [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "channel_support.h"
#include "chip_reading/access/uBACKeySource.h"
#include "chip_reading/access/uBacProvider.h"
#include "chip_reading/reader/pcsc_connector.h"
#include "test_chip.h"
#include "vpcd_card.h"

using Clock = std::chrono::steady_clock;
using namespace sorvane;
namespace d = channel_test::appendix_d;

namespace {

constexpr uint16_t kFiles[] = {0x011E, 0x0101, 0x0102, 0x011D};

// The fewest APDUs the read plan allows: the application, two for BAC, and
// per file a SELECT, the first four bytes and chunks of at most 223 bytes.
std::size_t plannedApdus(const std::map<uint16_t, channel_test::Bytes>& files)
{
    std::size_t n = 3;
    for (uint16_t fid : kFiles) {
        const std::size_t rest = files.at(fid).size() - 4;
        n += 2 + (rest + kReadChunkSize - 1) / kReadChunkSize;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string reader = testchip::VpcdOptions{}.reader;
    if (const std::string problem = testchip::chipRigProblem(reader); !problem.empty()) {
        std::printf("bench_chip_access: no reader to measure: %s\n", problem.c_str());
        return 0;
    }
    const auto files = channel_test::passportFiles(20 * 1024, 1800);
    testchip::TestChip chip(testchip::passportProfile(files, d::kKeyMrz));
    testchip::VpcdCard card(chip);
    std::string error;
    if (!card.insert(error)) {
        std::printf("bench_chip_access: no reader to measure: %s\n", error.c_str());
        return 0;
    }
    TPCSCConnector connector;
    connector.Init();
    const auto& list = connector.ReaderList();
    const auto it = std::find(list.begin(), list.end(), reader);
    if (it == list.end()) {
        std::printf("bench_chip_access: no reader to measure: \"%s\" not listed\n", reader.c_str());
        return 0;
    }
    connector.UseReaderNum(static_cast<int32_t>(it - list.begin()));

    std::size_t bytes = 0;
    for (uint16_t fid : kFiles) bytes += files.at(fid).size();
    std::printf("bench_chip_access: BAC + EF.COM, DG1, DG2 (%zu bytes), EF.SOD = %zu bytes through \"%s\"\n",
                files.at(0x0102).size(), bytes, reader.c_str());
    std::printf("planned APDUs (chunks of %d bytes): %zu\n", kReadChunkSize, plannedApdus(files));

    double total = 0, best = 1e9;
    for (int run = 1; run <= runs; ++run) {
        if (!connector.Connect()) {
            std::printf("bench_chip_access: cannot connect to the card\n");
            return 1;
        }
        TScanSessionConfig config;
        channel_test::ChannelReader session(connector, config);
        const uint64_t before = connector.transmitCount();
        const auto start = Clock::now();
        TTagError err;
        session.Send(TISO7816APDU(0x00, 0xA4, 0x04, 0x0C, channel_test::hex("A0000002471001")), err);
        TAccessControlInfo info;
        if (err.isOK()) TBacProvider(session).performBAC(TBacKeySource(d::kKeyMrz), info, err);
        bool same = err.isOK();
        for (uint16_t fid : kFiles) {
            if (!same) break;
            same = session.selectFileAndRead(fid, err, "file", true) == files.at(fid) && err.isOK();
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const uint64_t apdus = connector.transmitCount() - before;
        connector.Disconnect();
        if (!same) {
            std::printf("run %d: read failed: %s\n", run, err.description().c_str());
            return 1;
        }
        std::printf("run %2d: %3llu APDUs, %8.2f ms\n", run, static_cast<unsigned long long>(apdus), ms);
        total += ms;
        best = std::min(best, ms);
    }
    std::printf("mean %.2f ms, best %.2f ms over %d runs\n", total / runs, best, runs);
    return 0;
}
