// Times the statistics window (offscreen) over a database of a year of rows
// (a million scans by default): from a period change to the four charts
// filled, and the same followed by painting the charts. "Now" is fixed in
// mid-June 2024, inside the rows. Budget: 30 ms from period change to charts
// filled. Usage: bench_stats_window [rows] [folder]
#include <unistd.h>

#include <time.h>
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/stats/uDMStats.h"
#include "app/ui/uFrmStats.h"
#include "platform/clock.h"
#include "stats_fill.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr double kBudgetMs = 30.0;
constexpr int kRuns = 15;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The part of a run that counts: wall-clock and this thread's processor
// time (the latter hardly moved by other programs on a busy machine).
class Stopwatch {
public:
    void start()
    {
        wall_ = Clock::now();
        cpu_ = threadCpuMs();
    }
    void stop()
    {
        wallMs = msSince(wall_);
        cpuMs = threadCpuMs() - cpu_;
    }
    double wallMs = 0, cpuMs = 0;

private:
    Clock::time_point wall_;
    double cpu_ = 0;
};

struct Figures {
    double best = 0, median = 0, worst = 0, cpuMedian = 0;
};

Figures measure(const std::function<void(int run, Stopwatch&)>& step)
{
    std::vector<double> wall, cpu;
    for (int run = 0; run < kRuns; ++run) {
        Stopwatch w;
        step(run, w);
        wall.push_back(w.wallMs);
        cpu.push_back(w.cpuMs);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall.front(), wall[wall.size() / 2], wall.back(), cpu[cpu.size() / 2]};
}

void report(const char* what, const Figures& f, bool budgeted)
{
    std::printf("  %-42s best %6.1f  median %6.1f  worst %6.1f ms  (cpu median %6.1f ms)%s\n", what, f.best,
                f.median, f.worst, f.cpuMedian,
                !budgeted               ? ""
                : f.median <= kBudgetMs ? "  within 30 ms"
                                        : "  OVER 30 ms");
}

// Paints the four charts as the screen would.
void paintCharts(velmora::TFrmStats& w)
{
    for (int n = 0; n < 4; ++n) {
        QImage image(w.chart(n)->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        w.chart(n)->render(&p);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string folder;
    if (argc > 2) {
        folder = argv[2];
    } else {
        char tmpl[] = "/tmp/bench_stats_window.XXXXXX";
        if (!mkdtemp(tmpl)) return 1;
        folder = tmpl;
    }
    velmora::TDMStatsOptions opts;
    opts.dataFolder = folder;
    std::string file;
    {
        velmora::TDMStats store(opts);
        if (!store.isOpen()) {
            std::fprintf(stderr, "%s\n", store.lastError().c_str());
            return 1;
        }
        file = store.databaseFile();
    }
    bench::fillStatsRows(file, rows);

    plat::setFixedNow(plat::parseIsoDateTime("2024-06-15 12:00:00"));
    opts.onError = [](const std::string& message) { std::fprintf(stderr, "store: %s\n", message.c_str()); };
    auto tOpen = Clock::now();
    velmora::TDMStats store(opts);
    std::printf("store open: %.1f ms\n", msSince(tOpen));
    auto tWindow = Clock::now();
    velmora::TFrmStats window(store, nullptr, velmora::TFrmStats::TAsk{});
    std::printf("window made and filled (last 7 days): %.1f ms, %lld scans\n\n", msSince(tWindow),
                static_cast<long long>(store.total()));

    std::printf("period change -> charts filled (%d runs each):\n", kRuns);
    // Each preset range reached from the other one, so every change counts.
    const auto toRange = [&](int item) {
        return measure([&, item](int, Stopwatch& w) {
            window.cmbRange()->setCurrentIndex(item == 0 ? 1 : 0);
            w.start();
            window.cmbRange()->setCurrentIndex(item);
            w.stop();
        });
    };
    const Figures toMonth = toRange(1);
    const long long monthScans = store.total();
    const Figures toWeek = toRange(0);
    const long long weekScans = store.total();
    report("-> last 30 days", toMonth, true);
    std::printf("    (%lld scans)\n", monthScans);
    report("-> last 7 days", toWeek, true);
    std::printf("    (%lld scans)\n", weekScans);
    // The share of the store's five counting queries in it.
    const plat::DateValue now = plat::now();
    report("   of which the store's refresh (30 days)", measure([&](int, Stopwatch& w) {
               w.start();
               store.refreshStats(now - 30, now);
               w.stop();
           }),
           false);
    report("-> last 30 days, then the charts painted", measure([&](int, Stopwatch& w) {
               window.cmbRange()->setCurrentIndex(0);
               w.start();
               window.cmbRange()->setCurrentIndex(1);
               paintCharts(window);
               w.stop();
           }),
           false);

    // Custom periods of growing length: the end date moves each time.
    window.cmbRange()->setCurrentIndex(2);
    struct Span {
        const char* name;
        int days;
    } spans[] = {{"custom: one month (end date changed)", 30},
                 {"custom: one quarter (end date changed)", 91},
                 {"custom: one year (end date changed)", 365}};
    for (const Span& span : spans) {
        window.dateFrom()->setDate(QDate(2024, 1, 1));
        report(span.name, measure([&](int run, Stopwatch& w) {
                   w.start();
                   window.dateTo()->setDate(QDate(2024, 1, 1).addDays(span.days - (run % 2)));
                   w.stop();
               }),
               true);
        std::printf("    (%lld scans)\n", static_cast<long long>(store.total()));
    }

    if (argc <= 2) {
        std::remove(file.c_str());
        rmdir(folder.c_str());
    }
    return 0;
}
