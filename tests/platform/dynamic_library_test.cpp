#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using plat::DynamicLibrary;

TEST(DynamicLibrary, OpensOnlyAbsolutePaths)
{
    DynamicLibrary lib;
    EXPECT_FALSE(lib.open("libc.so.6"));
    EXPECT_NE(lib.lastError().find("not an absolute path"), std::string::npos);
    EXPECT_FALSE(lib.open("/nonexistent/libnothing.so"));
    EXPECT_NE(lib.lastError().find("libnothing.so"), std::string::npos);
    EXPECT_FALSE(lib.isOpen());
}

TEST(DynamicLibrary, BindsFunctionsByName)
{
    DynamicLibrary lib;
    const char* candidates[] = {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6"};
    bool opened = false;
    for (auto c : candidates)
        if (lib.open(c)) {
            opened = true;
            break;
        }
    ASSERT_TRUE(opened) << lib.lastError();
    double (*cosFn)(double) = nullptr;
    ASSERT_TRUE(lib.bind("cos", cosFn));
    EXPECT_DOUBLE_EQ(cosFn(0.0), 1.0);
    void (*missing)() = nullptr;
    EXPECT_FALSE(lib.bind("no_such_function_here", missing));
    EXPECT_NE(lib.lastError().find("no_such_function_here"), std::string::npos);
    DynamicLibrary moved = std::move(lib);
    EXPECT_TRUE(moved.isOpen());
    EXPECT_FALSE(lib.isOpen());
}

namespace {

bool mappedInThisProcess(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(path) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(DynamicLibrary, OpenLoadedReferencesOnlyALibraryAlreadyInTheProcess)
{
    // A system library nothing here links: openLoaded must not load it.
    const std::string absent = "/lib/x86_64-linux-gnu/libanl.so.1";
    ASSERT_TRUE(std::filesystem::exists(absent));
    ASSERT_FALSE(mappedInThisProcess(absent));
    DynamicLibrary lib;
    EXPECT_FALSE(lib.openLoaded(absent));
    EXPECT_EQ(lib.lastError(), absent + ": not loaded in this process");
    EXPECT_FALSE(lib.isOpen());
    EXPECT_FALSE(mappedInThisProcess(absent));
    EXPECT_FALSE(lib.openLoaded("libanl.so.1"));
    EXPECT_NE(lib.lastError().find("not an absolute path"), std::string::npos);

    // Once loaded, a second reference is taken and closed on its own.
    DynamicLibrary first;
    ASSERT_TRUE(first.open(absent)) << first.lastError();
    EXPECT_TRUE(lib.openLoaded(absent)) << lib.lastError();
    EXPECT_EQ(lib.path(), absent);
    lib.close();
    EXPECT_FALSE(lib.isOpen());
    EXPECT_TRUE(first.isOpen());
}
