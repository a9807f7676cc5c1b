// The stand-ins' control exports (standins/quorvix/quorvix_sim.h and
// standins/dremlin/dremlin_sim.h) as the tests bind them from build/bin:
// one table each, for the stand-ins' own tests and the program's alike.
// The scanner's table takes its unit record as a parameter: the program's
// tests give the program's own record (same layout), as the program's
// header and the stand-in's may not meet in one file.
#pragma once

#include <cstdint>

#include "tests/support/test_files.h"

// clang-format off
#define BRELM_QVSIM_CONTROLS(X) \
    X(QVSIM_Reset, ()) \
    X(QVSIM_IsInitialised, ()) \
    X(QVSIM_AddUnit, (const DeviceInfo*)) \
    X(QVSIM_RemoveUnit, (int32_t)) \
    X(QVSIM_AddPreferredNFC, (int32_t, const char*, int32_t)) \
    X(QVSIM_SetSerial, (int32_t, const char*)) \
    X(QVSIM_SetVersion, (const char*, const char*)) \
    X(QVSIM_LayDocument, (int32_t, const uint8_t*, int32_t)) \
    X(QVSIM_FireEvent, (int32_t)) \
    X(QVSIM_FireData, (int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, uintptr_t)) \
    X(QVSIM_FireError, (int32_t)) \
    X(QVSIM_WaitIdle, (int32_t)) \
    X(QVSIM_FailFunction, (const char*, int32_t)) \
    X(QVSIM_ClearFailures, ()) \
    X(QVSIM_CallLog, (char*, int32_t*)) \
    X(QVSIM_ClearCallLog, ()) \
    X(QVSIM_SetStopTimeout, (int32_t)) \
    X(QVSIM_RunCommand, (const char*))
#define BRELM_EIDSIM_CONTROLS(X) \
    X(EIDSIM_Reset, ()) \
    X(EIDSIM_IsInitialised, ()) \
    X(EIDSIM_ClearReaders, ()) \
    X(EIDSIM_AddReader, (const char*, const char*, uint32_t)) \
    X(EIDSIM_SetVersion, (const char*)) \
    X(EIDSIM_InsertCard, (uint32_t, const char*, int32_t)) \
    X(EIDSIM_RemoveCard, (uint32_t)) \
    X(EIDSIM_FireEvent, (uint32_t, uint32_t, const char*, int32_t)) \
    X(EIDSIM_WaitIdle, (int32_t)) \
    X(EIDSIM_FailFunction, (const char*, int32_t)) \
    X(EIDSIM_ClearFailures, ()) \
    X(EIDSIM_CallLog, (char*, int32_t*)) \
    X(EIDSIM_ClearCallLog, ()) \
    X(EIDSIM_SetStopTimeout, (int32_t)) \
    X(EIDSIM_RunCommand, (const char*))
// clang-format on

#define BRELM_CONTROL_MEMBER(name, params) int32_t(*name) params = nullptr;
#define BRELM_CONTROL_BIND(name, params) library.bind(#name, name);

namespace test_support {

// The scanner stand-in's control exports over its unit record `DeviceInfo`.
template <class DeviceInfo>
struct QuorvixControls {
    BRELM_QVSIM_CONTROLS(BRELM_CONTROL_MEMBER)

    // Binds each from `library` (opened); a name that fails is in its error.
    void bindFrom(BoundLibrary& library) { BRELM_QVSIM_CONTROLS(BRELM_CONTROL_BIND) }
};

// The eID reader stand-in's control exports.
struct DremlinControls {
    BRELM_EIDSIM_CONTROLS(BRELM_CONTROL_MEMBER)

    void bindFrom(BoundLibrary& library) { BRELM_EIDSIM_CONTROLS(BRELM_CONTROL_BIND) }
};

// A stand-in of build/bin opened and its control exports bound; `error` says
// what failed (empty when all is well).
template <class Controls>
struct StandinControls : BoundLibrary, Controls {
    explicit StandinControls(const std::string& file)
    {
        if (open(file)) this->bindFrom(*this);
    }
};

template <class DeviceInfo>
using QuorvixSim = StandinControls<QuorvixControls<DeviceInfo>>;
using DremlinSim = StandinControls<DremlinControls>;

}  // namespace test_support

#undef BRELM_CONTROL_BIND
#undef BRELM_CONTROL_MEMBER
