// A whole passport session of the document reader against the test chip
// plugged in directly: PACE, EF.COM, EF.SOD, DG1, DG2, DG14, DG15, passive
// and active authentication (ECDSA) and the dissection; one row with a
// 20 KB DG2, one with an 82 KB DG2. Prints per row the APDU count, the wall
// time of a session and the share of it spent in our own code (the time
// the chip spends answering is measured apart).
// Usage: bench_chip_session [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "session_fixtures.h"

using Clock = std::chrono::steady_clock;
using namespace sorvane;

namespace {

// One row: `runs` sessions of a PACE passport whose DG2 has `dg2Size` bytes.
bool sessionRow(int runs, std::size_t dg2Size)
{
    sessionfix::ChipSpec spec;
    spec.kind = sessionfix::ChipKind::PacePassport;
    spec.aa = testchip::AaSigning::Ecdsa;  // DG14 names its digest
    spec.dg2Size = dg2Size;
    sessionfix::Session session(spec);
    // DG1, DG2, DG14 and DG15 (DG7 of the fixture left out).
    session.config.setInt(csReadICAODGs, (1 << 1) | (1 << 2) | (1 << 14) | (1 << 15));

    std::vector<double> totals, ours;
    std::size_t apdus = 0;
    for (int run = 0; run < runs; ++run) {
        double cardSeconds = 0;
        std::size_t count = 0;
        channel_test::FunctionTransport timed([&](std::span<const uint8_t> command) {
            const auto t0 = Clock::now();
            auto answer = session.chip.process(command);
            cardSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
            ++count;
            return answer;
        });
        session.chip.reset();
        session.chip.clearExchanges();
        auto reader = session.makeReader(timed);
        const auto start = Clock::now();
        TScanSessionResult* result = reader->doRead(session.hostMrz);
        const double total = std::chrono::duration<double>(Clock::now() - start).count();
        const TReadSessionResult& rs = reader->sessionResults();
        if (!result || rs.accessControlInfo.usedMethod != TAccessControlMethod::PACE ||
            rs.authenticationResults.passiveAuth.state != asPASSED ||
            rs.authenticationResults.activeAuth.state != asPASSED || rs.rawDGS.size() != 4) {
            std::fprintf(stderr, "session did not complete as expected:\n%s", rs.dumpErrors().c_str());
            return false;
        }
        totals.push_back(total);
        ours.push_back(total - cardSeconds);
        apdus = count;
    }
    std::sort(totals.begin(), totals.end());
    std::sort(ours.begin(), ours.end());
    const double medianTotal = totals[totals.size() / 2];
    const double medianOurs = ours[ours.size() / 2];
    std::printf("DG2 %zu bytes:\n", session.files.at(0x0102).size());
    std::printf("  APDUs per session: %zu\n", apdus);
    std::printf("  session time (median): %.2f ms (min %.2f, max %.2f)\n", medianTotal * 1e3,
                totals.front() * 1e3, totals.back() * 1e3);
    std::printf("  our code (median): %.2f ms = %.0f %% of the session; the chip: %.2f ms\n",
                medianOurs * 1e3, 100.0 * medianOurs / medianTotal, (medianTotal - medianOurs) * 1e3);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::printf("bench_chip_session: %d runs a row\n", runs);
    // A small face, and one past 64 KB (odd READ BINARY past 32 KB, its
    // length in the 83 form).
    for (const std::size_t dg2Size : {std::size_t{20 * 1024}, std::size_t{82 * 1024}})
        if (!sessionRow(runs, dg2Size)) return 1;
    return 0;
}
