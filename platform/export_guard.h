// The guard of a C export (and of any other boundary that answers its own
// failure value): no exception leaves it, and what it caught is written to
// the console sink, so a failure value is no longer all there is to know.
//
// A line names the boundary and the exception's type; the exception's text
// only for the types named with allowMessagesOf, our own types whose texts
// are fixed words and numbers of ours. Every other text may quote what the
// code was fed: nlohmann::json's parse errors quote the bytes they read, the
// standard library's and our MRZ and chip-data errors can carry a part of an
// MRZ or of a chip's data. Those are written by type alone, so no line ever
// holds personal data.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace plat {

// The exception types whose text a guard writes; exact types only, so a
// derived type is decided on its own. Every deliverable names its own.
void allowMessageOf(const std::type_info& type);
template <class... E>
void allowMessagesOf()
{
    (allowMessageOf(typeid(E)), ...);
}

// The line for the exception being handled: "<where> failed: <type>", with
// ": <text>" for an allowed type. Call it inside a catch block only.
std::string caughtExceptionLine(std::string_view where);
// What a person is shown for the exception being handled (a failed start's
// message): the text alone for an allowed type, else the line, which names
// where and the type only. Call it inside a catch block only.
std::string caughtExceptionShown(std::string_view where);
// Writes that line to the console sink; never throws.
void reportCaughtException(std::string_view where) noexcept;

// Runs `body` and answers what it answers; anything it raises is reported
// under `where` and answers `failureValue` (of the body's type).
template <class F>
std::invoke_result_t<F&> guardExport(const char* where, std::invoke_result_t<F&> failureValue,
                                     F&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        reportCaughtException(where);
        return failureValue;
    }
}

}  // namespace plat
