#include "platform/linux/SingleInstanceLock.h"

#include "platform/linux/FileUserDefaults.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "fakes/TemporaryFolder.h"

namespace clikora::platform::linux {
namespace {

namespace fs = std::filesystem;

bool isHeldElsewhereForAnotherProcess(const fs::path& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        const SingleInstanceLock attempt(file);
        ::_exit(attempt.isHeldElsewhere() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SingleInstanceLockTest, OneHolderAtATimeAndTheFileOutlivesIt) {
    const clikora::testing::TemporaryFolder temporary("lock");
    const fs::path file = temporary.path() / "missing folder" / "app.lock";
    {
        const SingleInstanceLock first(file);
        ASSERT_TRUE(first.isHeld()) << first.failure().value_or("");
        EXPECT_FALSE(first.folderProblem());
        // A second open of the file is a second holder, as another process would be.
        const SingleInstanceLock second(file);
        EXPECT_FALSE(second.isHeld());
        EXPECT_TRUE(second.isHeldElsewhere());
        EXPECT_FALSE(second.failure());
    }
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_TRUE(SingleInstanceLock(file).isHeld());
}

TEST(SingleInstanceLockTest, AnotherProcessHoldingItIsSeen) {
    const clikora::testing::TemporaryFolder temporary("lock");
    const fs::path file = temporary.path() / "app.lock";
    const SingleInstanceLock held(file);
    ASSERT_TRUE(held.isHeld());
    EXPECT_TRUE(isHeldElsewhereForAnotherProcess(file));
}

TEST(SingleInstanceLockTest, WhatCannotBeLockedIsAFailureNotAHang) {
    const clikora::testing::TemporaryFolder temporary("lock");
    const fs::path folder = temporary.path();
    ASSERT_EQ(::mkfifo((folder / "fifo.lock").c_str(), 0600), 0);
    fs::create_symlink(folder / "target", folder / "link.lock");
    std::ofstream(folder / "file") << "a file where a folder should be";
    for (const fs::path& file :
         {folder / "fifo.lock", folder / "link.lock", folder / "file" / "app.lock"}) {
        const SingleInstanceLock lock(file);
        EXPECT_FALSE(lock.isHeld()) << file;
        EXPECT_FALSE(lock.isHeldElsewhere()) << file;
        EXPECT_TRUE(lock.failure()) << file;
    }
    EXPECT_FALSE(fs::exists(folder / "target"));
}

TEST(SingleInstanceLockTest, LivesBesideTheSettingsFileWithOrWithoutARuntimeFolder) {
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    ::setenv("XDG_CONFIG_HOME", "/config", 1);
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(SingleInstanceLock::defaultPath("id"), fs::path("/config/id.lock"));
    EXPECT_EQ(FileUserDefaults::defaultPath("id").parent_path(), fs::path("/config"));
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstanceLock::defaultPath("id"), fs::path("/config/id.lock"));
    oldRuntime ? ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1)
               : ::unsetenv("XDG_RUNTIME_DIR");
    oldConfig ? ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}

// A folder that cannot be written (a read-only ~/.config, a home folder that is not there) does
// not stop the program: a name of the user's, made from the file's path, stands in for the file,
// with one holder at a time in any process, and free again once its holder is gone.
TEST(SingleInstanceLockTest, WhereTheFolderCannotBeMadeANameStandsInForTheFile) {
    const clikora::testing::TemporaryFolder temporary("lock");
    // Nothing can be made under /proc, not even by root.
    const fs::path file =
        fs::path("/proc/clikora-no-such-folder") / temporary.path().filename() / "app.lock";
    {
        const SingleInstanceLock first(file);
        ASSERT_TRUE(first.isHeld()) << first.failure().value_or("");
        ASSERT_TRUE(first.folderProblem());
        EXPECT_NE(first.folderProblem()->find("Could not create"), std::string::npos);
        const SingleInstanceLock second(file);
        EXPECT_FALSE(second.isHeld());
        EXPECT_TRUE(second.isHeldElsewhere());
        EXPECT_FALSE(second.failure());
        EXPECT_TRUE(isHeldElsewhereForAnotherProcess(file));
        // Another file has a name of its own.
        EXPECT_TRUE(SingleInstanceLock(file.parent_path() / "other.lock").isHeld());
    }
    EXPECT_TRUE(SingleInstanceLock(file).isHeld());
}

}  // namespace
}  // namespace clikora::platform::linux
