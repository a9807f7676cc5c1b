// The program's photos on a busy machine: the GUI thread's longest block
// while a photo card is handled, from the card's data to its face shown in
// the main window (offscreen), with the whole program (its threads, the
// picture helpers it starts) pinned to one CPU that 4 or 8 busy loops share
// (a loaded kiosk PC). The cards: a passport whose chip answers with the
// library's baseline JPEG of a drawn 480 x 640 and 720 x 960 face (the
// result document parsed where the chip client receives it, then handed
// to the road), the same face in an 11 MB result document, and eID cards
// with a progressive photo of 140 x 200 and of 1448 x 1448 in 32 scans
// (their data event sent by the eID reader's stand-in from its thread).
// The block is the longest gap between the ticks of a 1 ms timer on the
// GUI thread (and the GUI thread's own processor time in that gap). Aims:
// at most 50 ms with 4 busy loops; with 8, every face shown in every run
// (each helper keeps its 1 s of processor time; the photo's wall-clock
// allowance, velmora::kPhotoWallClockMs, covers its wait for the shared
// processor). Then, unloaded, the helper's decode of a face (off the GUI
// thread) and the parse of an eID card document at its 1 MiB bound, on the
// eID library's thread (at most 100 ms). Exit status 1 when a figure is over
// its aim.
// Usage: bench_program_photo [runs per row]
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QImageWriter>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/clients/bounded_photo.h"
#include "app/clients/main_thread_post.h"
#include "app/clients/uBrelmEIDReader.h"
#include "app/clients/uSorvaneHandler.h"
#include "app/settings/uProgSettings.h"
#include "app/station/scan_station.h"
#include "app/ui/uBrelmCircularImage.h"
#include "app/ui/uMainVelmora.h"
#include "bench/mrz_library.h"
#include "mrz_client/uLintaraHandler.h"
#include "tests/app/clients/photo_helpers.h"
#include "tests/support/standin_controls.h"

using Clock = std::chrono::steady_clock;

namespace {

// A face as a document carries it: skin, hair, eyes and a mouth on a pale
// ground, with soft edges a JPEG has to spend bits on.
QImage drawnFace(int width, int height)
{
    QImage face(width, height, QImage::Format_RGB32);
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, height);
    ground.setColorAt(0, QColor(220, 226, 232));
    ground.setColorAt(1, QColor(170, 180, 196));
    p.fillRect(face.rect(), ground);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 30));
    p.drawEllipse(QRectF(width * 0.22, height * 0.12, width * 0.56, height * 0.5));
    QRadialGradient skin(width * 0.5, height * 0.45, width * 0.35);
    skin.setColorAt(0, QColor(236, 196, 170));
    skin.setColorAt(1, QColor(196, 150, 122));
    p.setBrush(skin);
    p.drawEllipse(QRectF(width * 0.27, height * 0.2, width * 0.46, height * 0.52));
    p.setBrush(QColor(40, 60, 90));
    p.drawEllipse(QRectF(width * 0.37, height * 0.4, width * 0.07, height * 0.035));
    p.drawEllipse(QRectF(width * 0.56, height * 0.4, width * 0.07, height * 0.035));
    p.setBrush(QColor(170, 80, 80));
    p.drawEllipse(QRectF(width * 0.42, height * 0.6, width * 0.16, height * 0.04));
    p.setBrush(QColor(90, 110, 150));
    p.drawRect(QRectF(0, height * 0.8, width, height * 0.2));
    p.end();
    return face;
}

QByteArray jpegOf(const QImage& face, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(face);
    return bytes;
}

// A chip result document that counts for a verdict, with the face and 300
// rows of details; `padding` bytes of a data group's hexadecimal text make
// it as large as a chip with many files gives.
std::string chipDocument(const QByteArray& face, std::size_t padding)
{
    std::string details;
    for (std::size_t i = 0; i < 300; ++i)
        details += std::string(i ? "," : "") + R"({"uid":"row)" + std::to_string(i) +
                   R"(","title":"A detail of the read","info":"what it says","stateint":3})";
    return R"({"rawinfo":{"EF":{"SOD":"3082","COM":"6016","DG2":")" + std::string(padding, 'A') +
           R"("}},"scan":{"accessmethod":"BAC"},"checksitems":[)"
           R"({"uid":"sod-dg-val-pa","performed":true,"ostateint":3},)"
           R"({"uid":"kova-integrity-data-check","performed":true,"ostateint":3},)"
           R"({"uid":"comsid-crosscheck","performed":true,"ostateint":3}],)"
           R"("generalproperties":[{"id":"age","value":"44"},{"id":"gender-code","value":"F"}],)"
           R"("detailsitems":[)" +
           details + R"(],"photos":[{"width":1,"height":1,"data":")" + face.toBase64().toStdString() +
           R"("}]})";
}

