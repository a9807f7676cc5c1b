// The guard of a Qt slot, of a client's handler in the scan station and of
// the program's start: no exception leaves it. What it caught goes to the
// console sink as the export guard says it (platform/export_guard.h: the
// slot's name, the exception's type, and the text only for our own types with
// plain texts), then to the caller's own answer, if it has one.
#pragma once

#include <exception>
#include <functional>

namespace velmora {

// The caller's answer to a failed slot: the exception when it is a
// std::exception, else nullptr. An exception out of the answer is reported
// as well and goes no further.
using TSlotFault = std::function<void(const std::exception* caught)>;

// Runs `body`; true when it ran to its end.
bool guardSlot(const char* where, const std::function<void()>& body, const TSlotFault& onFault = {}) noexcept;

}  // namespace velmora
