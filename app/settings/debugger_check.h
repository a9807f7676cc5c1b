// Whether a debugger (a tracer) is attached to this process, from
// /proc/self/status.
#pragma once

namespace velmora {

bool IsDebuggerAttached();

}  // namespace velmora
