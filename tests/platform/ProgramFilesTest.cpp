#include "platform/linux/ProgramFiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes/TemporaryFolder.h"

namespace clikora::platform::linux {
namespace {

namespace fs = std::filesystem;

// Either program finds the other and the resources, in a build folder and installed, so that a
// windowed start reaches the window program and the autostart entry always names the launcher.
TEST(ProgramFilesTest, BothProgramsFindTheSameFilesBuiltAndInstalled) {
    const clikora::testing::TemporaryFolder temporary("program-files");
    const fs::path build = temporary.path() / "build";
    const fs::path prefix = temporary.path() / "usr";
    fs::create_directories(build / "resources");
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "libexec" / "clikora");
    fs::create_directories(prefix / "share" / "clikora");

    const ProgramFiles built{build / "clikora",
                             build / "clikora-window",
                             build / "clikora-bluez.so",
                             build / "resources",
                             {}};
    const ProgramFiles installed{prefix / "bin" / "clikora",
                                 prefix / "libexec" / "clikora" / "clikora-window",
                                 prefix / "libexec" / "clikora" / "clikora-bluez.so",
                                 prefix / "share" / "clikora",
                                 {}};
    for (const auto& expected : {built, installed}) {
        for (const auto& executable : {expected.launcher, expected.windowProgram}) {
            const auto found = ProgramFiles::around(executable);
            EXPECT_EQ(found.launcher, expected.launcher) << executable;
            EXPECT_EQ(found.windowProgram, expected.windowProgram) << executable;
            EXPECT_EQ(found.bluezModule, expected.bluezModule) << executable;
            EXPECT_EQ(found.resources, expected.resources) << executable;
        }
    }
}

// The grant command names a script that exists, absolute so that it works from any folder: the
// checkout's when the build folder sits where the presets put it, the installed one beside the
// window program; none where the script is not found.
TEST(ProgramFilesTest, TheGrantCommandNamesTheScriptOfTheLayoutItRunsIn) {
    const clikora::testing::TemporaryFolder temporary("grant-command");
    const fs::path root = temporary.path();
    const auto file = [&](const fs::path& relative) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << "#!/bin/sh\n";
    };
    const auto folder = [&](const fs::path& relative) { fs::create_directories(root / relative); };
    // Built in a checkout, built outside one, installed with and without the script, and a
    // checkout whose path needs quoting.
    folder("checkout/build/default/resources");
    file("checkout/scripts/install-udev-rules.sh");
    folder("elsewhere/build/resources");
    folder("usr/bin");
    file("usr/libexec/clikora/install-udev-rules.sh");
    folder("opt/bin");
    folder("opt/libexec/clikora");
    folder("it's mine/build/default/resources");
    file("it's mine/scripts/install-udev-rules.sh");

    const std::string checkoutScript = (root / "checkout/scripts/install-udev-rules.sh").string();
    const std::string installedScript =
        (root / "usr/libexec/clikora/install-udev-rules.sh").string();
    const struct {
        fs::path executable;
        std::optional<std::string> command;
    } cases[] = {
        {"checkout/build/default/clikora", "sudo " + checkoutScript},
        {"checkout/build/default/clikora-window", "sudo " + checkoutScript},
        {"elsewhere/build/clikora", std::nullopt},
        {"usr/bin/clikora", "sudo " + installedScript},
        {"usr/libexec/clikora/clikora-window", "sudo " + installedScript},
        {"opt/bin/clikora", std::nullopt},
        {"opt/libexec/clikora/clikora-window", std::nullopt},
        {"it's mine/build/default/clikora",
         "sudo '" + root.string() + "/it'\\''s mine/scripts/install-udev-rules.sh'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgramFiles::around(root / c.executable).grantAccessCommand(), c.command)
            << c.executable;
    }
}

}  // namespace
}  // namespace clikora::platform::linux
