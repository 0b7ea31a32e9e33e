#include "platform/linux/ProgramFiles.h"

#include <gtest/gtest.h>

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

    const ProgramFiles built{build / "clikora", build / "clikora-window",
                             build / "clikora-bluez.so", build / "resources"};
    const ProgramFiles installed{
        prefix / "bin" / "clikora", prefix / "libexec" / "clikora" / "clikora-window",
        prefix / "libexec" / "clikora" / "clikora-bluez.so", prefix / "share" / "clikora"};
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

}  // namespace
}  // namespace clikora::platform::linux
