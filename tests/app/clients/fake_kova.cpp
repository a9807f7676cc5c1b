// A chip reading library for the program's tests: the 28 exports with the
// answers hosts see (codes 1, 2, 4, 7, 8), a read thread that delivers
// progress and one canned result per accepted read, and a call log.
// Configured by the KOVASIM_ exports, or for whole-program runs by the
// environment: KOVASIM_DEVICES ("|" between reader names), KOVASIM_RESULT_FILE
// (the document every read answers), KOVASIM_DELAY_MS (before the result),
// KOVASIM_INIT (KOVA_Init's answer), KOVASIM_LOG (a file for the call log).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/clients/uSorvane.h"

// Gives each export C linkage and default visibility, so the host's loader finds it by its plain
// name even when the rest of the file is built with hidden symbols.
#define KOVA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Everything the fake keeps between calls, guarded by m. cv wakes the worker when a read is queued
// or stop is set. busy stays true from an accepted KOVA_ReadNFC until the worker has delivered
// that read's result, while queued is true only until the worker picks the read up.
struct State {
    std::mutex m;
    std::condition_variable cv;
    bool init = false;
    int32_t initAnswer = 0;
    std::vector<std::string> devices{"Fake Contactless Reader 0"};
    std::string result = "{}";
    int delayMs = 200;
    TCB_KOVA_Progress progress = nullptr;
    void* progressData = nullptr;
    TCB_KOVA_NFCResults results = nullptr;
    void* resultsData = nullptr;
    bool busy = false;
    bool queued = false;
    bool stop = false;
    std::string log;
    std::string logFile;
    std::thread worker;
    // Index 0 is never written; ids 1 to 5 start at -1, the value this fake uses for true, and
    // KOVA_SETConfigBool stores only -1 or 0.
    int32_t bools[6] = {0, -1, -1, -1, -1, -1};
    // Indexed by config id; ids outside 0..63 are ignored when set and read back as 0.
    int32_t ints[64] = {};
    int32_t accessMode = 1;
    int32_t ageSmart = 0;
    // Set by the first readEnv or by KOVASIM_Configure, so a later KOVA_Init never replaces what a
    // test configured with the environment's values.
    bool envRead = false;
};

State& st()
{
    // Allocated once and never deleted, so no static destructor tears the state down while the
    // worker or a host thread may still use it at exit.
    static State* s = new State;  // outlives every host thread
    return *s;
}

// Runs at most once, from KOVA_Init under the lock. Unset variables keep the defaults.
// KOVASIM_DEVICES "A||B|" gives the two readers A and B, because empty pieces are skipped. A
// non-numeric KOVASIM_DELAY_MS or KOVASIM_INIT reads as 0 through atoi.
void readEnv(State& s)
{
    if (s.envRead) return;
    s.envRead = true;
    if (const char* d = std::getenv("KOVASIM_DEVICES")) {
        s.devices.clear();
        std::stringstream in(d);
        std::string name;
        while (std::getline(in, name, '|'))
            if (!name.empty()) s.devices.push_back(name);
    }
    if (const char* f = std::getenv("KOVASIM_RESULT_FILE")) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        s.result = text.str();
    }
    if (const char* ms = std::getenv("KOVASIM_DELAY_MS")) s.delayMs = std::atoi(ms);
    if (const char* a = std::getenv("KOVASIM_INIT")) s.initAnswer = std::atoi(a);
    if (const char* l = std::getenv("KOVASIM_LOG")) s.logFile = l;
}

// The caller holds m. The file is opened in append mode for each line, so every call is on disk
// when the call returns.
void logCall(State& s, const std::string& line)
{
    s.log += line + "\n";
    if (!s.logFile.empty()) {
        std::ofstream out(s.logFile, std::ios::app);
        out << line << "\n";
    }
}

