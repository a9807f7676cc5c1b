// The floor under any chip read through the real PC/SC stack: the test chip
// as a card in pcscd + vpcd, read by the chip's own minimal terminal with raw
// pcsclite calls (BAC, then EF.COM, DG1, a 20 KB DG2 and EF.SOD in 223-byte
// chunks under 3DES secure messaging). Prints the APDU count and the wall
// time per session, and the plain round trip of one APDU. Needs the rig:
// bash scripts/chip-rig start. Usage: bench_chip_rig [sessions]
#include <PCSC/winscard.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "lds_fixtures.h"
#include "sm_terminal.h"
#include "vpcd_card.h"

using Clock = std::chrono::steady_clock;
using namespace testchip;

namespace {

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int sessions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string mrzKey = "L898902C<369080619406236";
    const std::map<uint16_t, Bytes> files{
        {0x011E, lds::efCom({0x61, 0x75})},
        {0x0101,
         lds::dg1(
             "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C<3UTO6908061F9406236ZE184226B<<<<<10")},
        {0x0102, lds::sizedFile(0x75, 20 * 1024)},
        {0x011D, lds::sizedFile(0x77, 1800)},
    };
    TestChip chip(passportProfile(files, mrzKey));
    VpcdCard card(chip);
    std::string error;
    if (!card.insert(error)) {
        std::fprintf(stderr, "bench_chip_rig: %s\n", error.c_str());
        return 1;
    }
    SCARDCONTEXT ctx = 0;
    SCARDHANDLE handle = 0;
    DWORD protocol = 0;
    LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &ctx);
    if (rv == SCARD_S_SUCCESS)
        rv = SCardConnect(ctx, card.options().reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &handle,
                          &protocol);
    if (rv != SCARD_S_SUCCESS) {
        std::fprintf(stderr, "bench_chip_rig: %s\n", pcsc_stringify_error(rv));
        return 1;
    }
    const Transmit tx = [&](ByteView apdu) {
        Bytes out(65538);
        DWORD len = static_cast<DWORD>(out.size());
        if (SCardTransmit(handle, SCARD_PCI_T1, apdu.data(), static_cast<DWORD>(apdu.size()), nullptr,
                          out.data(), &len) != SCARD_S_SUCCESS) {
            std::fprintf(stderr, "bench_chip_rig: transmit failed\n");
            std::exit(1);
        }
        out.resize(len);
        return out;
    };

    std::vector<double> times;
    std::size_t apdus = 0;
    for (int i = 0; i < sessions; ++i) {
        chip.reset();
        const std::size_t before = card.apduCount();
        const auto t = Clock::now();
        tx(fromHex("00A4040C07A0000002471001"));
        auto terminal = performBac(tx, mrzKey);
        if (!terminal) {
            std::fprintf(stderr, "bench_chip_rig: BAC failed\n");
            return 1;
        }
        for (const auto& [fid, content] : files) {
            if (readFile(tx, &*terminal, fid, content.size()).content != content) {
                std::fprintf(stderr, "bench_chip_rig: file %04X read wrong\n", fid);
                return 1;
            }
        }
        times.push_back(msSince(t));
        apdus = card.apduCount() - before;
    }
    std::vector<double> roundTrips;
    for (int i = 0; i < 200; ++i) {
        const auto t = Clock::now();
        tx(fromHex("00A4000C023F00"));
        roundTrips.push_back(msSince(t));
    }
    SCardDisconnect(handle, SCARD_LEAVE_CARD);
    SCardReleaseContext(ctx);
    card.remove();

    std::printf("chip rig (pcscd + vpcd + test chip), %d sessions\n", sessions);
    std::printf("  BAC + EF.COM + DG1 + DG2 20 KB + EF.SOD 1800 B: %zu APDUs, median %.1f ms, best %.1f ms\n",
                apdus, median(times), *std::min_element(times.begin(), times.end()));
    std::printf("  one plain APDU round trip: median %.3f ms\n", median(roundTrips));
    return 0;
}
