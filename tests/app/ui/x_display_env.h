// The virtual X display of a test program (see x_display_env.cpp).
#pragma once

#include <gtest/gtest.h>

namespace xdisplay {

// True when the program runs on its own Xvfb display.
bool haveDisplay();
// Starts trayer, a notification area host, on that display (once); false
// when there is no display or no trayer.
bool startTrayHost();
void stopTrayHost();

}  // namespace xdisplay
