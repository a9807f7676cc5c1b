// liblintara.so exports exactly the twelve MRZ_ functions: everything else
// (the parsing core, the platform layer, the own-file loader) is hidden, so
// the copies of shared helpers in other deliverables never meet its globals.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/elf_symbols.h"
#include "tests/support/lintara_lib.h"

namespace {

const std::set<std::string> kExports = {
    "MRZ_Init",
    "MRZ_Done",
    "MRZ_Version",
    "MRZ_Parse",
    "MRZ_GetResult",
    "MRZ_SetParam",
    "MRZ_GetParam",
    "MRZ_SetParamValue",
    "MRZ_GetParamValue",
    "MRZ_GETConfigAsRawStringByName",
    "MRZ_ConfigNamesCount",
    "MRZ_GetConfigNameByIDX",
};

TEST(LintaraSymbols, ExactlyTheTwelveExportsAreVisible)
{
    std::string error;
    const auto names = definedDynamicSymbols(lintaraPath(), error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(names, kExports);
}

TEST(LintaraSymbols, InternalHelpersCannotBeBound)
{
    ASSERT_TRUE(lintara().ok()) << lintara().error;
    void* h = lintara().handle;
    for (const auto& name : kExports) EXPECT_NE(dlsym(h, name.c_str()), nullptr) << name;
    // Units of the core and the platform layer, by their C++ names.
    for (const char* name : {"_Z15loadMrzSettingsv", "_Z15saveMrzSettingsv", "_Z9mrzParamsv", "_Z9isMrzCharc",
                             "_ZN8TMrzData13fromRawStringESt17basic_string_viewIcSt11char_traitsIcEE",
                             "_ZN4plat12modulePathOfB5cxx11EPKv"})
        EXPECT_EQ(dlsym(h, name), nullptr) << name;
}

}  // namespace
