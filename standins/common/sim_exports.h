// Glue for a stand-in's exported functions: the control exports both
// stand-ins have, kept, as every export, in the export guard.
#pragma once

#include <cstdint>

#include "platform/export_guard.h"
#include "standins/common/sim_control.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

// Defines <prefix>_Reset, _IsInitialised, _WaitIdle, _FailFunction,
// _ClearFailures, _CallLog, _ClearCallLog, _SetStopTimeout and _RunCommand
// (declared in the library's *_sim.h) on `control`, an expression that
// gives the library's SimControl.
#define STANDIN_CONTROL_EXPORTS(prefix, control)                                                           \
    STANDIN_EXPORT int32_t prefix##_Reset(void)                                                            \
    {                                                                                                      \
        return plat::guardExport(#prefix "_Reset", standin::kInternal, [&] { return (control).reset(); }); \
    }                                                                                                      \
    STANDIN_EXPORT int32_t prefix##_IsInitialised(void)                                                    \
    {                                                                                                      \
        return plat::guardExport(#prefix "_IsInitialised", standin::kInternal,                             \
                                 [&] { return (control).isInitialised(); });                               \
    }                                                                                                      \
    STANDIN_EXPORT int32_t prefix##_WaitIdle(int32_t milliseconds)                                         \
    {                                                                                                      \
        return plat::guardExport(#prefix "_WaitIdle", standin::kInternal,                                  \
                                 [&] { return (control).waitIdle(milliseconds); });                        \
    }                                                                                                      \
    STANDIN_EXPORT int32_t prefix##_FailFunction(const char* name, int32_t code)                           \
    {                                                                                                      \
        if (!name) return standin::kBadArgument;                                                           \
        return plat::guardExport(#prefix "_FailFunction", standin::kInternal,                              \
                                 [&] { return (control).failFunction(name, code); });                      \
    }                                                                                                      \
    STANDIN_EXPORT int32_t prefix##_ClearFailures(void)                                                    \
    {                                                                                                      \
        return plat::guardExport(#prefix "_ClearFailures", standin::kInternal,                             \
                                 [&] { return (control).clearFailures(); });                               \
    }                                                                                                      \
    STANDIN_EXPORT int32_t prefix##_CallLog(char* buffer, int32_t* length)                                 \
    {                                                                                                      \
        return plat::guardExport(#prefix "_CallLog", standin::kInternal,                                   \
                                 [&] { return (control).callLog(buffer, length); });                       \
    }                                                                                                      \
    STANDIN_EXPORT int32_t prefix##_ClearCallLog(void)                                                     \
    {                                                                                                      \
        return plat::guardExport(#prefix "_ClearCallLog", standin::kInternal,                              \
                                 [&] { return (control).clearCallLog(); });                                \
    }                                                                                                      \
    STANDIN_EXPORT int32_t prefix##_SetStopTimeout(int32_t milliseconds)                                   \
    {                                                                                                      \
        return plat::guardExport(#prefix "_SetStopTimeout", standin::kInternal,                            \
                                 [&] { return (control).setStopTimeout(milliseconds); });                  \
    }                                                                                                      \
    STANDIN_EXPORT int32_t prefix##_RunCommand(const char* line)                                           \
    {                                                                                                      \
        if (!line) return standin::kBadArgument;                                                           \
        return plat::guardExport(#prefix "_RunCommand", standin::kInternal,                                \
                                 [&] { return (control).runCommand(line, nullptr); });                     \
    }
