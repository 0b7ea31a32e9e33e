#include <gtest/gtest.h>

#include "platform/linux/XdgUrlOpener.h"

namespace clikora::platform::linux {
namespace {

struct RecordingLauncher final : ProgramLauncher {
    bool launch(const std::vector<std::string>& arguments) override {
        launched.push_back(arguments);
        return starts;
    }
    std::vector<std::vector<std::string>> launched;
    bool starts = true;
};

TEST(XdgUrlOpener, HandsWebAddressesToXdgOpen) {
    RecordingLauncher launcher;
    XdgUrlOpener opener(launcher);
    EXPECT_TRUE(opener.open("https://clikora.app/report-issue?type=issue"));
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_EQ(
        launcher.launched[0],
        (std::vector<std::string>{"xdg-open", "https://clikora.app/report-issue?type=issue"}));
    launcher.starts = false;
    EXPECT_FALSE(opener.open("http://clikora.app"));
}

TEST(XdgUrlOpener, RefusesWhatIsNoWebAddress) {
    RecordingLauncher launcher;
    XdgUrlOpener opener(launcher);
    const char* refused[] = {
        "",
        "--help",
        "file:///etc/passwd",
        "/home/user/file",
        "x-apple.systempreferences:com.apple.preference.security",
        "https://",
        "https:///path",
        "https://host/with space",
        "https://host/\nline",
        "javascript:alert(1)",
    };
    for (const char* url : refused) EXPECT_FALSE(opener.open(url)) << url;
    EXPECT_FALSE(opener.open(std::string(5000, 'a').insert(0, "https://")));
    EXPECT_TRUE(launcher.launched.empty());
}

}  // namespace
}  // namespace clikora::platform::linux
