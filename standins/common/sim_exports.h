// Glue for a stand-in's exported functions: C wrappers that keep every
// exception inside the library, and the control exports both stand-ins have.
#pragma once

#include <cstdint>

#include "standins/common/sim_control.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin {

template <class F>
int32_t guarded(F&& f) noexcept
{
    try {
        return f();
    } catch (...) {
        return kInternal;
    }
}

}  // namespace standin

// Defines <prefix>_Reset, _IsInitialised, _WaitIdle, _FailFunction,
// _ClearFailures, _CallLog, _ClearCallLog, _SetStopTimeout and _RunCommand
// (declared in the library's *_sim.h) on `control`, an expression that
// gives the library's SimControl.
#define STANDIN_CONTROL_EXPORTS(prefix, control)                                         \
    STANDIN_EXPORT int32_t prefix##_Reset(void)                                          \
    {                                                                                    \
        return standin::guarded([&] { return (control).reset(); });                      \
    }                                                                                    \
    STANDIN_EXPORT int32_t prefix##_IsInitialised(void)                                  \
    {                                                                                    \
        return standin::guarded([&] { return (control).isInitialised(); });              \
    }                                                                                    \
    STANDIN_EXPORT int32_t prefix##_WaitIdle(int32_t milliseconds)                       \
    {                                                                                    \
        return standin::guarded([&] { return (control).waitIdle(milliseconds); });       \
    }                                                                                    \
    STANDIN_EXPORT int32_t prefix##_FailFunction(const char* name, int32_t code)         \
    {                                                                                    \
        if (!name) return standin::kBadArgument;                                         \
        return standin::guarded([&] { return (control).failFunction(name, code); });     \
    }                                                                                    \
    STANDIN_EXPORT int32_t prefix##_ClearFailures(void)                                  \
    {                                                                                    \
        return standin::guarded([&] { return (control).clearFailures(); });              \
    }                                                                                    \
    STANDIN_EXPORT int32_t prefix##_CallLog(char* buffer, int32_t* length)               \
    {                                                                                    \
        return standin::guarded([&] { return (control).callLog(buffer, length); });      \
    }                                                                                    \
    STANDIN_EXPORT int32_t prefix##_ClearCallLog(void)                                   \
    {                                                                                    \
        return standin::guarded([&] { return (control).clearCallLog(); });               \
    }                                                                                    \
    STANDIN_EXPORT int32_t prefix##_SetStopTimeout(int32_t milliseconds)                 \
    {                                                                                    \
        return standin::guarded([&] { return (control).setStopTimeout(milliseconds); }); \
    }                                                                                    \
    STANDIN_EXPORT int32_t prefix##_RunCommand(const char* line)                         \
    {                                                                                    \
        if (!line) return standin::kBadArgument;                                         \
        return standin::guarded([&] { return (control).runCommand(line, nullptr); });    \
    }
