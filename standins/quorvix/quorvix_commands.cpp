// The command language of the simulated scanner (see standins/README.md).
#include <chrono>

#include "standins/common/sim_text.h"
#include "standins/quorvix/quorvix_engine.h"

namespace standin::quorvix {

namespace {

// Copies each character of s into one byte, keeping the length exactly.
std::vector<uint8_t> bytesOf(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Reads field i as a 0/1 flag: a missing or empty field gives fallback, 1 gives true and 0 gives
// false, and anything else, such as 2, gives nullopt, which the caller turns into
// QV_E_BAD_ARGUMENT.
std::optional<bool> flag(const std::vector<std::string>& fields, std::size_t i, bool fallback)
{
    if (i >= fields.size() || fields[i].empty()) return fallback;
    auto v = parseInt32(fields[i]);
    if (!v || (*v != 0 && *v != 1)) return std::nullopt;
    return *v == 1;
}

}  // namespace

int32_t Engine::runCommand(std::string_view line, CommandFeed* feed)
{
    auto [word, rest] = splitWord(line);
    // Empty lines and lines whose first word starts with # are accepted and do nothing.
    if (word.empty() || word.front() == '#') return QV_OK;
    // The shared commands are tried first, so a word they know never reaches the checks below.
    if (auto shared = runSharedCommand(word, rest, feed)) return *shared;

    if (word == "units") {
        auto n = parseInt32(rest);
        // Replaces every unit with n default ones, from 0 to 64; units 2 leaves Quorvix Simulator
        // 1 and 2 at indices 0 and 1, with none connected.
        if (!n || *n < 0 || *n > 64) return QV_E_BAD_ARGUMENT;
        removeUnit(-1);
        for (int i = 1; i <= *n; ++i) addUnit(defaultUnit(i).info);
        return QV_OK;
    }
    if (word == "unit") {
        // name|desc|info|subtype|inUse|images|rfid|duplex|barcodes|dpi
        auto f = splitFields(rest, '|');
        // Only the name is required, with at most ten fields, and an empty field keeps its
        // default: 300 dpi, subtype 0, not in use, images, RFID and barcodes on, duplex off.
        if (f.empty() || f[0].empty() || f.size() > 10) return QV_E_BAD_ARGUMENT;
        TScannerDeviceInfo info{};
        info.properties.ImageDPI = 300;
        copyField(f[0], info.Name, sizeof info.Name);
        if (f.size() > 1) copyField(f[1], info.Desc, sizeof info.Desc);
        if (f.size() > 2) copyField(f[2], info.Info, sizeof info.Info);
        if (f.size() > 3 && !f[3].empty()) {
            auto subtype = parseInt32(f[3]);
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
            auto dpi = parseInt32(f[9]);
            if (!dpi) return QV_E_BAD_ARGUMENT;
            info.properties.ImageDPI = *dpi;
        }
        addUnit(info);
        return QV_OK;
    }
    if (word == "nfc" || word == "serial") {
        auto [index, text] = splitWord(rest);
        auto unit = parseInt32(index);
        if (!unit || text.empty()) return QV_E_BAD_ARGUMENT;
        // nfc appends a preferred NFC name that answers QV_OK; serial replaces the unit's serial.
        return word == "nfc" ? addPreferred(*unit, text, QV_OK) : setSerial(*unit, text);
    }
    if (word == "version" || word == "version-extras") {
        auto text = unescape(rest, false);
        if (!text) return QV_E_BAD_ARGUMENT;
        // Each word sets only its own text; the null passed for the other leaves that one
        // unchanged.
        return word == "version" ? setVersion(text->c_str(), nullptr) : setVersion(nullptr, text->c_str());
    }
    if (word == "remove-unit") {
        // Negative numbers are refused, so removing every unit is reachable only through all.
        if (rest == "all") return removeUnit(-1);
        auto unit = parseInt32(rest);
        if (!unit || *unit < 0) return QV_E_BAD_ARGUMENT;
        return removeUnit(*unit);
    }
    if (word == "scan" || word == "mrz") {
        int32_t type = QV_DATA_MRZ;
        std::string_view text = rest;
        // scan always sends QV_DATA_MRZ; mrz takes the data type as its first word, so mrz 18
        // sends QV_DATA_MRZ_ALT.
        if (word == "mrz") {
            auto [typeWord, after] = splitWord(rest);
            auto t = parseInt32(typeWord);
            if (!t) return QV_E_BAD_ARGUMENT;
            type = *t;
            text = after;
        }
        auto mrz = unescape(text, true);
        if (!mrz) return QV_E_BAD_ARGUMENT;
        return layDocument(type, bytesOf(*mrz));
    }
    if (word == "data") {
        auto [typeWord, hex] = splitWord(rest);
        auto type = parseInt32(typeWord);
        auto bytes = hexDecode(hex);
        if (!type || !bytes) return QV_E_BAD_ARGUMENT;
        // The hex-decoded bytes are sent as one data callback with p1 to p4 all 0, without the
        // scanning event that scan and mrz send first.
        return fireData(*type, bytesOf(*bytes), 0, 0, 0, 0);
    }
    if (word == "event" || word == "error") {
        auto code = parseInt32(rest);
        if (!code) return QV_E_BAD_ARGUMENT;
        return word == "event" ? fireEvent(*code) : fireError(*code);
    }
    if (word == "wait-connected") {
        int32_t limit = kMaxWaitMs;
        if (!rest.empty()) {
            auto ms = parseInt32(rest);
            if (!ms || *ms < 0 || *ms > kMaxWaitMs) return QV_E_BAD_ARGUMENT;
            limit = *ms;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
        // Polls every 20 ms; the state is checked before the deadline, so a limit of 0 still
        // checks once.
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(state_);
                if (initialised_ && connected_ >= 0) return QV_OK;
            }
            if (std::chrono::steady_clock::now() >= until) return QV_E_NOT_CONNECTED;
            if (!pauseFor(std::chrono::milliseconds(20), feed)) return QV_OK;
        }
    }
    // Any other word is not a command.
    return QV_E_BAD_ARGUMENT;
}

}  // namespace standin::quorvix
