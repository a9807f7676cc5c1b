// The library's exported functions over its one manager (uDLLManager).
// Every export copies the manager pointer under the life lock and works on
// its copy, so KOVA_Done running beside another export never frees what
// that export uses; KOVA_Done waits for the read thread outside the lock.
// No exception leaves an export: each runs in the export guard, which
// answers the export's failure value and says in the console sink what it caught.
#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "chip_reading/Authentication/uBrelmContainerFile.h"
#include "chip_reading/access/sm_cipher.h"
#include "chip_reading/access/uAPDUs.h"
#include "chip_reading/api/library_load.h"
#include "chip_reading/api/sorvane_api.h"
#include "chip_reading/api/uDLLManager.h"
#include "chip_reading/result/uCardFileDisector.h"
#include "mrz_client/library_loader.h"
#include "mrz_client/uLintaraHandler.h"
#include "platform/export_guard.h"
#include "platform/own_file_loader.h"

namespace sorvane {
namespace {

constexpr const char* kVersion = "1.1.3alpha";

// The public statuses (sorvane_api.h) by the short names used here.
constexpr int32_t ksOK = KOVA_STATUS_OK;
constexpr int32_t ksNotInitialised = KOVA_STATUS_NOT_INITIALISED;
constexpr int32_t ksAlreadyInitialised = KOVA_STATUS_ALREADY_INITIALISED;
constexpr int32_t ksUnknownReader = KOVA_STATUS_UNKNOWN_READER;
constexpr int32_t ksUnknownSetting = KOVA_STATUS_UNKNOWN_SETTING;
constexpr int32_t ksUnknownFamily = KOVA_STATUS_UNKNOWN_FAMILY;
constexpr int32_t ksBadArgument = KOVA_STATUS_BAD_ARGUMENT;
constexpr int32_t ksBusy = KOVA_STATUS_BUSY;

constexpr int32_t kFamilyICAO = 1;
constexpr int32_t kFamilyEUDL = 2;
constexpr int32_t kSupportedICAO = 0xD886;  // 1, 2, 7, 11, 12, 14, 15
constexpr int32_t kSupportedEUDL = 0x7862;  // 1, 5, 6, 11, 12, 13, 14

constexpr std::array<std::array<const char*, 2>, 16> kDGDescriptions = {{
    {"Data Recorded in MRZ", "License Holder Demographic Data"},
    {"Encoded Identification Features - FACE(s)", "Non Biometric License Holder Data"},
    {"Encoded Identification Features - FINGER(s)", "Details on Issuing Authority"},
    {"Encoded Identification Features - IRIS(s)", "License Holder Portrait Image"},
    {"Displayed Identification Features - PORTRAIT", "License Holder Signature Image"},
    {"Reserved", "License Holder Face Image"},
    {"Displayed Identification Features - SIGNATURE or USUAL MARK", "Biometric Data for Fingerprint"},
    {"Encoded Security Features - DATA FEATURE(s)", "Biometric Data for Iris"},
    {"Encoded Security Features - STRUCTURE FEATURE(s)", "Encoded Security Features - STRUCTURE FEATURE(s)"},
    {"Encoded Security Features - SUBSTANCE FEATURE(s)", "Encoded Security Features - SUBSTANCE FEATURE(s)"},
    {"Additional Personal Detail(s)", "Additional Personal Detail(s)"},
    {"Additional Document Detail(s)", "Additional Document Detail(s)"},
    {"Optional Detail(s)", "Active Authentication Public Key Info"},
    {"Secondary Security Info(s)", "Secondary Security Info(s)"},
    {"Active Authentication Public Key Info", "Reserved"},
    {"Person(s) to Notify", "Reserved"},
}};

constexpr std::array<TConfigSetting, 7> kPrivacySettings = {
    csShowPrivacyItems,    csPrivacyElementPersonalNumber, csPrivacyElementDocumentNumber,
    csPrivacyElementPhoto, csPrivacyElementBirthDate,      csPrivacyElementNames,
    csPrivacyElementMrz,
};

// The process-wide state: never destroyed, so a host that ends without
// KOVA_Done leaves the read thread to the process's end instead of joining it
// from an exit-time destructor.
//
// The MRZ client is made once, when the library loads, and kept for the
// whole load: managers come and go with KOVA_Init/KOVA_Done, but only the
// end of the process would end the MRZ library for this client (and at
// that point it may already be gone, so MRZ_Done is not called).
struct TLibraryState {
    std::mutex life;
    std::shared_ptr<TDLLManager> manager;
    plat::OwnFileLoader ownFile;
    std::unique_ptr<lintara::TLintaraHandler> mrz;
};

TLibraryState& state()
{
    static TLibraryState* s = new TLibraryState;
    return *s;
}

std::shared_ptr<TDLLManager> manager()
{
    TLibraryState& s = state();
    std::lock_guard<std::mutex> guard(s.life);
    return s.manager;
}

int32_t clampedSize(const std::string& text)
{
    return static_cast<int32_t>(std::min<std::size_t>(text.size(), std::numeric_limits<int32_t>::max()));
}

// With no buffer the full length; with one at most *length bytes, no zero.
// A negative *length copies nothing.
int32_t copyTwoCall(const std::string& text, char* buffer, int32_t* length)
{
    if (!length) return ksBadArgument;
    if (!buffer) {
        *length = clampedSize(text);
        return ksOK;
    }
    if (*length < 0) return ksOK;
    const int32_t n = std::min(*length, clampedSize(text));
    if (n > 0) std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
    *length = n;
    return ksOK;
}

// A buffer is needed; a *length of zero or less copies nothing and stays.
int32_t copyImmediate(const std::string& text, char* buffer, int32_t* length)
{
    if (!length || !buffer) return ksBadArgument;
    if (*length <= 0) return ksOK;
    const int32_t n = std::min(*length, clampedSize(text));
    std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
    *length = n;
    return ksOK;
}

std::optional<TConfigSetting> familyMask(int32_t family)
{
    if (family == kFamilyICAO) return csReadICAODGs;
    if (family == kFamilyEUDL) return csReadEUDLDGs;
    return std::nullopt;
}

// Data group n is bit n modulo 32 (a negative n too, without a negative
// shift).
uint32_t dgBit(int32_t dg)
{
    return 1u << (static_cast<uint32_t>(dg) & 31u);
}

std::string sslVersionText()
{
    char number[32];
    std::snprintf(number, sizeof number, "%09lX", static_cast<unsigned long>(OpenSSL_version_num()));
    return std::string(OpenSSL_version(OPENSSL_VERSION)) + " - 0x" + number;
}

// Our exception types whose texts the export guard may write: fixed words
// and numbers of ours, never chip data or an MRZ. The chip-data errors
// (EChipDataError and its kin) can quote what the chip sent, and the MRZ
// client's and the standard library's errors what they were fed: those are
// written by type alone.
void allowPlainTexts()
{
    plat::allowMessagesOf<ECipherError,                // a cipher or key length of ours
                          EAPDUError,                  // a command's lengths
                          EDecompressionError,         // zlib's verdict on the trust store
                          EInvalidCast,                // two class names
                          lintara::ELibraryLoadError>  // a library's path and the loader's text
        ();
}

// Without the MRZ library the chip library cannot work: the loader's text
// goes out through the console sink and KOVA_Init refuses.
void makeMrzClient(TLibraryState& s)
{
    try {
        s.mrz = std::make_unique<lintara::TLintaraHandler>();
    } catch (...) {
        plat::reportCaughtException("MRZ library binding");
    }
}

// The library holds its own file while loaded (a host's release cannot
// unmap it under the read thread), keeps its MRZ client and the test
// settings, and fills the inspect data types.
__attribute__((constructor)) void libraryLoaded()
{
    try {
        allowPlainTexts();
        TLibraryState& s = state();
        s.ownFile.load(reinterpret_cast<const void*>(&libraryLoaded));
        makeMrzClient(s);
        libraryLoadSteps();
    } catch (...) {
        plat::reportCaughtException("library load");
    }
}

__attribute__((destructor)) void libraryUnloaded()
{
    try {
        libraryUnloadSteps();
    } catch (...) {
        plat::reportCaughtException("library unload");
    }
}

}  // namespace
}  // namespace sorvane

