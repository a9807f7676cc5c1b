// The one sink for console lines: they are written to standard output only
// when it is a terminal, or when BRELM_CONSOLE=1 asks for them.
#pragma once

#include <string_view>

namespace plat {

bool consoleEnabled();
void consoleLine(std::string_view line);

}  // namespace plat
