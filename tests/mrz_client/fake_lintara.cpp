// A stand-in liblintara.so for the client's tests: it records every call in a
// log, answers with a document the test chose, and can be built without some
// of its exports (FAKE_PARTIAL) to show the loader's missing-function error.
// Control functions (FAKE_*) let the test script it; see fake_lintara.h.
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fake_lintara.h"
#include "mrz_parsing/lintara_api.h"

namespace {

// All of the fake's data sits in one struct, and this mutex guards it; every exported function
// holds the mutex for its whole body. The four answer fields script failures: when a field is not
// MRZ_STATUS_OK, the matching MRZ_ call returns it and does no work.
struct FakeState {
    std::mutex lock;
    std::vector<std::string> log;
    bool initialised = false;
    int32_t versionAnswer = 0;
    int32_t parseAnswer = 0;
    int32_t getResultAnswer = 0;
    int32_t getParamAnswer = 0;
    // This is the document MRZ_GetResult hands out until the test sets another. FAKE_Reset writes
    // the same text back, so both copies must stay identical.
    std::string result = R"({"valid": false, "errorcode": 100, "errormsg": "Empty data", "data": null})";
    // MRZ_GetParam reads through operator[], so an id that was never set reads as 0 and is then
    // added to the map.
    std::map<int32_t, int32_t> params;
};

// The function-local static is built on the first call and lasts as long as the library stays
// loaded, so calls from the client and from the test's controls all see one state.
FakeState& state()
{
    static FakeState s;
    return s;
}

// It takes no lock, so every caller must already hold state().lock.
void record(const std::string& line)
{
    state().log.push_back(line);
}

// Implements the two-call protocol. With a null buffer, *length gets the full size, clamped to the
// int32 range. With a buffer, at most *length bytes are copied, a negative capacity counts as 0,
// and *length gets the count copied. Example: "fake-2.5" reports 8, and a second call with
// capacity 4 copies "fake" and sets 4. No terminator is written, and truncation still returns OK.
int32_t copyOut(const std::string& text, char* buffer, int32_t* length)
{
    const auto full =
        static_cast<int32_t>(std::min<size_t>(text.size(), std::numeric_limits<int32_t>::max()));
    if (!buffer) {
        *length = full;
        return MRZ_STATUS_OK;
    }
    const int32_t n = std::max(0, std::min(full, *length));
    if (n > 0) std::memcpy(buffer, text.data(), static_cast<size_t>(n));
    *length = n;
    return MRZ_STATUS_OK;
}

}  // namespace

