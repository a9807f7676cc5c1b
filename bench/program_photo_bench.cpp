// Times the program's photos: from a verdict to its photo painted in the
// main window (offscreen), the photo decoded by the picture helper
// (sorvane-pictures, beside this program), for the chip's face (the chip
// library's baseline JPEG of a drawn 480 x 640 face) and an eID card's
// photo (a progressive 140 x 200 JPEG); aim at most 50 ms for a real face.
// Then the main thread's parse of an eID card document at the size bound
// the program takes (aim at most 100 ms). Exit status 1 when a decode fails
// or a median is over its aim.
// Usage: bench_program_photo [runs]
#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/clients/bounded_photo.h"
#include "app/clients/uBrelmEIDReader.h"
#include "app/clients/uSorvaneResultData.h"
#include "app/settings/uProgSettings.h"
#include "app/station/scan_station.h"
#include "app/ui/uBrelmCircularImage.h"
#include "app/ui/uMainVelmora.h"

using Clock = std::chrono::steady_clock;

namespace {

// A face as a document carries it: skin, hair, eyes and a mouth on a pale
// ground, with soft edges a JPEG has to spend bits on.
QByteArray drawnFace(int width, int height, bool progressive)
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
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(face);
    return bytes;
}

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
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    velmora::TProgSettings settings;
    velmora::TScanStationServices scan;
    scan.road.settings = &settings;
    velmora::TScanStation station(scan);
    velmora::TMainVelmoraServices services;
    services.trayAvailable = [] { return false; };  // the window stays on screen
    velmora::TFrmMainVelmora window(station, services);
    window.show();
    QApplication::processEvents();

    const QByteArray chipFace = drawnFace(480, 640, false);
    const std::string chipDocument =
        R"({"photos":[{"width":480,"height":640,"data":")" + chipFace.toBase64().toStdString() + R"("}]})";
    const QByteArray eidPhoto = drawnFace(140, 200, true);

    std::printf("bench_program_photo: %d runs each (chip face %lld bytes, eID photo %lld bytes)\n", runs,
                static_cast<long long>(chipFace.size()), static_cast<long long>(eidPhoto.size()));
    // A verdict whose photo is the chip's face: the result document as the
    // chip client holds it, the face decoded by the helper, the photo set on
    // the window's photo control as a verdict sets it, the window painted.
    auto* photoControl = window.findChild<velmora::TBrelmCircularImage*>(QStringLiteral("imgPhoto"));
    if (!photoControl) {
        std::fprintf(stderr, "the window has no photo control\n");
        return 1;
    }
    photoControl->setVisible(true);
    const auto show = [&](const QImage& photo) {
        photoControl->SetJpegImage(photo);
        window.repaint();
        return !photo.isNull();
    };
    bool pass = print("verdict -> chip face painted (helper decode)",
                      timed(runs,
                            [&] {
                                const velmora::TSorvaneResult chip(chipDocument);
                                return show(chip.firstPhotoAsJPEG());
                            }),
                      50);
    pass = print("verdict -> eID photo painted (helper decode)",
                 timed(runs,
                       [&] { return show(velmora::decodeBoundedJpeg(eidPhoto, velmora::kEidPhotoBounds)); }),
                 50) &&
           pass;

    // A card document just under the bound: a real card's elements, padded
    // with one long value.
    std::string card = R"({"id":[{"label":"surname","value":"Peeters"},{"label":"notes","value":")";
    card += std::string(1000 * 1000, 'A');
    card += R"("}],"photo":[{"label":"PHOTO_FILE","value":")" + eidPhoto.toBase64().toStdString() + R"("}]})";
    pass =
        print("eID card document of 1 MB parsed (main thread)",
              timed(std::max(1, runs / 4), [&] { return !velmora::ParseEIDCardData(card).empty(); }), 100) &&
        pass;
    return pass ? 0 : 1;
}
