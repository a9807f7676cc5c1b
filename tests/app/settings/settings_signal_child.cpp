// Holds the program settings over an event loop, as the program does, after
// setting Hidedelay and OutputUrl from its arguments; prints "ready" once the
// loop runs. Its window refuses to close, as the program's main window does.
// A SIGTERM or SIGINT must still end it through the normal exit path, which
// saves the settings.
#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "app/settings/uProgSettings.h"

// fontconfig keeps a cache past exit when a window has been shown; that is
// the library's, not ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

class StubbornWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    QApplication app(argc, argv);
    velmora::TSettingsLifetime settings;
    velmora::ProgSettings().Hidedelay = std::atoi(argv[1]);
    velmora::ProgSettings().outputUrl = argv[2];
    StubbornWindow window;
    window.show();
    if (!velmora::QuitOnTerminationSignals(app)) return 3;
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}
