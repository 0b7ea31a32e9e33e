#include "platform/linux/XdgPaths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace clikora::platform::linux {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(XdgPathsTest, PathsUnderTheHomeFolderAreShownFromTilde) {
    ScopedVariable home("HOME", "/home/ada/");
    struct Case {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/home/ada/.config/x.json", "~/.config/x.json"},
        {"/home/ada", "~"},
        {"/home/ada/../bob/x.json", "/home/ada/../bob/x.json"},
        {"/home/adam/x.json", "/home/adam/x.json"},
        {"/etc/x.json", "/etc/x.json"},
        {"relative/x.json", "relative/x.json"},
    };
    for (const auto& c : cases) EXPECT_EQ(homeRelative(c.path), c.shown) << c.path;
}

TEST(XdgPathsTest, WithoutAUsableHomeEveryPathIsShownWhole) {
    for (const char* value : {static_cast<const char*>(nullptr), "", "/", "relative"}) {
        ScopedVariable home("HOME", value);
        EXPECT_EQ(homeRelative("/home/ada/x"), "/home/ada/x");
    }
}

TEST(XdgPathsTest, ConfigHomeTakesOnlyAnAbsoluteXdgFolder) {
    ScopedVariable home("HOME", "/home/ada");
    {
        ScopedVariable xdg("XDG_CONFIG_HOME", "/srv/conf");
        EXPECT_EQ(configHome(), "/srv/conf");
    }
    {
        ScopedVariable xdg("XDG_CONFIG_HOME", "conf");
        EXPECT_EQ(configHome(), "/home/ada/.config");
    }
    ScopedVariable runtime("XDG_RUNTIME_DIR", "run/user");
    EXPECT_TRUE(runtimeDirectory().empty());
}

TEST(XdgPathsTest, AbstractNamesAreTheUsersAndThePaths) {
    const std::string name = userAbstractName("app.lock", "/home/ada/.config/app.lock");
    EXPECT_EQ(name.rfind("app.lock/" + std::to_string(::geteuid()) + "/", 0), 0u) << name;
    EXPECT_EQ(name, userAbstractName("app.lock", "/home/ada/.config/./app.lock"));
    EXPECT_NE(name, userAbstractName("app.lock", "/home/bob/.config/app.lock"));
    EXPECT_LT(name.size(), 100u);
}

}  // namespace
}  // namespace clikora::platform::linux
