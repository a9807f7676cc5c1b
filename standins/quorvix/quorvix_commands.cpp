// The command language of the simulated scanner (see standins/README.md).
#include <algorithm>
#include <chrono>

#include "standins/common/sim_text.h"
#include "standins/quorvix/quorvix_engine.h"

namespace quorvix {

namespace {

constexpr std::string_view kSetupCommands[] = {"units",   "unit",           "nfc",  "serial",
                                               "version", "version-extras", "fail", "clear-failures"};

// A bounded wait, so a mistyped number cannot stall the feed for days.
constexpr int32_t kMaxWaitMs = 10 * 60 * 1000;

std::vector<uint8_t> bytesOf(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::optional<bool> flag(const std::vector<std::string>& fields, std::size_t i, bool fallback)
{
    if (i >= fields.size() || fields[i].empty()) return fallback;
    auto v = standin::parseInt32(fields[i]);
    if (!v || (*v != 0 && *v != 1)) return std::nullopt;
    return *v == 1;
}

}  // namespace

bool Engine::isSetupCommand(std::string_view line)
{
    auto word = standin::splitWord(line).first;
    return std::find(std::begin(kSetupCommands), std::end(kSetupCommands), word) != std::end(kSetupCommands);
}

int32_t Engine::runCommand(std::string_view line, standin::CommandFeed* feed)
{
    auto [word, rest] = standin::splitWord(line);
    if (word.empty() || word.front() == '#') return QV_OK;

    if (word == "units") {
        auto n = standin::parseInt32(rest);
        if (!n || *n < 0 || *n > 64) return QV_E_BAD_ARGUMENT;
        removeUnit(-1);
        for (int i = 1; i <= *n; ++i) addUnit(defaultUnit(i).info);
        return QV_OK;
    }
    if (word == "unit") {
        // name|desc|info|subtype|inUse|images|rfid|duplex|barcodes|dpi
        auto f = standin::splitFields(rest, '|');
        if (f.empty() || f[0].empty() || f.size() > 10) return QV_E_BAD_ARGUMENT;
        TScannerDeviceInfo info{};
        info.properties.ImageDPI = 300;
        standin::copyField(f[0], info.Name, sizeof info.Name);
        if (f.size() > 1) standin::copyField(f[1], info.Desc, sizeof info.Desc);
        if (f.size() > 2) standin::copyField(f[2], info.Info, sizeof info.Info);
        if (f.size() > 3 && !f[3].empty()) {
            auto subtype = standin::parseInt32(f[3]);
            if (!subtype) return QV_E_BAD_ARGUMENT;
            info.subtype = *subtype;
        }
        auto inUse = flag(f, 4, false), images = flag(f, 5, true), rfid = flag(f, 6, true),
             duplex = flag(f, 7, false), barcodes = flag(f, 8, true);
        if (!inUse || !images || !rfid || !duplex || !barcodes) return QV_E_BAD_ARGUMENT;
        info.inUse = *inUse;
        info.properties.CanDoImages = *images;
        info.properties.CanDoRFID = *rfid;
        info.properties.CanDoDoubleSided = *duplex;
        info.properties.CanDoBarcodes = *barcodes;
        if (f.size() > 9 && !f[9].empty()) {
            auto dpi = standin::parseInt32(f[9]);
            if (!dpi) return QV_E_BAD_ARGUMENT;
            info.properties.ImageDPI = *dpi;
        }
        addUnit(info);
        return QV_OK;
    }
    if (word == "nfc" || word == "serial") {
        auto [index, text] = standin::splitWord(rest);
        auto unit = standin::parseInt32(index);
        if (!unit || text.empty()) return QV_E_BAD_ARGUMENT;
        return word == "nfc" ? addPreferred(*unit, text, QV_OK) : setSerial(*unit, text);
    }
    if (word == "version" || word == "version-extras") {
        auto text = standin::unescape(rest, false);
        if (!text) return QV_E_BAD_ARGUMENT;
        return word == "version" ? setVersion(text->c_str(), nullptr) : setVersion(nullptr, text->c_str());
    }
    if (word == "fail") {
        auto [name, code] = standin::splitWord(rest);
        auto value = standin::parseInt32(code);
        if (!value) return QV_E_BAD_ARGUMENT;
        return failFunction(name, *value);
    }
    if (word == "clear-failures") return clearFailures();
    if (word == "remove-unit") {
        if (rest == "all") return removeUnit(-1);
        auto unit = standin::parseInt32(rest);
        if (!unit || *unit < 0) return QV_E_BAD_ARGUMENT;
        return removeUnit(*unit);
    }
    if (word == "scan" || word == "mrz") {
        int32_t type = QV_DATA_MRZ;
        std::string_view text = rest;
        if (word == "mrz") {
            auto [typeWord, after] = standin::splitWord(rest);
            auto t = standin::parseInt32(typeWord);
            if (!t) return QV_E_BAD_ARGUMENT;
            type = *t;
            text = after;
        }
        auto mrz = standin::unescape(text, true);
        if (!mrz) return QV_E_BAD_ARGUMENT;
        return layDocument(type, bytesOf(*mrz));
    }
    if (word == "data") {
        auto [typeWord, hex] = standin::splitWord(rest);
        auto type = standin::parseInt32(typeWord);
        auto bytes = standin::hexDecode(hex);
        if (!type || !bytes) return QV_E_BAD_ARGUMENT;
        return fireData(*type, bytesOf(*bytes), 0, 0, 0, 0);
    }
    if (word == "event" || word == "error") {
        auto code = standin::parseInt32(rest);
        if (!code) return QV_E_BAD_ARGUMENT;
        return word == "event" ? fireEvent(*code) : fireError(*code);
    }
    if (word == "sleep") {
        auto ms = standin::parseInt32(rest);
        if (!ms || *ms < 0 || *ms > kMaxWaitMs) return QV_E_BAD_ARGUMENT;
        pauseFor(std::chrono::milliseconds(*ms), feed);
        return QV_OK;
    }
    if (word == "wait-connected") {
        int32_t limit = kMaxWaitMs;
        if (!rest.empty()) {
            auto ms = standin::parseInt32(rest);
            if (!ms || *ms < 0 || *ms > kMaxWaitMs) return QV_E_BAD_ARGUMENT;
            limit = *ms;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(state_);
                if (initialised_ && connected_ >= 0) return QV_OK;
            }
            if (std::chrono::steady_clock::now() >= until) return QV_E_NOT_CONNECTED;
            if (!pauseFor(std::chrono::milliseconds(20), feed)) return QV_OK;
        }
    }
    return QV_E_BAD_ARGUMENT;
}

}  // namespace quorvix
