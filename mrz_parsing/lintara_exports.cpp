#include "mrz_parsing/lintara_exports.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "mrz_parsing/MrzBaseParser.h"
#include "mrz_parsing/MrzICAODate.h"
#include "mrz_parsing/MrzParserHandler.h"
#include "mrz_parsing/MrzSettings.h"
#include "platform/export_guard.h"
#include "platform/json_text.h"
#include "platform/own_file_loader.h"

namespace lintara {

// ---------------------------------------------------------------------------
// Error documents and serialisation

nlohmann::ordered_json makeErrorJson(int32_t code, const std::string& message,
                                     const nlohmann::ordered_json& data)
{
    nlohmann::ordered_json doc;
    doc["valid"] = false;
    doc["errorcode"] = code;
    doc["errormsg"] = message;
    doc["data"] = data;
    return doc;
}

nlohmann::ordered_json noParserErrorJson()
{
    return makeErrorJson(400, "No suitable parser available", nullptr);
}

nlohmann::ordered_json errorJsonForDataState(const TMrzData& data)
{
    switch (data.getDataState()) {
        case TMrzDataState::dsInvalidChars:
            return makeErrorJson(200, "Invalid characters", data.getInvalidCharInfo());
        case TMrzDataState::dsNonMatchLineLengths:
            return makeErrorJson(300, "Lines do not match", nullptr);
        case TMrzDataState::dsEmpty:
            return makeErrorJson(100, "Empty data", nullptr);
        case TMrzDataState::dsOK:
            break;
    }
    return noParserErrorJson();
}

int32_t statusForDataState(TMrzDataState state)
{
    switch (state) {
        case TMrzDataState::dsInvalidChars:
            return lsInvalidChars;
        case TMrzDataState::dsNonMatchLineLengths:
            return lsLineLengths;
        case TMrzDataState::dsEmpty:
            return lsEmpty;
        case TMrzDataState::dsOK:
            break;
    }
    return lsNoParser;
}

std::string mrzDocumentText(const nlohmann::ordered_json& document)
{
    // The writer escapes everything but "/"; a "/" in JSON text can only
    // stand inside a string, so escaping every one keeps the text valid.
    const std::string text = plat::jsonText(document);
    std::string out;
    out.reserve(text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '/')));
    for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Library state

namespace {

// One state per process. The parser and the MRZ data of the last parse are
// shared; the result text is kept per calling thread, so that a parse and
// the copying of its result cannot be torn by another thread's parse.
class TLintaraLibrary {
public:
    TLintaraLibrary()
    {
        try {
            loadMrzSettings();
        } catch (...) {
            plat::reportCaughtException("MRZ library load");
            setMrzDefaults();
        }
        // The address of this object, not of an export, which another
        // module could interpose.
        ownFile.load(this);
    }

    ~TLintaraLibrary()
    {
        try {
            std::lock_guard<std::mutex> guard(lock);
            saveMrzSettings();
            initialised = false;
            currentParser.reset();
            currentData.reset();
            ++generation;
        } catch (...) {
            plat::reportCaughtException("MRZ library unload");
        }
        ownFile.release();
    }

