#include "app/clients/uQuorvix.h"

#include <cstring>
#include <mutex>
#include <string_view>

namespace velmora {

namespace {

std::string fieldText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Position of the first occurrence of `what` in `text`, ignoring ASCII case.
std::size_t findIgnoringCase(std::string_view text, std::string_view what)
{
    if (what.empty() || what.size() > text.size()) return std::string::npos;
    for (std::size_t i = 0; i + what.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < what.size() && asciiLower(text[i + k]) == asciiLower(what[k])) ++k;
        if (k == what.size()) return i;
    }
    return std::string::npos;
}

void removeFirst(std::string& text, std::string_view what)
{
    const std::size_t at = findIgnoringCase(text, what);
    if (at != std::string::npos) text.erase(at, what.size());
}

struct TQuorvixBinding {
    lintara::TLibraryLoader loader{lintara::kQuorvixLibrary};
    std::mutex bindLock;
    TQuorvixFunctions table;
};

TQuorvixBinding& binding()
{
    static TQuorvixBinding instance;
    return instance;
}

}  // namespace

std::string TScannerDeviceInfo::name() const
{
    return fieldText(Name, sizeof Name);
}

std::string TScannerDeviceInfo::desc() const
{
    return fieldText(Desc, sizeof Desc);
}

std::string TScannerDeviceInfo::info() const
{
    return fieldText(Info, sizeof Info);
}

std::string TScannerDeviceInfo::cleanName() const
{
    std::string text = name();
    removeFirst(text, kQuorvixBrandDomain);
    removeFirst(text, kQuorvixBrand);
    return text;
}

lintara::TLibraryLoader& quorvixLoader()
{
    return binding().loader;
}

bool LoadQuorvixLibrary()
{
    return binding().loader.load();
}

void* LoadQuorvixFunction(const char* name, bool required)
{
    return binding().loader.loadFunction(name, required);
}

void BindQuorvixFunctions()
{
    TQuorvixBinding& b = binding();
    std::lock_guard<std::mutex> guard(b.bindLock);
    if (b.table.QV_Init) return;
    // Filled as a copy and published whole, so a failed bind leaves no
    // half-filled table behind and a retry raises the same text.
    TQuorvixFunctions t;
    lintara::TLibraryLoader& l = b.loader;
    l.bindFunction("QV_Init", t.QV_Init);
    l.bindFunction("QV_Done", t.QV_Done);
    l.bindFunction("QV_Version", t.QV_Version);
    l.bindFunction("QV_VersionExtras", t.QV_VersionExtras);
    l.bindFunction("QV_ScanForScannerDevices", t.QV_ScanForScannerDevices);
    l.bindFunction("QV_EnumScanners", t.QV_EnumScanners);
    l.bindFunction("QV_DrawScannerIcon", t.QV_DrawScannerIcon);
    l.bindFunction("QV_SetErrorCallBack", t.QV_SetErrorCallBack);
    l.bindFunction("QV_SetDataCallBack", t.QV_SetDataCallBack);
    l.bindFunction("QV_SetEventCallBack", t.QV_SetEventCallBack);
    l.bindFunction("QV_Connect", t.QV_Connect);
    l.bindFunction("QV_Disconnect", t.QV_Disconnect);
    l.bindFunction("QV_IsConnected", t.QV_IsConnected);
    l.bindFunction("QV_GetBarcodesEnabled", t.QV_GetBarcodesEnabled);
    l.bindFunction("QV_GetImagesEnabled", t.QV_GetImagesEnabled);
    l.bindFunction("QV_SetBarcodesEnabled", t.QV_SetBarcodesEnabled);
    l.bindFunction("QV_SetImagesEnabled", t.QV_SetImagesEnabled);
    l.bindFunction("QV_GetPrefferedNFCDevicesCount", t.QV_GetPrefferedNFCDevicesCount);
    l.bindFunction("QV_GetPrefferedNFCDeviceInfo", t.QV_GetPrefferedNFCDeviceInfo);
    l.bindFunction("QV_ConnectedSerial", t.QV_ConnectedSerial);
    l.bindFunction("QV_GetConnectedDeviceInfo", t.QV_GetConnectedDeviceInfo);
    b.table = t;
}

const TQuorvixFunctions& quorvixFunctions()
{
    return binding().table;
}

void ReleaseQuorvixLibrary()
{
    TQuorvixBinding& b = binding();
    std::lock_guard<std::mutex> guard(b.bindLock);
    b.table = TQuorvixFunctions{};
    b.loader.release();
}

void SetQuorvixLibraryFolder(const std::string& folder)
{
    binding().loader.setFolder(folder);
}

}  // namespace velmora