using namespace sorvane;

extern "C" {

int32_t KOVA_Init(const char* /*hostId*/, int32_t /*hostIdLength*/)
{
    // The host's identification is kept nowhere.
    return plat::guardExport("KOVA_Init", ksBadArgument, [] {
        TLibraryState& s = state();
        std::lock_guard<std::mutex> guard(s.life);
        if (s.manager) return ksAlreadyInitialised;
        // No MRZ library, no chip library (the load already said why).
        if (!s.mrz) return ksNotInitialised;
        s.manager = std::make_shared<TDLLManager>(*s.mrz);
        return ksOK;
    });
}

int32_t KOVA_Done(void)
{
    return plat::guardExport("KOVA_Done", ksBadArgument, [] {
        TLibraryState& s = state();
        std::shared_ptr<TDLLManager> m;
        {
            std::lock_guard<std::mutex> guard(s.life);
            if (!s.manager) return ksNotInitialised;
            // From inside a callback: the read thread cannot wait for itself.
            if (s.manager->onReadThread()) return ksBusy;
            m = std::move(s.manager);
        }
        // Exports from now on (a callback's too) answer
        // KOVA_STATUS_NOT_INITIALISED; the read under way ends with its
        // callback before stop returns.
        m->stop();
        return ksOK;
    });
}

int32_t KOVA_Version(char* buffer, int32_t* length)
{
    return plat::guardExport("KOVA_Version", ksBadArgument, [&] {
        if (!manager()) return ksNotInitialised;
        return copyTwoCall(kVersion, buffer, length);
    });
}

int32_t KOVA_VersionMRZ(char* buffer, int32_t* length)
{
    return plat::guardExport("KOVA_VersionMRZ", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        return copyTwoCall(m->mrzClient().Version(), buffer, length);
    });
}

