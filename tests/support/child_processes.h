// Whether a test left a child process behind (a picture helper not reaped):
// true when this process has no child at all, running or ended.
#pragma once

#include <sys/wait.h>

#include <cerrno>

namespace test_support {

inline bool noChildLeft()
{
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

}  // namespace test_support