    std::mutex lock;
    bool initialised = false;
    // The data is declared first so that it outlives the parser reading it.
    std::unique_ptr<TMrzData> currentData;
    std::unique_ptr<TMrzBaseParser> currentParser;
    // The providers hold no state of a parse: made once, at the first parse.
    std::unique_ptr<TMrzParserHandler> handler;
    // Bumped by MRZ_Done: every thread's result text counts as empty after it.
    uint64_t generation = 1;
    plat::OwnFileLoader ownFile;
};

TLintaraLibrary gLibrary;

struct TThreadResult {
    uint64_t generation = 0;
    std::string text;
};
thread_local TThreadResult tResult;

// The calling thread's result text (empty after MRZ_Done). Under the lock.
const std::string& threadResultText()
{
    static const std::string empty;
    return tResult.generation == gLibrary.generation ? tResult.text : empty;
}

void setThreadResult(std::string text)
{
    tResult.generation = gLibrary.generation;
    tResult.text = std::move(text);
}

// Empties the calling thread's result text, keeping its buffer for the next.
void clearThreadResult()
{
    tResult.generation = gLibrary.generation;
    tResult.text.clear();
}

// The two-call text protocol.
int32_t copyOut(const std::string& text, char* buffer, int32_t* length)
{
    const auto full =
        static_cast<int32_t>(std::min<size_t>(text.size(), std::numeric_limits<int32_t>::max()));
    if (!buffer) {
        *length = full;
        return lsOK;
    }
    const int32_t n = std::max(0, std::min(full, *length));
    if (n > 0) std::memcpy(buffer, text.data(), static_cast<size_t>(n));
    *length = n;
    return lsOK;
}

// Parses under the lock. Anything a parser throws ends as "no parser".
int32_t parseLocked(const char* data, int32_t length)
{
    gLibrary.currentParser.reset();
    clearThreadResult();
    if (!data && length > 0) {
        gLibrary.currentData.reset();
        return lsBadArgument;
    }

    if (length > kMaxMrzTextLength) {
        // No document is anywhere near this long: refused before the whole
        // text is read, so time, memory and the lock's hold stay small.
        const auto head = TMrzData::fromRawString(std::string_view(data, kMaxMrzTextLength));
        setThreadResult(
            mrzDocumentText(makeErrorJson(200, "Invalid characters", head->getInvalidCharInfo())));
        return lsInvalidChars;
    }
    // The MRZ data of the last parse is read anew in place: its lines keep
    // their storage.
    if (!gLibrary.currentData) gLibrary.currentData = std::make_unique<TMrzData>();
    TMrzData& mrz = *gLibrary.currentData;
    mrz.readRaw(length > 0 ? std::string_view(data, static_cast<size_t>(length)) : std::string_view());
    if (!mrz.isOK()) {
        setThreadResult(mrzDocumentText(errorJsonForDataState(mrz)));
        return statusForDataState(mrz.getDataState());
    }
    try {
        const TMrzTodayScope today;  // one day for the whole document
        if (!gLibrary.handler) gLibrary.handler = std::make_unique<TMrzParserHandler>();
        gLibrary.currentParser = gLibrary.handler->parseData(mrz);
        if (gLibrary.currentParser) {
            // Written straight to text (the same bytes as
            // mrzDocumentText(asJson())), into the thread's own buffer.
            tResult.generation = gLibrary.generation;
            gLibrary.currentParser->writeJsonText(tResult.text);
            return lsOK;
        }
    } catch (...) {
        plat::reportCaughtException("MRZ parse");
        gLibrary.currentParser.reset();
    }
    setThreadResult(mrzDocumentText(noParserErrorJson()));
    return lsNoParser;
}

// Saves the parameters after a change, under the lock. A failed save is
// said in the console sink and changes no answer: the value in memory holds
// either way.
void saveSettings(const char* where)
{
    plat::guardExport(where, false, [] {
        saveMrzSettings();
        return true;
    });
}

}  // namespace

// ---------------------------------------------------------------------------
// Exports. None lets an exception out: each runs in the export guard, which
// answers its failure value and says in the console sink what it caught.
// Every exception text here may quote the MRZ (a parser's EMrzError, a JSON
// error), so the guard writes each by type alone: the MRZ library names no
// type with a plain text.

}  // namespace lintara

// The exports are global C functions over the library state above.
using namespace lintara;