int32_t KOVA_VersionSSL(char* buffer, int32_t* length)
{
    return plat::guardExport("KOVA_VersionSSL", ksBadArgument, [&] {
        if (!manager()) return ksNotInitialised;
        return copyTwoCall(sslVersionText(), buffer, length);
    });
}

int32_t KOVA_DeviceCount(void)
{
    return plat::guardExport("KOVA_DeviceCount", 0, [] {
        const auto m = manager();
        return m ? m->numDevices() : 0;
    });
}

int32_t KOVA_DeviceName(int32_t index, char* buffer, int32_t* length)
{
    return plat::guardExport("KOVA_DeviceName", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        if (!length) return ksBadArgument;
        std::string name;
        if (!m->deviceName(index, name)) {
            *length = 0;
            return ksUnknownReader;
        }
        return copyTwoCall(name, buffer, length);
    });
}

int32_t KOVA_SetProgressCallBack(TCB_KOVA_Progress callback, void* userData)
{
    return plat::guardExport("KOVA_SetProgressCallBack", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        m->setProgressCallback(callback, userData);
        return ksOK;
    });
}

int32_t KOVA_SetNFCResultCallBack(TCB_KOVA_NFCResults callback, void* userData)
{
    return plat::guardExport("KOVA_SetNFCResultCallBack", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        m->setResultCallback(callback, userData);
        return ksOK;
    });
}

int32_t KOVA_SETConfigBool(int32_t number, int32_t value)
{
    return plat::guardExport("KOVA_SETConfigBool", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        const auto setting = m->Config().boolSettingByNumber(number);
        if (!setting) return ksUnknownSetting;
        m->Config().setBool(*setting, value != 0);
        return ksOK;
    });
}

int32_t KOVA_GETConfigBool(int32_t number, int32_t* value)
{
    return plat::guardExport("KOVA_GETConfigBool", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        if (!value) return ksBadArgument;
        const auto setting = m->Config().boolSettingByNumber(number);
        if (!setting) return ksUnknownSetting;
        *value = m->Config().getBool(*setting) ? -1 : 0;
        return ksOK;
    });
}

int32_t KOVA_SETConfigInt(int32_t number, int32_t value)
{
    return plat::guardExport("KOVA_SETConfigInt", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        const auto setting = m->Config().intSettingByNumber(number);
        if (!setting) return ksUnknownSetting;
        m->Config().setInt(*setting, value);
        return ksOK;
    });
}

int32_t KOVA_GETConfigInt(int32_t number, int32_t* value)
{
    return plat::guardExport("KOVA_GETConfigInt", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        if (!value) return ksBadArgument;
        const auto setting = m->Config().intSettingByNumber(number);
        if (!setting) return ksUnknownSetting;
        *value = m->Config().getInt(*setting);
        return ksOK;
    });
}

int32_t KOVA_GETConfigAsRawStringByName(const char* name, int32_t nameLength, char* buffer, int32_t* length)
{
    return plat::guardExport("KOVA_GETConfigAsRawStringByName", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        if (!length || !buffer || !name || nameLength < 0) return ksBadArgument;
        const std::string key(name, static_cast<std::size_t>(nameLength));
        if (!m->Config().SettingExists(key)) return ksBadArgument;
        return copyImmediate(m->Config().propAsString(key, ""), buffer, length);
    });
}

int32_t KOVA_ConfigNamesCount(void)
{
    return plat::guardExport("KOVA_ConfigNamesCount", -1, [] {
        const auto m = manager();
        return m ? m->Config().SettingsCount() : -1;
    });
}

int32_t KOVA_GetConfigNameByIDX(int32_t index, char* buffer, int32_t* length)
{
    return plat::guardExport("KOVA_GetConfigNameByIDX", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        if (!length || !buffer || index < 0 || index >= m->Config().SettingsCount()) return ksBadArgument;
        return copyImmediate(m->Config().SettingNameFor(index), buffer, length);
    });
}

static int32_t setPrivacy(const char* where, bool allow)
{
    return plat::guardExport(where, ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        for (TConfigSetting s : kPrivacySettings) m->Config().setBool(s, allow);
        return ksOK;
    });
}

int32_t KOVA_PrivacyAllowAll(void)
{
    return setPrivacy("KOVA_PrivacyAllowAll", true);
}

