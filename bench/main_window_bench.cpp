// Times the road from MRZ text delivered to the main window to the verdict
// painted: the MRZ library's parse, the evaluation, the state change and a
// synchronous repaint of the whole window, on the real window offscreen.
// Documents of an adult, a minor and an age between the borders take turns,
// so every run changes the state. Aim 5 ms, at most 30 ms.
// Usage: bench_main_window [runs]
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/uProgSettings.h"
#include "app/station/scan_station.h"
#include "app/ui/uMainVelmora.h"
#include "bench/mrz_library.h"
#include "mrz_client/uLintaraHandler.h"

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("BRELM_FIXED_NOW")) ::setenv("BRELM_FIXED_NOW", "2024-06-01 12:00:00", 1);
    QApplication app(argc, argv);

    velmora::TProgSettings settings;
    settings.BottomBorder = 18;
    settings.TopBorder = 21;
    settings.ShowGender = true;
    const std::unique_ptr<lintara::TLintaraHandler> mrz = bench::loadMrzLibrary();
    if (!mrz) return 1;
    velmora::TScanStationServices scan;
    scan.road.mrz = mrz.get();
    scan.road.settings = &settings;
    velmora::TScanStation station(scan);
    velmora::TMainVelmoraServices services;
    services.trayAvailable = [] { return false; };  // the window stays on screen
    velmora::TFrmMainVelmora window(station, services);
    station.start(window);
    QApplication::processEvents();

    const std::vector<std::pair<std::string, std::string>> documents = {
        {"P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<X123456785UTO8001014F3001019<<<<<<<<<<<<<<02", "ageok"},
        {"P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<X123456785UTO1003042M3001019<<<<<<<<<<<<<<02",
         "agefail"},
        {"P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<X123456785UTO0401010F3001019<<<<<<<<<<<<<<00",
         "agebetween"},
    };
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(runs));
    for (int i = 0; i < runs + 10; ++i) {
        const auto& [text, state] = documents[static_cast<size_t>(i) % documents.size()];
        const auto start = Clock::now();
        window.station().handleMrzText(text);
        window.repaint();
        const double t = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (window.activeState().id != state) {
            std::fprintf(stderr, "run %d: state %s, expected %s\n", i, window.activeState().id.c_str(),
                         state.c_str());
            return 1;
        }
        if (i >= 10) ms.push_back(t);  // the first runs warm caches
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&ms](double q) {
        return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))];
    };
    station.stop();  // before the window, its view, goes
    std::printf("bench_main_window: MRZ text -> verdict painted, %d runs\n", runs);
    std::printf("  min %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms (aim 5 ms, at most 30 ms)\n",
                ms.front(), at(0.5), at(0.95), ms.back());
    return 0;
}
