#include "platform/linux/XdgLoginItem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/linux/InputDeviceAccessibility.h"

#include "fakes/TemporaryFolder.h"

namespace clikora::platform::linux {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

TEST(XdgLoginItemTest, RegisterWritesAnAutostartEntryAndUnregisterRemovesIt) {
    const clikora::testing::TemporaryFolder temporary("home");
    const fs::path home = temporary.path();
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
    const clikora::testing::TemporaryFolder temporary("autostart");
    const fs::path folder = temporary.path();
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

TEST(XdgLoginItemTest, AnEntryStartingAnotherProgramIsNotEnabledAndRegisterRewritesIt) {
    const clikora::testing::TemporaryFolder temporary("stale");
    const fs::path folder = temporary.path();
    const fs::path program = folder / "clikora";
    std::ofstream(program) << "";
    fs::create_symlink(program, folder / "link to clikora");
    XdgLoginItem item(folder / "autostart", "id", "Clikora", program);
    fs::create_directory(folder / "autostart");
    struct Case {
        const char* exec;
        LoginItem::Status status;
    };
    for (const auto& c : {
             Case{"/old/place/clikora", LoginItem::Status::notRegistered},
             Case{"clikora", LoginItem::Status::notRegistered},
             Case{"", LoginItem::Status::notRegistered},
             Case{"\"unclosed", LoginItem::Status::notRegistered},
             Case{"/usr/bin/env clikora", LoginItem::Status::notRegistered},
         }) {
        std::ofstream(item.entryPath())
            << "[Desktop Entry]\nType=Application\nExec=" << c.exec << "\n";
        EXPECT_EQ(item.status(), c.status) << c.exec;
    }
    // The same program by another name, with arguments, is this one.
    for (const std::string& exec :
         {program.string() + " --quiet", "\"" + (folder / "link to clikora").string() + "\""}) {
        std::ofstream(item.entryPath()) << "[Desktop Entry]\nExec=" << exec << "\n";
        EXPECT_EQ(item.status(), LoginItem::Status::enabled) << exec;
    }
    // Only the main group counts.
    std::ofstream(item.entryPath()) << "[Desktop Entry]\nExec=/old/clikora\n"
                                       "[Desktop Action Other]\nExec="
                                    << program.string() << "\n";
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

    ASSERT_FALSE(item.registerItem().has_value());
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    EXPECT_EQ(readFile(item.entryPath()), XdgLoginItem::desktopEntry("Clikora", program).value());
}

TEST(XdgLoginItemTest, TheProgramOfAWrittenEntryReadsBackExactly) {
    for (const char* path : {"/home/a b/clikora", "/x/$(rm -rf ~)/c", "/x/\"q\"/`c`", "/x/100%/c",
                             "/x/back\\slash", "/x/tab\there"}) {
        const auto entry = XdgLoginItem::desktopEntry("Clikora", path);
        if (!entry) continue;  // control characters cannot be written at all
        EXPECT_EQ(XdgLoginItem::startedProgram(*entry), fs::path(path)) << *entry;
    }
    EXPECT_EQ(XdgLoginItem::startedProgram("[Desktop Entry]\nExec=\"/a\\sb/c\" d\n"),
              fs::path("/a b/c"));
}

TEST(XdgLoginItemTest, WhatSitsAtTheEntryPathIsReadOnlyWhenItIsASmallFile) {
    const clikora::testing::TemporaryFolder temporary("odd");
    const fs::path folder = temporary.path();
    XdgLoginItem item(folder, "id", "Clikora", "/bin/true");
    ASSERT_EQ(::mkfifo(item.entryPath().c_str(), 0600), 0);  // would block a plain read
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    fs::remove(item.entryPath());
    {
        std::ofstream out(item.entryPath());
        out << "[Desktop Entry]\nExec=/bin/true\n" << std::string(128 * 1024, '#') << "\n";
    }
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
}

// A failure names the operation's cause for reports and shows paths from the home folder.
TEST(XdgLoginItemTest, FailuresCarryNoFullPath) {
    const clikora::testing::TemporaryFolder temporary("blocked");
    const fs::path home = temporary.path();
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);
    std::ofstream(home / "autostart") << "a file where the folder should be";
    XdgLoginItem item(home / "autostart" / "inner", "id", "Clikora", "/bin/true");
    const auto failure = item.registerItem();
    fs::remove(home / "autostart");
    fs::create_directories(item.entryPath());  // a folder cannot be removed as the entry
    std::ofstream(item.entryPath() / "content") << "";
    const auto removal = item.unregisterItem();
    oldHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");

    for (const auto& f : {failure, removal}) {
        ASSERT_TRUE(f);
        EXPECT_EQ(f->typeName, "LoginItemError");
        EXPECT_NE(f->description.find("~/autostart"), std::string::npos) << f->description;
        EXPECT_EQ(f->description.find(home.string()), std::string::npos) << f->description;
        EXPECT_FALSE(f->reason.empty());
        EXPECT_EQ(f->reason.find('/'), std::string::npos) << f->reason;
    }
}

TEST(InputDeviceAccessibilityTest, NeedsUinputAndEveryMouseAndSaysWhatIsMissing) {
    const clikora::testing::TemporaryFolder temporary("dev");
    const fs::path dev = temporary.path();
    std::vector<InputNodeInfo> nodes;
    const auto node = [&](const std::string& name, bool mouse, bool keyboard) {
        InputNodeInfo info;
        info.node = (dev / name).string();
        info.name = name;
        info.mouse = mouse;
        info.keyboard = keyboard;
        return info;
    };
    RecordingConsole console;
    InputDeviceAccessibility access(&console, dev / "uinput", [&] { return nodes; });

    // Nothing there: uinput is missing. Only asking prints it.
    EXPECT_FALSE(access.isProcessTrusted(false));
    EXPECT_TRUE(console.lines().empty());
    EXPECT_FALSE(access.isProcessTrusted(true));
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_NE(console.lines()[0].find((dev / "uinput").string() + " is not writable"),
              std::string::npos);
    EXPECT_NE(console.lines()[0].find(
                  "Grant it with: sudo scripts/install-udev-rules.sh from the source folder, "),
              std::string::npos);

    std::ofstream(dev / "uinput") << "";
    std::ofstream(dev / "event3") << "";
    nodes = {node("event3", true, false), node("event4", true, false)};
    EXPECT_FALSE(access.isProcessTrusted(false));
    EXPECT_EQ(access.missing().find("uinput"), std::string::npos);
    EXPECT_NE(access.missing().find("event4 (mouse \"event4\") is not readable"),
              std::string::npos);
    EXPECT_EQ(access.missing().find("event3"), std::string::npos);

    // A touchpad and the program's own device are not the program's to read.
    auto touchpad = node("event4", true, false);
    touchpad.touchpad = true;
    auto own = node("event7", true, false);
    own.own = true;
    nodes = {node("event3", true, false), touchpad, own};
    EXPECT_TRUE(access.isProcessTrusted(true));
    EXPECT_TRUE(access.missing().empty());

    // Unreadable keyboards do not refuse, but are said.
    nodes.push_back(node("event2", false, true));
    const std::size_t before = console.lines().size();
    EXPECT_TRUE(access.isProcessTrusted(true));
    ASSERT_EQ(console.lines().size(), before + 1);
    EXPECT_NE(console.lines().back().find("modifier keys"), std::string::npos);
}

// The line names the command it is given, as it stands: the program passes the script of its own
// layout (see ProgramFilesTest).
TEST(InputDeviceAccessibilityTest, TellsToRunTheGrantCommandItIsGiven) {
    const clikora::testing::TemporaryFolder temporary("dev");
    RecordingConsole console;
    const std::string command = "sudo '/opt/my tools/libexec/clikora/install-udev-rules.sh'";
    InputDeviceAccessibility access(
        &console, temporary.path() / "uinput", [] { return std::vector<InputNodeInfo>{}; },
        command);
    EXPECT_FALSE(access.isProcessTrusted(true));
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_NE(console.lines()[0].find("Grant it with: " + command + ", then unplug and replug"),
              std::string::npos)
        << console.lines()[0];
    EXPECT_EQ(console.lines()[0].find("scripts/"), std::string::npos) << console.lines()[0];
}

}  // namespace
}  // namespace clikora::platform::linux
