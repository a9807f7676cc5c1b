// Pictures of windows rendered offscreen: where a colour lies in them, and
// writing them as PNG to the folder named by BRELM_SCREENSHOT_DIR (set by
// scripts/screenshots) for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdlib>

namespace ui_pictures {

// The pixels of exactly one colour: how many, and the box around them.
struct ColourArea {
    int count = 0;
    QRect box;
};

inline ColourArea findColour(const QImage& picture, QColor colour)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb wanted = colour.rgba();
    ColourArea area;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != wanted) continue;
            ++area.count;
            area.box = area.box.united(QRect(x, y, 1, 1));
        }
    }
    return area;
}

// Writes the picture as <name>.png when a folder is asked for.
inline void savePicture(const QImage& picture, const QString& name)
{
    const char* dir = std::getenv("BRELM_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    const QString file = QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png"));
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
}

}  // namespace ui_pictures
