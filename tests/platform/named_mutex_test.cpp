// The single-instance lock: one holder at a time, private to the user, and
// free again as soon as its holder goes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/named_mutex.h"

namespace {

TEST(NamedMutex, OneHolderAtATimeInAPrivateFileFreedWhenTheHolderGoes)
{
    const std::string run = std::getenv("XDG_RUNTIME_DIR");
    auto first = std::make_unique<plat::NamedMutex>("BRELM_TEST_INDICATOR");
    EXPECT_FALSE(first->alreadyExists());
    EXPECT_EQ(first->path(), run + "/BRELM_TEST_INDICATOR.lock");
    struct stat st {};
    ASSERT_EQ(::stat(first->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    {
        plat::NamedMutex second("BRELM_TEST_INDICATOR");
        EXPECT_TRUE(second.alreadyExists());
    }
    EXPECT_FALSE(plat::NamedMutex("OTHER_INDICATOR").alreadyExists()) << "names are separate";

    first.reset();
    EXPECT_FALSE(plat::NamedMutex("BRELM_TEST_INDICATOR").alreadyExists());
}

TEST(NamedMutex, AFolderThatCannotBeMadeRaisesTheSystemError)
{
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    ::setenv("XDG_RUNTIME_DIR", "/proc/no-such-folder", 1);
    EXPECT_THROW(plat::NamedMutex("BRELM_TEST_INDICATOR"), std::system_error);
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