extern "C" {

int32_t MRZ_Init(void)
{
    std::lock_guard<std::mutex> g(state().lock);
    record("Init");
    // The call is logged before the check, so a repeated Init shows up in the log even though it
    // fails.
    if (state().initialised) return MRZ_STATUS_ALREADY_INITIALISED;
    state().initialised = true;
    return MRZ_STATUS_OK;
}

int32_t MRZ_Done(void)
{
    std::lock_guard<std::mutex> g(state().lock);
    record("Done");
    if (!state().initialised) return MRZ_STATUS_NOT_INITIALISED;
    state().initialised = false;
    return MRZ_STATUS_OK;
}

int32_t MRZ_Version(char* buffer, int32_t* length)
{
    std::lock_guard<std::mutex> g(state().lock);
    // The log line tells the size query apart from the fetch.
    record(buffer ? "Version buffer" : "Version length");
    // A scripted failure returns before copyOut, so *length is left untouched.
    if (state().versionAnswer != MRZ_STATUS_OK) return state().versionAnswer;
    return copyOut(kFakeLintaraVersion, buffer, length);
}

int32_t MRZ_Parse(const char* data, int32_t length)
{
    std::lock_guard<std::mutex> g(state().lock);
    // With length 0 or below, data is never read and the log shows an empty text, for example
    // "Parse 0:". Otherwise it reads "Parse 3:ABC".
    const std::string text = length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
    record("Parse " + std::to_string(length) + ":" + text);
    // The answer never changes the stored result, so GetResult can still return a document after a
    // failed parse.
    return state().parseAnswer;
}

int32_t MRZ_GetResult(char* buffer, int32_t* length)
{
    std::lock_guard<std::mutex> g(state().lock);
    record(buffer ? "GetResult buffer" : "GetResult length");
    if (state().getResultAnswer != MRZ_STATUS_OK) return state().getResultAnswer;
    return copyOut(state().result, buffer, length);
}

int32_t MRZ_SetParam(int32_t id, int32_t value)
{
    std::lock_guard<std::mutex> g(state().lock);
    record("SetParam " + std::to_string(id) + " " + std::to_string(value));
    // The value is stored, so a later MRZ_GetParam returns it.
    state().params[id] = value;
    return MRZ_STATUS_OK;
}

#ifndef FAKE_PARTIAL
// Builds with FAKE_PARTIAL leave this export out, which lets a test see the loader report a
// missing function.
int32_t MRZ_GetParam(int32_t id, int32_t* value)
{
    std::lock_guard<std::mutex> g(state().lock);
    record("GetParam " + std::to_string(id));
    if (state().getParamAnswer != MRZ_STATUS_OK) return state().getParamAnswer;
    *value = state().params[id];
    return MRZ_STATUS_OK;
}
#endif

// These entry points do nothing and exist only so the loader finds every export it resolves.
int32_t MRZ_SetParamValue(int32_t, int32_t)
{
    return MRZ_STATUS_OK;
}
int32_t MRZ_GetParamValue(int32_t, int32_t*)
{
    return MRZ_STATUS_OK;
}
int32_t MRZ_ConfigNamesCount(void)
{
    return MRZ_STATUS_NOT_IMPLEMENTED;
}
int32_t MRZ_GetConfigNameByIDX(int32_t, char*, int32_t*)
{
    return MRZ_STATUS_NOT_IMPLEMENTED;
}

#ifndef FAKE_PARTIAL
int32_t MRZ_GETConfigAsRawStringByName(const char*, int32_t, char*, int32_t*)
{
    return MRZ_STATUS_NOT_IMPLEMENTED;
}
#endif

// FakeLintara's constructor calls this, so each test starts with an empty log, no Init done, every
// answer 0 and the default document.
FAKE_API void FAKE_Reset(void)
{
    std::lock_guard<std::mutex> g(state().lock);
    FakeState& s = state();
    s.log.clear();
    s.initialised = false;
    s.versionAnswer = s.parseAnswer = s.getResultAnswer = s.getParamAnswer = 0;
    s.result = R"({"valid": false, "errorcode": 100, "errormsg": "Empty data", "data": null})";
    s.params.clear();
}

FAKE_API void FAKE_SetAnswers(int32_t version, int32_t parse, int32_t getResult, int32_t getParam)
{
    std::lock_guard<std::mutex> g(state().lock);
    state().versionAnswer = version;
    state().parseAnswer = parse;
    state().getResultAnswer = getResult;
    state().getParamAnswer = getParam;
}

// A negative length stores an empty result.
FAKE_API void FAKE_SetResult(const char* text, int32_t length)
{
    std::lock_guard<std::mutex> g(state().lock);
    state().result.assign(text, static_cast<size_t>(std::max(0, length)));
}

// Unlike MRZ_SetParam, this writes no log line, so a test can prime values without changing the
// expected call log.
FAKE_API void FAKE_SetParamValue(int32_t id, int32_t value)
{
    std::lock_guard<std::mutex> g(state().lock);
    state().params[id] = value;
}

FAKE_API int32_t FAKE_Log(char* buffer, int32_t* length)
{
    std::lock_guard<std::mutex> g(state().lock);
    std::string text;
    // Each entry ends in a newline, so FakeLintara::log splits it back into lines with getline.
    for (const auto& line : state().log) text += line + "\n";
    return copyOut(text, buffer, length);
}

FAKE_API void FAKE_ClearLog(void)
{
    std::lock_guard<std::mutex> g(state().lock);
    state().log.clear();
}

}  // extern "C"
