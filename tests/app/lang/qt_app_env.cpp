// One QApplication for the whole test program (widgets need it).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Qt wants the runtime folder to exist (private to the user).
        if (const char* run = std::getenv("XDG_RUNTIME_DIR")) {
            std::filesystem::create_directories(run);
            std::filesystem::permissions(run, std::filesystem::perms::owner_all);
        }
        static int argc = 1;
        static char name[] = "app_lang_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// gtest owns registered environments.
[[maybe_unused]] ::testing::Environment* const kQtEnv =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace
