// Language-file text of any shape: parsed, looked up, rewritten in memory and
// turned into the pseudo-language, without a crash or a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/lang/bork.h"
#include "app/lang/lang_ini_file.h"

using velmora::BorkText;
using velmora::TLangIniFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TLangIniFile ini = TLangIniFile::fromText(text);
    for (const char* key : {"displayname", "code"}) (void)ini.read("languageinfo", key);
    // Section and key taken from the input itself.
    const size_t cut = size / 2;
    if (auto v = ini.read(text.substr(0, cut / 2), text.substr(cut / 2, cut - cut / 2)))
        (void)BorkText(QString::fromUtf8(v->data(), static_cast<qsizetype>(v->size())));
    (void)BorkText(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
