#include "export_guard.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/console.h"

namespace plat {
namespace {

struct TAllowedTypes {
    std::mutex lock;
    std::vector<std::type_index> types;
};

TAllowedTypes& allowedTypes()
{
    // Never destroyed: a guard may still run while the process ends.
    static TAllowedTypes* allowed = new TAllowedTypes;
    return *allowed;
}

bool messageAllowed(const std::type_info& type)
{
    TAllowedTypes& allowed = allowedTypes();
    std::lock_guard<std::mutex> guard(allowed.lock);
    return std::find(allowed.types.begin(), allowed.types.end(), std::type_index(type)) !=
           allowed.types.end();
}

std::string demangled(const char* name)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

// The text of the exception being handled when its type is allowed to show
// it; none for any other type, std::exception or not. Inside a catch block,
// with an exception being handled, only.
std::optional<std::string> allowedText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        if (messageAllowed(typeid(e))) return std::string(e.what());
    } catch (...) {
        // Silent: a type that is no std::exception has no text; the line names its type.
    }
    return std::nullopt;
}

}  // namespace

void allowMessageOf(const std::type_info& type)
{
    TAllowedTypes& allowed = allowedTypes();
    std::lock_guard<std::mutex> guard(allowed.lock);
    if (std::find(allowed.types.begin(), allowed.types.end(), std::type_index(type)) == allowed.types.end())
        allowed.types.emplace_back(type);
}

std::string caughtExceptionLine(std::string_view where)
{
    std::string line = std::string(where) + " failed: ";
    // The type of what is being handled, of any type, std::exception or not.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return line + "no exception";
    line += demangled(type->name());
    if (const auto text = allowedText()) line += ": " + *text;
    return line;
}

std::string caughtExceptionShown(std::string_view where)
{
    const auto text = abi::__cxa_current_exception_type() ? allowedText() : std::nullopt;
    return text && !text->empty() ? *text : caughtExceptionLine(where);
}

void reportCaughtException(std::string_view where) noexcept
{
    try {
        consoleLine(caughtExceptionLine(where));
    } catch (...) {
        // Silent: saying so failed (out of memory); the boundary answers all the same.
    }
}

}  // namespace plat