extern "C" {

int32_t MRZ_Init(void)
{
    return plat::guardExport("MRZ_Init", lsBadArgument, []() -> int32_t {
        std::lock_guard<std::mutex> guard(gLibrary.lock);
        if (gLibrary.initialised) return lsAlreadyInitialised;
        gLibrary.initialised = true;
        return lsOK;
    });
}

int32_t MRZ_Done(void)
{
    return plat::guardExport("MRZ_Done", lsBadArgument, []() -> int32_t {
        std::lock_guard<std::mutex> guard(gLibrary.lock);
        if (!gLibrary.initialised) return lsNotInitialised;
        gLibrary.initialised = false;
        gLibrary.currentParser.reset();
        gLibrary.currentData.reset();
        ++gLibrary.generation;
        return lsOK;
    });
}

int32_t MRZ_Version(char* buffer, int32_t* length)
{
    return plat::guardExport("MRZ_Version", lsBadArgument, [&]() -> int32_t {
        std::lock_guard<std::mutex> guard(gLibrary.lock);
        if (!gLibrary.initialised) return lsNotInitialised;
        if (!length) return lsBadArgument;
        return copyOut(kLintaraVersion, buffer, length);
    });
}

int32_t MRZ_Parse(const char* data, int32_t length)
{
    return plat::guardExport("MRZ_Parse", lsNoParser, [&]() -> int32_t {
        std::lock_guard<std::mutex> guard(gLibrary.lock);
        if (!gLibrary.initialised) return lsNotInitialised;
        const auto status = plat::guardExport(
            "MRZ_Parse", std::nullopt, [&] { return std::optional<int32_t>(parseLocked(data, length)); });
        if (status) return *status;
        // Out of memory or the like: the caller still gets a document (an
        // empty one when even that cannot be made).
        gLibrary.currentParser.reset();
        setThreadResult(plat::guardExport("MRZ_Parse", std::string(),
                                          [] { return mrzDocumentText(noParserErrorJson()); }));
        return lsNoParser;
    });
}

int32_t MRZ_GetResult(char* buffer, int32_t* length)
{
    return plat::guardExport("MRZ_GetResult", lsBadArgument, [&]() -> int32_t {
        std::lock_guard<std::mutex> guard(gLibrary.lock);
        if (!gLibrary.initialised) return lsNotInitialised;
        if (!length) return lsBadArgument;
        return copyOut(threadResultText(), buffer, length);
    });
}

int32_t MRZ_SetParam(int32_t id, int32_t value)
{
    return plat::guardExport("MRZ_SetParam", lsBadArgument, [&]() -> int32_t {
        std::lock_guard<std::mutex> guard(gLibrary.lock);
        if (!gLibrary.initialised) return lsNotInitialised;
        if (!setMrzBoolParam(id, value != 0)) return lsBadArgument;
        saveSettings("MRZ_SetParam");
        return lsOK;
    });
}

int32_t MRZ_GetParam(int32_t id, int32_t* value)
{
    return plat::guardExport("MRZ_GetParam", lsBadArgument, [&]() -> int32_t {
        std::lock_guard<std::mutex> guard(gLibrary.lock);
        if (!gLibrary.initialised) return lsNotInitialised;
        const auto v = getMrzBoolParam(id);
        if (!v || !value) return lsBadArgument;
        *value = *v ? -1 : 0;
        return lsOK;
    });
}

int32_t MRZ_SetParamValue(int32_t id, int32_t value)
{
    return plat::guardExport("MRZ_SetParamValue", lsBadArgument, [&]() -> int32_t {
        std::lock_guard<std::mutex> guard(gLibrary.lock);
        if (!gLibrary.initialised) return lsNotInitialised;
        if (!setMrzIntParam(id, value)) return lsBadArgument;
        saveSettings("MRZ_SetParamValue");
        return lsOK;
    });
}

int32_t MRZ_GetParamValue(int32_t id, int32_t* value)
{
    return plat::guardExport("MRZ_GetParamValue", lsBadArgument, [&]() -> int32_t {
        std::lock_guard<std::mutex> guard(gLibrary.lock);
        if (!gLibrary.initialised) return lsNotInitialised;
        const auto v = getMrzIntParam(id);
        if (!v || !value) return lsBadArgument;
        *value = *v;
        return lsOK;
    });
}

int32_t MRZ_GETConfigAsRawStringByName(const char*, int32_t, char*, int32_t*)
{
    return lsNotImplemented;
}

int32_t MRZ_ConfigNamesCount(void)
{
    return lsNotImplemented;
}

int32_t MRZ_GetConfigNameByIDX(int32_t, char*, int32_t*)
{
    return lsNotImplemented;
}

}  // extern "C"
