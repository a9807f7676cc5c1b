// What the photo tests (and the photo benchmark) share: JPEG pictures to
// show, a helper of the tests' own in place of the picture helper, and what
// this process runs (its threads, a helper still running).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <cstddef>
#include <filesystem>
#include <string>

#include "picture_sandbox/picture_process.h"
#include "tests/support/test_files.h"

namespace photo_test {

// A plain picture as a JPEG; empty when it could not be written.
inline QByteArray jpeg(int width, int height, bool progressive, QImage::Format format = QImage::Format_RGB32)
{
    QImage picture(width, height, format);
    picture.fill(QColor(40, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(picture)) return {};
    return bytes;
}

// The progressive picture with its last scan repeated until it has `scans`
// of them: each repeat is a pass over the whole picture for the decoder.
inline QByteArray withScans(const QByteArray& progressive, int scans)
{
    const qsizetype last = progressive.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype end = progressive.lastIndexOf(QByteArray("\xFF\xD9", 2));
    const QByteArray scan = progressive.mid(last, end - last);
    int have = 0;
    for (qsizetype at = 0; (at = progressive.indexOf(QByteArray("\xFF\xDA", 2), at)) >= 0; at += 2) ++have;
    QByteArray out = progressive.left(end);
    for (int i = have; i < scans; ++i) out += scan;
    return out + QByteArray("\xFF\xD9", 2);
}

// The threads of this process.
inline std::size_t threadCount()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A helper runs: a child of one of this process's threads (read from /proc,
// so an ended one is left for its starter to reap).
inline bool helperRunning()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string children = test_support::readWholeFile((task.path() / "children").string());
        if (children.find_first_not_of(' ') != std::string::npos) return true;
    }
    return false;
}

// A helper of the tests' own (built beside sorvane-pictures) in its place;
// the real one again when this goes. late-picture-helper answers after a
// second and a half.
class HelperInPlace {
public:
    explicit HelperInPlace(const std::string& name)
    {
        const std::filesystem::path beside =
            std::filesystem::path(sorvane::pictureHelperPath()).parent_path();
        sorvane::setPictureHelperPath((beside / name).string());
    }
    ~HelperInPlace() { sorvane::setPictureHelperPath({}); }
    HelperInPlace(const HelperInPlace&) = delete;
    HelperInPlace& operator=(const HelperInPlace&) = delete;
};

}  // namespace photo_test