int32_t KOVA_PrivacyAllowNone(void)
{
    return setPrivacy("KOVA_PrivacyAllowNone", false);
}

int32_t KOVA_SetReadDG(int32_t dg, int32_t family, int32_t flag)
{
    return plat::guardExport("KOVA_SetReadDG", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        const auto mask = familyMask(family);
        if (!mask) return ksUnknownFamily;
        // One read-modify-write, so two hosts' changes to different groups
        // both stay.
        TScanSessionConfig& cfg = m->Config();
        const uint32_t bit = dgBit(dg);
        if (flag != 0)
            cfg.orInt(*mask, bit);
        else
            cfg.andInt(*mask, ~bit);
        return ksOK;
    });
}

int32_t KOVA_GetReadDG(int32_t dg, int32_t family, int32_t* value)
{
    return plat::guardExport("KOVA_GetReadDG", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        if (!value) return ksBadArgument;
        const auto mask = familyMask(family);
        if (!mask) return ksUnknownFamily;
        *value = (static_cast<uint32_t>(m->Config().getInt(*mask)) & dgBit(dg)) != 0 ? -1 : 0;
        return ksOK;
    });
}

int32_t KOVA_GetDGsSupported(int32_t family)
{
    return plat::guardExport("KOVA_GetDGsSupported", 0, [&] {
        if (!manager()) return 0;
        return family == kFamilyICAO ? kSupportedICAO : family == kFamilyEUDL ? kSupportedEUDL : 0;
    });
}

int32_t KOVA_GetDGDesc(int32_t dg, int32_t family, char* buffer, int32_t* length)
{
    return plat::guardExport("KOVA_GetDGDesc", ksBadArgument, [&] {
        if (!manager()) {
            if (length) *length = 0;
            return ksNotInitialised;
        }
        std::string text = "Unknown";
        if ((family == kFamilyICAO || family == kFamilyEUDL) && dg >= 1 && dg <= 16)
            text = kDGDescriptions[static_cast<std::size_t>(dg - 1)][static_cast<std::size_t>(family - 1)];
        return copyImmediate(text, buffer, length);
    });
}

int32_t KOVA_ParseMRZ(const char* mrz, int32_t mrzLength, TCB_KOVA_NFCResults callback, void* userData)
{
    return plat::guardExport("KOVA_ParseMRZ", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        if (!mrz || !callback || mrzLength < 0) return ksBadArgument;
        const std::string text(mrz, static_cast<std::size_t>(mrzLength));
        // The client parses and copies as one unit; the callback runs after.
        const std::string json = m->mrzClient().ParseMRZToJSON(text);
        try {
            callback(json.c_str(), clampedSize(json), userData);
        } catch (...) {
            plat::reportCaughtException("KOVA_ParseMRZ result callback");
        }
        return ksOK;
    });
}

int32_t KOVA_ReadNFC(const char* mrz, int32_t mrzLength, const char* readerName, int32_t readerNameLength)
{
    return plat::guardExport("KOVA_ReadNFC", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        if (!mrz || mrzLength <= 0 || !readerName || readerNameLength <= 0) return ksBadArgument;
        switch (m->doRead(std::string(mrz, static_cast<std::size_t>(mrzLength)),
                          std::string(readerName, static_cast<std::size_t>(readerNameLength)))) {
            case TQueueResult::Queued:
                return ksOK;
            case TQueueResult::NoSuchReader:
                return ksUnknownReader;
            case TQueueResult::Busy:
                break;
        }
        return ksBusy;
    });
}

int32_t KOVA_SetAgeSmartMode(int32_t flag)
{
    return plat::guardExport("KOVA_SetAgeSmartMode", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        m->Config().setBool(csAgeModeSmartScan, flag != 0);
        return ksOK;
    });
}

int32_t KOVA_GetAgeSmartMode(int32_t* value)
{
    return plat::guardExport("KOVA_GetAgeSmartMode", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        if (!value) return ksBadArgument;
        *value = m->Config().getBool(csAgeModeSmartScan) ? -1 : 0;
        return ksOK;
    });
}

int32_t KOVA_SetAccessMode(int32_t mode)
{
    return plat::guardExport("KOVA_SetAccessMode", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        if (mode != kAccessModeFast && mode != kAccessModeSecure) return ksBadArgument;
        m->Config().setInt(csAccessMode, mode);
        return ksOK;
    });
}

int32_t KOVA_GetAccessMode(int32_t* value)
{
    return plat::guardExport("KOVA_GetAccessMode", ksBadArgument, [&] {
        const auto m = manager();
        if (!m) return ksNotInitialised;
        if (!value) return ksBadArgument;
        *value = m->Config().getInt(csAccessMode);
        return ksOK;
    });
}

}  // extern "C"