std::string eidCard(const QByteArray& photo)
{
    return R"({"id":[{"label":"surname","value":"Peeters"},{"label":"date_of_birth","value":"15 MAAR 1980"},)"
           R"({"label":"gender","value":"F"}],"photo":[{"label":"PHOTO_FILE","value":")" +
           photo.toBase64().toStdString() + R"("}]})";
}

// The chip client as the chip library's read thread drives it: the result
// document is parsed on a thread of its own, and only the result goes to
// the main thread.
class ThreadedChip : public velmora::IChipReadClient {
public:
    ~ThreadedChip() override
    {
        fPost.close();
        if (fReader.joinable()) fReader.join();
    }
    std::shared_ptr<const std::string> document;
    std::string findMatchingDevice(const std::vector<std::string>&) override { return "bench reader"; }
    velmora::TChipReadStart doReadSession(const std::string&, const std::string&) override
    {
        if (fReader.joinable()) fReader.join();
        const uint64_t id = ++fLastId;
        fReader = std::thread([this, id] {
            auto result = std::make_shared<std::unique_ptr<velmora::IChipReadResult>>(
                velmora::TSorvaneHandler::parseResult(*document));
            fPost.post([this, id, result] {
                if (fResults) fResults(id, std::move(*result));
            });
        });
        return {0, id};
    }
    void setOnResults(velmora::TChipReadResults handler) override { fResults = std::move(handler); }
    void setOnProgress(velmora::TChipReadProgress) override {}

private:
    velmora::TChipReadResults fResults;
    uint64_t fLastId = 0;
    std::thread fReader;
    velmora::TMainThreadPost fPost;
};

// Busy loops on this process's CPU, each ended with the bench at the latest
// (and after two minutes by itself).
class BusyLoops {
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                alarm(120);
                for (;;) __asm__ volatile("");
            }
            if (pid > 0) fPids.push_back(pid);
        }
    }
    ~BusyLoops()
    {
        for (const pid_t pid : fPids) kill(pid, SIGKILL);
        for (const pid_t pid : fPids) waitpid(pid, nullptr, 0);
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::vector<pid_t> fPids;
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Handled {
    double longestBlockMs = 0;
    double longestCpuMs = 0;  // the GUI thread's own processor time in one gap
    bool faceShown = false;
};

// Hands a card over from the event loop, runs the loop until its photo is
// done (shown or given up), and measures the longest gap between the ticks
// of a 1 ms timer meanwhile.
Handled handle(velmora::TFrmMainVelmora& window, const std::function<void()>& card, QSize face)
{
    velmora::TScanStation& station = window.station();
    station.road().gotoPage(velmora::TRoadState::Scanning);  // the previous card's verdict goes
    QApplication::processEvents();
    Handled h;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    auto last = Clock::now();
    double lastCpu = threadCpuMs();
    const auto until = last + std::chrono::seconds(10);
    bool handedOver = false;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        h.longestBlockMs =
            std::max(h.longestBlockMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        const double cpuNow = threadCpuMs();
        h.longestCpuMs = std::max(h.longestCpuMs, cpuNow - lastCpu);
        lastCpu = cpuNow;
        // The verdict shown, and its photo come or given up.
        const bool done = handedOver && window.activeState().id != "scanning" &&
                          !station.road().photoPending() && station.road().photoWorkers() == 0;
        if (done || now > until) loop.quit();
    });
    QTimer::singleShot(0, [&] {
        card();
        handedOver = true;
    });
    tick.start();
    loop.exec();
    tick.stop();
    h.faceShown = window.photo()->JpegImage().size() == face;
    return h;
}

struct Card {
    const char* name;
    QSize face;
    std::function<void()> handOver;
};

struct Figures {
    double min, median, p95, max;
};

Figures timed(int runs, const std::function<bool()>& run)
{
    std::vector<double> ms;
    for (int i = 0; i < runs + 3; ++i) {
        const auto start = Clock::now();
        if (!run()) return {-1, -1, -1, -1};
        if (i >= 3) ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back()};
}