// Worker thread body, holding the lock except while it calls out. A wake-up with stop set and
// nothing queued ends the thread. A read queued before KOVA_Done still runs one cycle, but with
// the callbacks already cleared it reports nothing.
void run()
{
    State& s = st();
    std::unique_lock<std::mutex> lock(s.m);
    for (;;) {
        s.cv.wait(lock, [&] { return s.stop || s.queued; });
        if (!s.queued) return;  // stopping with nothing queued
        s.queued = false;
        // Callbacks, document and delay are copied under the lock and the lock is then released,
        // so a callback that calls back into a KOVA_ export does not deadlock on m.
        const auto progress = s.progress;
        void* progressData = s.progressData;
        const std::string doc = s.result;
        const int delay = s.delayMs;
        lock.unlock();
        const char title[] = "Reading";
        // The length passed is 7: sizeof counts the terminator of "Reading".
        if (progress) progress(0.5, 0.5, title, int32_t(sizeof(title) - 1), progressData);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        if (progress) progress(1.0, 1.0, title, int32_t(sizeof(title) - 1), progressData);
        lock.lock();
        // The results callback is read again after the delay, so one replaced or cleared meanwhile
        // (KOVA_Done clears it) decides what is called.
        const auto results = s.results;
        void* resultsData = s.resultsData;
        lock.unlock();
        if (results) results(doc.c_str(), int32_t(doc.size()), resultsData);
        lock.lock();
        // busy is cleared only after delivery, so a KOVA_ReadNFC made from inside the results
        // callback is answered KOVA_STATUS_BUSY.
        s.busy = false;
    }
}

// Two-call form: a null buffer asks for the full size; otherwise up to *length bytes are copied
// with no terminator, and *length becomes the count copied. For "1.1.3alpha" (10 bytes) with
// *length 4, "1.1." is copied and 4 is returned in *length. A negative *length copies nothing. A
// shortened copy still answers KOVA_STATUS_OK.
int32_t twoCall(const std::string& text, char* buffer, int32_t* length)
{
    if (!length) return KOVA_STATUS_BAD_ARGUMENT;
    if (!buffer) {
        *length = int32_t(text.size());
        return KOVA_STATUS_OK;
    }
    const int32_t n = std::max<int32_t>(0, std::min<int32_t>(*length, int32_t(text.size())));
    std::memcpy(buffer, text.data(), size_t(n));
    *length = n;
    return KOVA_STATUS_OK;
}

}  // namespace

// ---- control for tests ----
KOVA_EXPORT void KOVASIM_Configure(const char* devices, const char* result, int32_t delayMs,
                                   int32_t initAnswer)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    // Marks the environment as read, so these values stay in force through a later KOVA_Init. A
    // null devices text leaves no readers, and a null result falls back to "{}".
    s.envRead = true;
    s.devices.clear();
    std::stringstream in(devices ? devices : "");
    std::string name;
    while (std::getline(in, name, '|'))
        if (!name.empty()) s.devices.push_back(name);
    s.result = result ? result : "{}";
    s.delayMs = delayMs;
    s.initAnswer = initAnswer;
}

KOVA_EXPORT int32_t KOVASIM_CallLog(char* buffer, int32_t* length)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    // The call log is read with the same two-call form the library's strings use.
    return twoCall(s.log, buffer, length);
}

KOVA_EXPORT void KOVASIM_ClearLog()
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    s.log.clear();
}

// ---- the library ----
KOVA_EXPORT int32_t KOVA_Init(const char* host, int32_t hostLen)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    readEnv(s);
    // Logged before any check, so failed and repeated calls still appear. The host text is taken
    // by its given length, and a negative length gives an empty name.
    logCall(s, "KOVA_Init(" + std::string(host ? host : "", host ? size_t(std::max(0, hostLen)) : 0) + ")");
    if (s.init) return KOVA_STATUS_ALREADY_INITIALISED;
    // A configured failure is returned without starting the worker and without marking the library
    // initialised, so the host may call KOVA_Init again.
    if (s.initAnswer != KOVA_STATUS_OK) return s.initAnswer;
    s.init = true;
    // Cleared before the thread starts, so a stop left by an earlier KOVA_Done does not end the
    // new worker at once.
    s.stop = false;
    s.worker = std::thread(run);
    return KOVA_STATUS_OK;
}

