// One QApplication for the whole test program: widgets need it, and the
// clients hand library callbacks to its (main) thread's event loop. Link the
// object library brelm_test_qt_app.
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
        static char name[] = "brelm_tests";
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