// Prints the row; false when a run failed or the median is over the aim.
bool print(const char* what, const Figures& f, double aimMs)
{
    const bool pass = f.median >= 0 && f.median <= aimMs;
    std::printf("  %-52s min %6.2f  median %6.2f  p95 %6.2f  max %6.2f ms  (at most %.0f ms) %s\n", what,
                f.min, f.median, f.p95, f.max, aimMs, pass ? "PASS" : "FAIL");
    return pass;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The CPU this starts on, for this thread and every one made after it
    // (they inherit it, and so do the helpers they start and the loops).
    const int cpu = std::max(0, sched_getcpu());
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) {
        std::perror("sched_setaffinity");
        return 1;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("BRELM_FIXED_NOW")) ::setenv("BRELM_FIXED_NOW", "2024-06-01 12:00:00", 1);
    QApplication app(argc, argv);

    velmora::TProgSettings settings;
    settings.GetPhoto = true;
    settings.AutoHide = false;
    const std::unique_ptr<lintara::TLintaraHandler> mrz = bench::loadMrzLibrary();
    if (!mrz) return 1;
    ThreadedChip chip;
    velmora::TBrelmEIDReader eid;
    test_support::DremlinSim dremlin("libdremlin.so");
    if (!dremlin.error.empty() || !eid.connect()) {
        std::fprintf(stderr, "the eID reader's stand-in: %s\n", dremlin.error.c_str());
        return 1;
    }
    velmora::TScanStationServices scan;
    scan.eid = &eid;
    scan.road.mrz = mrz.get();
    scan.road.chip = &chip;
    scan.road.settings = &settings;
    velmora::TScanStation station(scan);
    velmora::TMainVelmoraServices services;
    services.trayAvailable = [] { return false; };  // the window stays on screen
    velmora::TFrmMainVelmora window(station, services);
    station.start(window);
    window.show();
    QApplication::processEvents();

    const QByteArray face480 = jpegOf(drawnFace(480, 640), false);
    const QByteArray face720 = jpegOf(drawnFace(720, 960), false);
    const QByteArray eidSmall = jpegOf(drawnFace(140, 200), true);
    const QByteArray eidLarge = photo_test::withScans(jpegOf(drawnFace(1448, 1448), true), 32);
    const std::string passport =
        "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<X123456785UTO8001014F3001019<<<<<<<<<<<<<<02";
    const auto chipCard = [&](const QByteArray& face, std::size_t padding) {
        auto document = std::make_shared<const std::string>(chipDocument(face, padding));
        return [&chip, &station, &passport, document] {
            chip.document = document;
            station.handleMrzText(passport);
        };
    };
    // The eID reader's library (the stand-in) sends the card's data event
    // from its own thread.
    const auto eidCardOf = [&](const QByteArray& photo) {
        return [&dremlin, card = eidCard(photo)] {
            dremlin.EIDSIM_FireEvent(velmora::kEidEventDataRead, 0, card.data(),
                                     static_cast<int32_t>(card.size()));
        };
    };
    const std::vector<Card> cards = {
        {"chip face 480 x 640", QSize(480, 640), chipCard(face480, 0)},
        {"chip face 720 x 960", QSize(720, 960), chipCard(face720, 0)},
        {"chip face 480 x 640 in an 11 MB document", QSize(480, 640), chipCard(face480, 11u << 20)},
        {"eID photo 140 x 200, progressive", QSize(140, 200), eidCardOf(eidSmall)},
        {"eID photo 1448 x 1448, 32 scans", QSize(1448, 1448), eidCardOf(eidLarge)},
    };

    std::printf(
        "bench_program_photo: on CPU %d, %d runs a row (faces: chip %lld and %lld bytes, eID %lld and "
        "%lld bytes)\n",
        cpu, runs, static_cast<long long>(face480.size()), static_cast<long long>(face720.size()),
        static_cast<long long>(eidSmall.size()), static_cast<long long>(eidLarge.size()));
    bool pass = true;
    for (const int loops : {4, 8}) {
        const BusyLoops busy(loops);
        std::printf(" with %d busy loops on the program's CPU: the GUI thread's longest block, face shown\n",
                    loops);
        for (const Card& card : cards) {
            double worst = 0, worstCpu = 0;
            int shown = 0;
            for (int i = 0; i < runs; ++i) {
                const Handled h = handle(window, card.handOver, card.face);
                worst = std::max(worst, h.longestBlockMs);
                worstCpu = std::max(worstCpu, h.longestCpuMs);
                shown += h.faceShown ? 1 : 0;
            }
            // The block's aim holds with 4 loops, the faces' with 8.
            const bool blockOk = loops != 4 || worst <= 50;
            const bool facesOk = loops != 8 || shown == runs;
            std::printf("  %-42s longest block %7.2f ms%s (its own work %6.2f ms)  shown %d of %d%s  %s\n",
                        card.name, worst, loops == 4 ? " (at most 50)" : "             ", worstCpu, shown,
                        runs, loops == 8 ? " (all)" : "      ", blockOk && facesOk ? "PASS" : "FAIL");
            pass = pass && blockOk && facesOk;
        }
    }

    std::printf(" unloaded, off the GUI thread and on it:\n");
    pass =
        print("chip face decoded by the helper (worker thread)",
              timed(runs * 4,
                    [&] { return !velmora::decodeBoundedJpeg(face480, velmora::kChipPhotoBounds).isNull(); }),
              50) &&
        pass;
    // A card document just under the bound: a real card's elements, padded
    // with one long value.
    std::string card = R"({"id":[{"label":"surname","value":"Peeters"},{"label":"notes","value":")";
    card += std::string(1000 * 1000, 'A');
    card += R"("}],"photo":[{"label":"PHOTO_FILE","value":")" + eidSmall.toBase64().toStdString() + R"("}]})";
    pass = print("eID card document of 1 MB parsed (library thread)",
                 timed(runs, [&] { return !velmora::ParseEIDCardData(card).empty(); }), 100) &&
           pass;
    station.stop();  // before the window, its view, goes
    return pass ? 0 : 1;
}
