#include "app/clients/uSorvaneHandler.h"

#include <filesystem>
#include <utility>

#include "app/settings/uProgSettings.h"
#include "platform/app_folders.h"
#include "platform/console.h"
#include "platform/export_guard.h"

namespace velmora {

namespace {

// Setting numbers of the chip library.
constexpr int32_t kCfgPerformAA = 1;
constexpr int32_t kCfgPerformPA = 2;
constexpr int32_t kCfgDSIntegrity = 3;
constexpr int32_t kCfgDSCSCA = 4;
constexpr int32_t kCfgComSodCompare = 5;
constexpr int32_t kCfgReadICAODGs = 50;
constexpr int32_t kCfgReadEUDLDGs = 51;
// Data-group masks: bit n is data group n.
constexpr int32_t kMaskDG1 = 1 << 1;
constexpr int32_t kMaskDG1DG2 = (1 << 1) | (1 << 2);
constexpr int32_t kMaskDG1DG6 = (1 << 1) | (1 << 6);
constexpr int32_t kTrue = -1;

// A text by the two-call rule: the length first, then the bytes.
std::string twoCallText(int32_t (*fn)(char*, int32_t*))
{
    int32_t len = 0;
    if (fn(nullptr, &len) != KOVA_STATUS_OK || len <= 0) return {};
    std::string text(static_cast<size_t>(len), '\0');
    if (fn(text.data(), &len) != KOVA_STATUS_OK) return {};
    text.resize(static_cast<size_t>(std::max<int32_t>(0, std::min<int32_t>(len, int32_t(text.size())))));
    return text;
}

std::string lowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

TSorvaneHandler::TSorvaneHandler(TSorvaneHandlerOptions options) : fOptions(std::move(options))
{
    if (!fOptions.trustStoreConfigured)
        fOptions.trustStoreConfigured = [] {
            std::error_code ec;
            return std::filesystem::is_regular_file(plat::executableDir() + "/" + kTrustStoreContainer, ec);
        };
    if (!fOptions.getPhoto) fOptions.getPhoto = [] { return ProgSettings().GetPhoto; };

    BindSorvaneFunctions();
    fFn = sorvaneFunctions();
    fInitError = fFn.KOVA_Init(fOptions.host.data(), static_cast<int32_t>(fOptions.host.size()));
    fInitOK = fInitError == KOVA_STATUS_OK;
    if (!fInitOK) return;  // fVersion stays "?"
    fVersion = twoCallText(fFn.KOVA_Version);
    fVersionSSL = twoCallText(fFn.KOVA_VersionSSL);
    fFn.KOVA_SetProgressCallBack(&TSorvaneHandler::progressCallBack, this);
    fFn.KOVA_SetNFCResultCallBack(&TSorvaneHandler::resultCallBack, this);
}

TSorvaneHandler::~TSorvaneHandler()
{
    closeDelivery();
    // Joins the read thread: a callback running now only posts into the
    // closed hand-over and returns.
    if (fInitOK) fFn.KOVA_Done();
}

void TSorvaneHandler::closeDelivery()
{
    fMsgWnd.close();
}

void KOVA_CALL TSorvaneHandler::progressCallBack(double overall, double step, const char* msg, int32_t msgLen,
                                                 void* userData)
{
    try {
        auto* self = static_cast<TSorvaneHandler*>(userData);
        std::string copy =
            (msg && msgLen > 0) ? std::string(msg, static_cast<size_t>(msgLen)) : std::string();
        self->fMsgWnd.post(
            [self, overall, step, copy = std::move(copy)] { self->gotProgress(overall, step, copy); });
    } catch (...) {
        // Nothing may cross back into the library.
        plat::reportCaughtException("chip read progress callback");
    }
}

void KOVA_CALL TSorvaneHandler::resultCallBack(const char* scanJson, int32_t scanJsonLength, void* userData)
{
    try {
        auto* self = static_cast<TSorvaneHandler*>(userData);
        // Parsed here, on the library's read thread: a document of many
        // megabytes takes a hundred milliseconds and more to parse, which
        // the main thread must not spend. Only the parsed result goes over.
        auto result = std::make_shared<std::unique_ptr<TSorvaneResult>>(parseResult(
            scanJson && scanJsonLength > 0 ? std::string_view(scanJson, static_cast<size_t>(scanJsonLength))
                                           : std::string_view()));
        self->fMsgWnd.post([self, result] { self->gotResult(std::move(*result)); });
    } catch (...) {
        plat::reportCaughtException("chip read result callback");
    }
}

std::unique_ptr<TSorvaneResult> TSorvaneHandler::parseResult(std::string_view document)
{
    try {
        return std::make_unique<TSorvaneResult>(std::string(document));
    } catch (...) {
        // The text of a parse error quotes the chip's answer: the type only.
        plat::reportCaughtException("chip result");
        return nullptr;
    }
}

void TSorvaneHandler::gotProgress(double overall, double step, const std::string& msg)
{
    if (FOnKOVAProgress) FOnKOVAProgress(this, overall, step, msg);
}

void TSorvaneHandler::gotResult(std::unique_ptr<TSorvaneResult> result)
{
    TPendingRead read;
    if (!fPendingReads.empty()) {
        read = fPendingReads.front();
        fPendingReads.pop_front();
    }
    if (!FOnKOVAResults) {
        plat::consoleLine("Missing CallBack for KOVA RES, this shoudl not happen !!!!!!!!!!!!!");
        return;
    }
    if (result) result->setChecksRequired(TChipChecksRequired{read.csca});
    try {
        FOnKOVAResults(this, read.id, std::move(result));
    } catch (...) {
        plat::reportCaughtException("chip result receiver");
    }
}

void TSorvaneHandler::setOnResults(TChipReadResults handler)
{
    if (!handler) {
        FOnKOVAResults = nullptr;
        return;
    }
    FOnKOVAResults = [handler = std::move(handler)](TSorvaneHandler*, uint64_t readId,
                                                    std::unique_ptr<TSorvaneResult> results) {
        handler(readId, std::move(results));
    };
}

void TSorvaneHandler::setOnProgress(TChipReadProgress handler)
{
    if (!handler) {
        FOnKOVAProgress = nullptr;
        return;
    }
    FOnKOVAProgress = [handler = std::move(handler)](TSorvaneHandler*, double overall, double step,
                                                     const std::string& msg) { handler(overall, step, msg); };
}

void TSorvaneHandler::reloadDevs()
{
    fDevices.clear();
    const int32_t n = fFn.KOVA_DeviceCount();
    for (int32_t i = 0; i < n; ++i) {
        int32_t len = 0;
        if (fFn.KOVA_DeviceName(i, nullptr, &len) != KOVA_STATUS_OK || len < 0) continue;
        std::string name(static_cast<size_t>(len), '\0');
        if (len > 0 && fFn.KOVA_DeviceName(i, name.data(), &len) != KOVA_STATUS_OK) continue;
        name.resize(static_cast<size_t>(std::max<int32_t>(0, std::min<int32_t>(len, int32_t(name.size())))));
        fDevices.push_back(std::move(name));
    }
}

std::string TSorvaneHandler::findMatchingDevice(const std::vector<std::string>& devs)
{
    reloadDevs();
    for (const auto& preferred : devs) {
        if (preferred.empty()) continue;  // an empty name matches nothing
        const std::string want = lowerAscii(preferred);
        for (const auto& dev : fDevices)
            if (lowerAscii(dev).find(want) != std::string::npos) return dev;
    }
    return {};
}

TChipReadStart TSorvaneHandler::doReadSession(const std::string& aMrz, const std::string& aDev)
{
    // Active authentication costs card time and stays off; the checks over
    // what was read decide whether the result may count.
    const bool csca = fOptions.trustStoreConfigured();
    fFn.KOVA_SETConfigBool(kCfgPerformAA, 0);
    fFn.KOVA_SETConfigBool(kCfgPerformPA, kTrue);
    fFn.KOVA_SETConfigBool(kCfgDSIntegrity, kTrue);
    fFn.KOVA_SETConfigBool(kCfgDSCSCA, csca ? kTrue : 0);
    fFn.KOVA_SETConfigBool(kCfgComSodCompare, kTrue);
    fFn.KOVA_PrivacyAllowNone();
    fFn.KOVA_SetAccessMode(1);
    const bool photo = fOptions.getPhoto();
    fFn.KOVA_SETConfigInt(kCfgReadICAODGs, photo ? kMaskDG1DG2 : kMaskDG1);
    fFn.KOVA_SETConfigInt(kCfgReadEUDLDGs, photo ? kMaskDG1DG6 : kMaskDG1);
    fFn.KOVA_SetAgeSmartMode(kTrue);
    TChipReadStart start;
    start.answer = fFn.KOVA_ReadNFC(aMrz.data(), static_cast<int32_t>(aMrz.size()), aDev.data(),
                                    static_cast<int32_t>(aDev.size()));
    if (start.answer == KOVA_STATUS_OK) {
        start.readId = ++fLastReadId;
        fPendingReads.push_back({start.readId, csca});
    }
    return start;
}

std::string TSorvaneHandler::dumpinfo() const
{
    return "Did Init : " + std::string(fInitOK ? "-1" : "0") + "\r\nInit Err: " + std::to_string(fInitError) +
           "Ver : " + fVersion;
}

TKovaAccessMode TSorvaneHandler::AccessMode() const
{
    int32_t mode = 0;
    fFn.KOVA_GetAccessMode(&mode);
    return mode == 2 ? TKovaAccessMode::amSecure : TKovaAccessMode::amFast;
}

void TSorvaneHandler::SetAccessMode(TKovaAccessMode mode)
{
    fFn.KOVA_SetAccessMode(mode == TKovaAccessMode::amSecure ? 2 : 1);
}

bool TSorvaneHandler::AgeModeSmart() const
{
    int32_t value = 0;
    fFn.KOVA_GetAgeSmartMode(&value);
    return value != 0;
}

void TSorvaneHandler::SetAgeModeSmart(bool value)
{
    fFn.KOVA_SetAgeSmartMode(value ? kTrue : 0);
}

}  // namespace velmora
