// The program's life, from its services in a fixed order before any window
// (the chip library's own start-up makes the one MRZ parsing state the
// program's MRZ client then shares) through one instance per user and the
// main window in the notification area, to everything taken down in
// reverse. main() runs it; tests run it in-process with hooks.
#pragma once

#include <functional>

class QApplication;

namespace velmora {

class TFrmMainVelmora;

struct TProgramHooks {
    // Called on the main thread once the window exists and the event loop runs.
    std::function<void(TFrmMainVelmora& window)> onReady;
};

// Phases 1 to 3; the exit code (1 when start-up failed, 0 for a second
// instance). Never throws.
int RunVelmora(QApplication& app, const TProgramHooks& hooks = {});

}  // namespace velmora
