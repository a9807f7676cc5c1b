// The program's life, from one instance per user (decided before anything is
// loaded or connected) through its services in a fixed order before any
// window (the chip library's own start-up makes the one MRZ parsing state the
// program's MRZ client then shares), the language of the settings (set
// once), the main window in the notification area and the scan station
// started on it, to everything taken down in reverse. It owns the application's quit policy (the window hides
// to the notification area; only "Sluiten" ends the program) and acts on what the settings dialog changed
// through the station. main() runs it; tests run it in-process with hooks.
#pragma once

#include <functional>

class QApplication;

namespace velmora {

class TFrmMainVelmora;

struct TProgramHooks {
    // Called on the main thread once the window exists and the event loop runs.
    std::function<void(TFrmMainVelmora& window)> onReady;
    // Called once the event loop ended and the scan station stopped, before
    // the window goes.
    std::function<void(TFrmMainVelmora& window)> onStopped;
};

// Phases 1 to 3; the exit code (1 when start-up failed, 0 for a second
// instance). Never throws.
int RunVelmora(QApplication& app, const TProgramHooks& hooks = {});

}  // namespace velmora
