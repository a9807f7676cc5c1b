#include "app/clients/uQuorvix.h"

#include <cstring>
#include <string_view>

#include "mrz_client/library_binding.h"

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

lintara::TLibraryBinding<TQuorvixFunctions>& binding()
{
    static lintara::TLibraryBinding<TQuorvixFunctions> instance{lintara::kQuorvixLibrary};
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
    return binding().loader();
}

bool LoadQuorvixLibrary()
{
    return binding().load();
}

void* LoadQuorvixFunction(const char* name, bool required)
{
    return binding().loadFunction(name, required);
}

void BindQuorvixFunctions()
{
    binding().bind();
}

const TQuorvixFunctions& quorvixFunctions()
{
    return binding().table();
}

void ReleaseQuorvixLibrary()
{
    binding().release();
}

void SetQuorvixLibraryFolder(const std::string& folder)
{
    binding().setFolder(folder);
}

}  // namespace velmora
