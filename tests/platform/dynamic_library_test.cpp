#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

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
