#include "console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace plat {

bool consoleEnabled()
{
    const char* flag = std::getenv("BRELM_CONSOLE");
    if (flag && std::strcmp(flag, "1") == 0) return true;
    return ::isatty(STDOUT_FILENO) == 1;
}

void consoleLine(std::string_view line)
{
    if (!consoleEnabled()) return;
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace plat
