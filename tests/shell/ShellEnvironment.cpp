#include <CoreTestSupport.h>
#include <TempDir.h>
#include <UiTestEnvironment.h>

#include <context/ApplicationClasses.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace
{
/** A home, XDG folders and a runtime folder of the program's own, the generic desktop of xdg-utils, and no
    proxy: the program, xdg-mime and xdg-open run here as on a desktop that is nobody's. */
class ShellEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        home = std::make_unique<kwtest::TempDir> ("kwshell");
        kwtest::useAsHome (home->path());
        const auto runtime = home->path() / "run";
        std::filesystem::create_directories (runtime);
        ::chmod (runtime.c_str(), 0700);
        ::setenv ("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv ("XDG_CURRENT_DESKTOP", "X-Generic", 1);
        ::unsetenv ("DESKTOP_SESSION");
        ::unsetenv ("KDE_FULL_SESSION");
        ::unsetenv ("GNOME_DESKTOP_SESSION_ID");
        kwtest::clearProxyEnvironment();
    }

    void TearDown() override { home.reset(); }

private:
    std::unique_ptr<kwtest::TempDir> home;
};

[[maybe_unused]] auto* const shellEnvironment = ::testing::AddGlobalTestEnvironment (new ShellEnvironment());
[[maybe_unused]] auto* const uiEnvironment = ::testing::AddGlobalTestEnvironment (new kwtest::UiTestEnvironment (registerApplicationFaces));
} // namespace