KOVA_EXPORT int32_t KOVA_Done()
{
    State& s = st();
    std::thread worker;
    {
        std::lock_guard<std::mutex> g(s.m);
        logCall(s, "KOVA_Done()");
        if (!s.init) return KOVA_STATUS_NOT_INITIALISED;
        s.init = false;
        s.stop = true;
        s.progress = nullptr;
        s.results = nullptr;
        // The worker is moved out under the lock and joined after the lock is released, because
        // run must take m again to finish its cycle.
        worker = std::move(s.worker);
    }
    s.cv.notify_all();
    if (worker.joinable()) worker.join();
    std::lock_guard<std::mutex> g(s.m);
    // Cleared after the join, so the next KOVA_Init starts with no read pending.
    s.busy = s.queued = false;
    return KOVA_STATUS_OK;
}

// Declares s and holds m for the rest of the function. The call is logged before the init check,
// so calls made before KOVA_Init are still recorded.
#define KOVA_GUARD(text)                \
    State& s = st();                    \
    std::lock_guard<std::mutex> g(s.m); \
    logCall(s, text);                   \
    if (!s.init) return KOVA_STATUS_NOT_INITIALISED;

KOVA_EXPORT int32_t KOVA_Version(char* buffer, int32_t* length)
{
    KOVA_GUARD("KOVA_Version");
    return twoCall("1.1.3alpha", buffer, length);
}
KOVA_EXPORT int32_t KOVA_VersionMRZ(char* buffer, int32_t* length)
{
    KOVA_GUARD("KOVA_VersionMRZ");
    return twoCall("fake", buffer, length);
}
KOVA_EXPORT int32_t KOVA_VersionSSL(char* buffer, int32_t* length)
{
    KOVA_GUARD("KOVA_VersionSSL");
    return twoCall("OpenSSL fake - 0x030000000", buffer, length);
}
// Not logged, and it answers 0 instead of an error before KOVA_Init.
KOVA_EXPORT int32_t KOVA_DeviceCount()
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    return s.init ? int32_t(s.devices.size()) : 0;
}
KOVA_EXPORT int32_t KOVA_DeviceName(int32_t index, char* buffer, int32_t* length)
{
    State& s = st();
    std::lock_guard<std::mutex> g(s.m);
    if (!s.init) return KOVA_STATUS_NOT_INITIALISED;
    if (!length) return KOVA_STATUS_BAD_ARGUMENT;
    // A bad index sets *length to 0 before refusing, so a host that ignores the status reads an
    // empty name.
    if (index < 0 || index >= int32_t(s.devices.size())) {
        *length = 0;
        return KOVA_STATUS_UNKNOWN_READER;
    }
    return twoCall(s.devices[size_t(index)], buffer, length);
}
KOVA_EXPORT int32_t KOVA_SetProgressCallBack(TCB_KOVA_Progress cb, void* userData)
{
    KOVA_GUARD("KOVA_SetProgressCallBack");
    s.progress = cb;
    s.progressData = userData;
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_SetNFCResultCallBack(TCB_KOVA_NFCResults cb, void* userData)
{
    KOVA_GUARD("KOVA_SetNFCResultCallBack");
    s.results = cb;
    s.resultsData = userData;
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_SETConfigBool(int32_t id, int32_t value)
{
    KOVA_GUARD("KOVA_SETConfigBool(" + std::to_string(id) + "," + std::to_string(value) + ")");
    // Ids outside 1 to 5 are accepted with KOVA_STATUS_OK and dropped; any nonzero value is stored
    // as -1.
    if (id >= 1 && id <= 5) s.bools[id] = value ? -1 : 0;
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_SETConfigInt(int32_t id, int32_t value)
{
    KOVA_GUARD("KOVA_SETConfigInt(" + std::to_string(id) + "," + std::to_string(value) + ")");
    if (id >= 0 && id < 64) s.ints[id] = value;
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_GETConfigBool(int32_t id, int32_t* value)
{
    KOVA_GUARD("KOVA_GETConfigBool");
    if (!value) return KOVA_STATUS_BAD_ARGUMENT;
    *value = (id >= 1 && id <= 5) ? s.bools[id] : 0;
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_GETConfigInt(int32_t id, int32_t* value)
{
    KOVA_GUARD("KOVA_GETConfigInt");
    if (!value) return KOVA_STATUS_BAD_ARGUMENT;
    *value = (id >= 0 && id < 64) ? s.ints[id] : 0;
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_PrivacyAllowAll()
{
    KOVA_GUARD("KOVA_PrivacyAllowAll()");
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_PrivacyAllowNone()
{
    KOVA_GUARD("KOVA_PrivacyAllowNone()");
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_SetReadDG(int32_t, int32_t, int32_t)
{
    KOVA_GUARD("KOVA_SetReadDG");
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_GetReadDG(int32_t, int32_t, int32_t* value)
{
    KOVA_GUARD("KOVA_GetReadDG");
    if (value) *value = 0;
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_ParseMRZ(const char*, int32_t, TCB_KOVA_NFCResults, void*)
{
    KOVA_GUARD("KOVA_ParseMRZ");
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_ReadNFC(const char* mrz, int32_t mrzLen, const char* reader, int32_t readerLen)
{
    KOVA_GUARD("KOVA_ReadNFC(" +
               std::string(reader ? reader : "", reader ? size_t(std::max(0, readerLen)) : 0) + ")");
    // Checks run in this order: arguments, then reader name, then busy. The MRZ text is checked
    // only for presence. The reader must equal one of the configured names exactly, case included.
    if (!mrz || mrzLen <= 0 || !reader || readerLen <= 0) return KOVA_STATUS_BAD_ARGUMENT;
    const std::string name(reader, size_t(readerLen));
    if (std::find(s.devices.begin(), s.devices.end(), name) == s.devices.end())
        return KOVA_STATUS_UNKNOWN_READER;
    if (s.busy) return KOVA_STATUS_BUSY;
    // The read is accepted and the call returns at once; progress and the result come later on the
    // worker thread.
    s.busy = s.queued = true;
    s.cv.notify_all();
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_SetAgeSmartMode(int32_t flag)
{
    KOVA_GUARD("KOVA_SetAgeSmartMode(" + std::to_string(flag) + ")");
    s.ageSmart = flag ? -1 : 0;
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_GetAgeSmartMode(int32_t* value)
{
    KOVA_GUARD("KOVA_GetAgeSmartMode");
    if (!value) return KOVA_STATUS_BAD_ARGUMENT;
    *value = s.ageSmart;
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_SetAccessMode(int32_t mode)
{
    KOVA_GUARD("KOVA_SetAccessMode(" + std::to_string(mode) + ")");
    // Only modes 1 and 2 are stored; anything else leaves the earlier mode.
    if (mode != 1 && mode != 2) return KOVA_STATUS_BAD_ARGUMENT;
    s.accessMode = mode;
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_GetAccessMode(int32_t* mode)
{
    KOVA_GUARD("KOVA_GetAccessMode");
    if (!mode) return KOVA_STATUS_BAD_ARGUMENT;
    *mode = s.accessMode;
    return KOVA_STATUS_OK;
}
KOVA_EXPORT int32_t KOVA_ConfigNamesCount()
{
    // Not logged and not locked; it answers -1 before KOVA_Init.
    return st().init ? 35 : -1;
}
KOVA_EXPORT int32_t KOVA_GETConfigAsRawStringByName(const char*, int32_t, char*, int32_t*)
{
    KOVA_GUARD("KOVA_GETConfigAsRawStringByName");
    return KOVA_STATUS_BAD_ARGUMENT;
}
KOVA_EXPORT int32_t KOVA_GetConfigNameByIDX(int32_t, char*, int32_t*)
{
    KOVA_GUARD("KOVA_GetConfigNameByIDX");
    return KOVA_STATUS_BAD_ARGUMENT;
}
KOVA_EXPORT int32_t KOVA_GetDGsSupported(int32_t family)
{
    // Fixed answers for families 1 and 2, 0 for any other, given even before KOVA_Init and not
    // logged.
    return family == 1 ? 55430 : family == 2 ? 30818 : 0;
}
KOVA_EXPORT int32_t KOVA_GetDGDesc(int32_t, int32_t, char*, int32_t* length)
{
    KOVA_GUARD("KOVA_GetDGDesc");
    // No description text: the length becomes 0 when a pointer is given.
    if (length) *length = 0;
    return KOVA_STATUS_OK;
}
