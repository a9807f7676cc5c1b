/*
 * Reports a tracer by reading the TracerPid field of /proc/self/status; an unreadable file, an
 * absent field or a value that is not a number counts as none.
 */
#include "app/settings/debugger_check.h"

#include <charconv>
#include <fstream>
#include <string>

namespace velmora {

bool IsDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) != 0) continue;
        // "TracerPid:\t<pid>", 0 for none.
        const auto first = line.find_first_not_of(" \t", 10);
        if (first == std::string::npos) return false;
        int pid = 0;
        const auto [end, ec] = std::from_chars(line.data() + first, line.data() + line.size(), pid);
        // "TracerPid:\t0" gives false; "TracerPid:\t4711" gives true.
        return ec == std::errc() && pid != 0;
    }
    return false;
}

}  // namespace velmora
