// The control side of the stand-in liblintara.so (fake_lintara.cpp), and a
// test helper that opens it by path and scripts it.
#pragma once

#include <stdint.h>

#define FAKE_API __attribute__((visibility("default")))

inline constexpr const char* kFakeLintaraVersion = "fake-2.5";

extern "C" {
typedef void (*FAKE_Reset_Fn)(void);
// Non-zero answers make MRZ_Version, MRZ_Parse (always its answer),
// MRZ_GetResult and MRZ_GetParam fail with that code.
typedef void (*FAKE_SetAnswers_Fn)(int32_t version, int32_t parse, int32_t getResult, int32_t getParam);
typedef void (*FAKE_SetResult_Fn)(const char* text, int32_t length);
typedef void (*FAKE_SetParamValue_Fn)(int32_t id, int32_t value);
// The call log, one line per call ("Init", "SetParam 1 -1", "Parse 3:ABC",
// "GetResult length", "GetResult buffer", ...), two-call protocol.
typedef int32_t (*FAKE_Log_Fn)(char* buffer, int32_t* length);
typedef void (*FAKE_ClearLog_Fn)(void);
}

#ifndef FAKE_LINTARA_LIBRARY
#include <dlfcn.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Holds the stand-in open (so its state lasts) and scripts it.
class FakeLintara {
public:
    explicit FakeLintara(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle_) throw std::runtime_error(dlerror());
        bind("FAKE_Reset", reset);
        bind("FAKE_SetAnswers", setAnswers);
        bind("FAKE_SetResult", setResultFn);
        bind("FAKE_SetParamValue", setParamValue);
        bind("FAKE_Log", logFn);
        bind("FAKE_ClearLog", clearLog);
        reset();
    }
    ~FakeLintara() { dlclose(handle_); }
    FakeLintara(const FakeLintara&) = delete;
    FakeLintara& operator=(const FakeLintara&) = delete;

    void* symbol(const char* name) const { return dlsym(handle_, name); }

    void setResult(const std::string& text) { setResultFn(text.data(), static_cast<int32_t>(text.size())); }

    std::vector<std::string> log() const
    {
        int32_t length = 0;
        logFn(nullptr, &length);
        std::string text(static_cast<size_t>(length), '\0');
        logFn(text.data(), &length);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    FAKE_Reset_Fn reset = nullptr;
    FAKE_SetAnswers_Fn setAnswers = nullptr;
    FAKE_SetResult_Fn setResultFn = nullptr;
    FAKE_SetParamValue_Fn setParamValue = nullptr;
    FAKE_Log_Fn logFn = nullptr;
    FAKE_ClearLog_Fn clearLog = nullptr;

private:
    template <typename Fn>
    void bind(const char* name, Fn& slot)
    {
        slot = reinterpret_cast<Fn>(dlsym(handle_, name));
        if (!slot) throw std::runtime_error(std::string("fake without ") + name);
    }

    void* handle_;
};
#endif
