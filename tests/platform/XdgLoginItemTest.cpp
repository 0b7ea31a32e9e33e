#include "platform/linux/XdgLoginItem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/linux/InputDeviceAccessibility.h"

namespace clikora::platform::linux {
namespace {

namespace fs = std::filesystem;

fs::path freshFolder(const std::string& name) {
    std::string pattern =
        (fs::path(::testing::TempDir()) / ("clikora-" + name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    return pattern;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

TEST(XdgLoginItemTest, RegisterWritesAnAutostartEntryAndUnregisterRemovesIt) {
    const fs::path home = freshFolder("home");
    XdgLoginItem item(home / "autostart", "com.quenlow.Tarrowby", "Clikora",
                      "/opt/clikora/clikora");
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

    EXPECT_FALSE(item.registerItem().has_value());
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    EXPECT_EQ(item.entryPath(), home / "autostart" / "com.quenlow.Tarrowby.desktop");
    EXPECT_EQ(readFile(item.entryPath()),
              "[Desktop Entry]\nType=Application\nName=Clikora\nExec=\"/opt/clikora/clikora\"\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_FALSE(fs::exists(item.entryPath().string() + ".tmp"));

    EXPECT_FALSE(item.unregisterItem().has_value());
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    EXPECT_FALSE(item.unregisterItem().has_value());  // already gone is no failure
}

TEST(XdgLoginItemTest, AnEntryHiddenOrSwitchedOffByTheUserIsNotEnabled) {
    const fs::path folder = freshFolder("autostart");
    XdgLoginItem item(folder, "id", "Clikora", "/bin/true");
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        std::ofstream(item.entryPath()) << "[Desktop Entry]\nExec=/bin/true\n" << line << "\n";
        EXPECT_EQ(item.status(), LoginItem::Status::notRegistered) << line;
    }
}

TEST(XdgLoginItemTest, TheProgramPathCannotChangeTheCommandLine) {
    struct Case {
        const char* path;
        const char* exec;  // as written in the file
    };
    for (const auto& c : {
             Case{"/home/a b/clikora", R"("/home/a b/clikora")"},
             Case{"/x/$(rm -rf ~)/c", R"("/x/\\$(rm -rf ~)/c")"},
             Case{"/x/\"q\"/`c`", R"("/x/\\"q\\"/\\`c\\`")"},
             Case{"/x/100%/c", R"("/x/100%%/c")"},
             Case{"/x/back\\slash", R"("/x/back\\\\slash")"},
         }) {
        auto entry = XdgLoginItem::desktopEntry("Clikora", c.path);
        ASSERT_TRUE(entry) << c.path;
        EXPECT_NE(entry->find(std::string("\nExec=") + c.exec + "\n"), std::string::npos)
            << c.path << "\n"
            << *entry;
    }
    EXPECT_EQ(XdgLoginItem::desktopEntry("Clikora", "/x/new\nline"), std::nullopt);
    EXPECT_EQ(XdgLoginItem::desktopEntry("Clikora", ""), std::nullopt);
}

TEST(XdgLoginItemTest, FailuresAreAnswersWithAReadableReason) {
    const fs::path folder = freshFolder("blocked");
    std::ofstream(folder / "autostart") << "a file where the folder should be";
    XdgLoginItem item(folder / "autostart", "id", "Clikora", "/bin/true");
    auto failure = item.registerItem();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->typeName, "LoginItemError");
    EXPECT_FALSE(failure->description.empty());
}

TEST(InputDeviceAccessibilityTest, NeedsTheUinputDeviceAndAtLeastOneEventDevice) {
    const fs::path dev = freshFolder("dev");
    fs::create_directory(dev / "input");
    InputDeviceAccessibility access(dev / "input", dev / "uinput");
    EXPECT_FALSE(access.isProcessTrusted(false));  // nothing there

    std::ofstream(dev / "uinput") << "";
    EXPECT_FALSE(access.isProcessTrusted(false));  // no event device

    std::ofstream(dev / "input" / "event0") << "";
    std::ofstream(dev / "input" / "mice") << "";  // not an event device: not consulted
    EXPECT_TRUE(access.isProcessTrusted(true));
}

}  // namespace
}  // namespace clikora::platform::linux
