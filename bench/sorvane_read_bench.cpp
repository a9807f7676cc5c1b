// A whole chip read through libsorvane.so's exports, as a host sees it: from
// KOVA_ReadNFC to the result callback, with the test chip as the card in
// pcscd + vpcd (BAC, EF.COM, DG1, DG2 with a JPEG face, EF.SOD). The time is split
// into card time (the read's APDU count times the median round trip of one
// plain APDU through the same stack, measured here) and our own (the rest:
// the library's work, secure messaging, parsing, the result document).
// Needs the rig: bash scripts/chip-rig start. Usage: bench_sorvane_read [reads]
#include <PCSC/winscard.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lds_fixtures.h"
#include "sorvane_host.h"
#include "test_chip.h"
#include "tests/chip_reading/support/image_fixtures.h"
#include "tests/chip_reading/support/test_pki.h"
#include "vpcd_card.h"

using Clock = std::chrono::steady_clock;
using testchip::Bytes;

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

struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    int results = 0;
    Clock::time_point at;
    std::size_t length = 0;

    static void onResult(const char*, int32_t length, void* user)
    {
        auto* w = static_cast<Waiter*>(user);
        std::lock_guard<std::mutex> lock(w->m);
        w->at = Clock::now();
        w->length = static_cast<std::size_t>(length);
        ++w->results;
        w->cv.notify_all();
    }
};

// The plain round trip of one APDU through pcsclite, pcscd and vpcd.
double apduRoundTripMs(const std::string& reader)
{
    SCARDCONTEXT ctx = 0;
    SCARDHANDLE handle = 0;
    DWORD protocol = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &ctx) != SCARD_S_SUCCESS) return -1;
    if (SCardConnect(ctx, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &handle, &protocol) !=
        SCARD_S_SUCCESS) {
        SCardReleaseContext(ctx);
        return -1;
    }
    const Bytes select{0x00, 0xA4, 0x00, 0x0C, 0x02, 0x3F, 0x00};
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        Bytes out(258);
        DWORD len = static_cast<DWORD>(out.size());
        const auto t = Clock::now();
        SCardTransmit(handle, SCARD_PCI_T1, select.data(), static_cast<DWORD>(select.size()), nullptr,
                      out.data(), &len);
        times.push_back(msSince(t));
    }
    SCardDisconnect(handle, SCARD_LEAVE_CARD);
    SCardReleaseContext(ctx);
    return median(times);
}

}  // namespace

int main(int argc, char** argv)
{
    const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string reader = testchip::VpcdOptions{}.reader;
    const std::string keyMrz = "L898902C<369080619406236";
    const std::string hostMrz =
        "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\nL898902C<3UTO6908061F9406236ZE184226B<<<<<10";
    const Bytes dg1 = testchip::lds::dg1(
        "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C<3UTO6908061F9406236ZE184226B<<<<<10");
    chipfix::FaceSpec face;
    face.width = 320;
    face.height = 400;
    face.imageData = chipfix::makeJpeg(face.width, face.height, 90);
    const Bytes dg2 = chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({face}))});
    auto key = testpki::makeEcKey();
    auto cert = testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Test,CN=Test DS"), key.get(), nullptr,
                                         nullptr);
    const Bytes lds = testpki::ldsSecurityObject(testpki::kSha256Oid,
                                                 {{1, testpki::sha256(dg1)}, {2, testpki::sha256(dg2)}});
    const std::map<uint16_t, Bytes> files{
        {0x011E, testchip::lds::efCom({0x61, 0x75})},
        {0x0101, dg1},
        {0x0102, dg2},
        {0x011D, testpki::efSodFile(testpki::signedData(lds, cert.get(), key.get()))},
    };

    const SorvaneLib& k = sorvane();
    if (!k.ok()) {
        std::fprintf(stderr, "bench_sorvane_read: %s\n", k.error.c_str());
        return 1;
    }
    testchip::TestChip chip(testchip::passportProfile(files, keyMrz));
    testchip::VpcdCard card(chip);
    std::string error;
    if (!card.insert(error)) {
        std::fprintf(stderr, "bench_sorvane_read: %s\n", error.c_str());
        return 1;
    }
    k.init();
    Waiter waiter;
    k.SetNFCResultCallBack(&Waiter::onResult, &waiter);
    if (k.DeviceCount() < 1) {
        std::fprintf(stderr, "bench_sorvane_read: no reader\n");
        return 1;
    }

    std::vector<double> totals;
    std::size_t apdus = 0;
    std::size_t documentBytes = 0;
    for (int i = 0; i < reads; ++i) {
        // The read thread rests about 500 ms after each result; a host
        // scans documents seconds apart, so the pause is left out.
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(600));
        chip.reset();
        const std::size_t before = card.apduCount();
        int rc;
        Clock::time_point start;
        // The previous read counts as running until its callback returned.
        do {
            start = Clock::now();
            rc = k.ReadNFC(hostMrz.data(), static_cast<int32_t>(hostMrz.size()), reader.data(),
                           static_cast<int32_t>(reader.size()));
        } while (rc == 8);
        if (rc != 0) {
            std::fprintf(stderr, "bench_sorvane_read: KOVA_ReadNFC answered %d\n", rc);
            return 1;
        }
        std::unique_lock<std::mutex> lock(waiter.m);
        waiter.cv.wait(lock, [&] { return waiter.results > i; });
        totals.push_back(std::chrono::duration<double, std::milli>(waiter.at - start).count());
        apdus = card.apduCount() - before;
        documentBytes = waiter.length;
    }
    k.Done();
    const double roundTrip = apduRoundTripMs(reader);
    card.remove();

    const double total = median(totals);
    const double cardMs = roundTrip * static_cast<double>(apdus);
    std::printf("chip read through the exports (pcscd + vpcd + test chip), %d reads\n", reads);
    std::printf("  BAC + EF.COM + DG1 + DG2 (%zu bytes) + EF.SOD: %zu APDUs, result document %zu bytes\n",
                dg2.size(), apdus, documentBytes);
    std::printf("  KOVA_ReadNFC -> result callback: median %.1f ms, best %.1f ms\n", total,
                *std::min_element(totals.begin(), totals.end()));
    std::printf("  card time: %.1f ms (%zu x %.3f ms per APDU round trip)\n", cardMs, apdus, roundTrip);
    std::printf("  our own:   %.1f ms\n", total - cardMs);
    return 0;
}
