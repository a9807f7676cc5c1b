// The console sink as a test reads it: what it said while a piece of code
// ran, and the name a caught exception's type has in its lines.
#pragma once

#include <cxxabi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>

namespace test_support {

// What the console sink said while `f` ran, with the sink on whatever
// standard output is; BRELM_CONSOLE is as before afterwards.
inline std::string consoleOf(const std::function<void()>& f)
{
    const char* was = std::getenv("BRELM_CONSOLE");
    const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
    setenv("BRELM_CONSOLE", "1", 1);
    testing::internal::CaptureStdout();
    f();
    std::string said = testing::internal::GetCapturedStdout();
    if (saved)
        setenv("BRELM_CONSOLE", saved->c_str(), 1);
    else
        unsetenv("BRELM_CONSOLE");
    return said;
}

// The name the compiler gives a type, as the console's lines write it.
inline std::string typeName(const std::type_info& type)
{
    int status = 0;
    char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && text ? text : type.name();
    std::free(text);
    return name;
}

}  // namespace test_support
