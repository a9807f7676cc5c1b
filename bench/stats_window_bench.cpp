// Times the statistics window (offscreen) over a database of a year of rows
// (a million scans by default): from a period change to the four charts
// filled, and the same followed by painting the charts. "Now" is fixed in
// mid-June 2024, inside the rows. Budget: 50 ms from period change to charts
// filled. Usage: bench_stats_window [rows] [folder]
#include <unistd.h>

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

constexpr double kBudgetMs = 50.0;
constexpr int kRuns = 15;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Figures {
    double best = 0, median = 0, worst = 0;
};

Figures measure(const std::function<void(int run)>& step)
{
    std::vector<double> ms;
    for (int run = 0; run < kRuns; ++run) {
        auto t = Clock::now();
        step(run);
        ms.push_back(msSince(t));
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.back()};
}

void report(const char* what, const Figures& f, bool budgeted)
{
    std::printf("  %-44s best %7.2f  median %7.2f  worst %7.2f ms%s\n", what, f.best, f.median, f.worst,
                !budgeted               ? ""
                : f.median <= kBudgetMs ? "  (within 50 ms)"
                                        : "  (OVER the 50 ms budget)");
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
    std::printf("store open (with the sampled analysis): %.1f ms\n", msSince(tOpen));
    auto tWindow = Clock::now();
    velmora::TFrmStats window(store, nullptr, velmora::TFrmStats::TAsk{});
    std::printf("window made and filled (last 7 days): %.1f ms, %lld scans\n\n", msSince(tWindow),
                static_cast<long long>(store.total()));

    std::printf("period change -> charts filled (%d runs each):\n", kRuns);
    // Between the two preset ranges, each change counting again.
    report("7 days <-> 30 days",
           measure([&](int run) { window.cmbRange()->setCurrentIndex(run % 2 == 0 ? 1 : 0); }), true);
    const long long weekScans = (window.cmbRange()->setCurrentIndex(0), store.total());
    const long long monthScans = (window.cmbRange()->setCurrentIndex(1), store.total());
    std::printf("    (%lld and %lld scans)\n", weekScans, monthScans);
    report("7 days <-> 30 days, then painted", measure([&](int run) {
               window.cmbRange()->setCurrentIndex(run % 2 == 0 ? 0 : 1);
               paintCharts(window);
           }),
           true);

    // Custom periods of growing length: the end date moves each time.
    window.cmbRange()->setCurrentIndex(2);
    struct Span {
        const char* name;
        int days;
    } spans[] = {{"custom: one month (end date changed)", 30},
                 {"custom: one quarter (end date changed)", 91},
                 {"custom: one year (end date changed)", 365}};
    for (const Span& s : spans) {
        window.dateFrom()->setDate(QDate(2024, 1, 1));
        report(s.name, measure([&](int run) {
                   window.dateTo()->setDate(QDate(2024, 1, 1).addDays(s.days - (run % 2)));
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
