// What the window tells about a settings file the start kept aside: the kept file's path as the
// user reads it, what was not read; and nothing at the next start, which finds the file it wrote.
#include "app/SettingsFileNotice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/FileUserDefaults.h"

namespace clikora {
namespace {

namespace fs = std::filesystem;
using platform::linux::FileUserDefaults;

class SettingsFileNoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "clikora-notice-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        if (const char* home = std::getenv("HOME")) savedHome_ = home;
        ::setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        savedHome_ ? ::setenv("HOME", savedHome_->c_str(), 1) : ::unsetenv("HOME");
        std::error_code error;
        fs::remove_all(home_, error);
    }
    fs::path home_;
    std::optional<std::string> savedHome_;
};

TEST_F(SettingsFileNoticeTest, ToldOnceWithTheKeptFile) {
    struct Case {
        const char* name;
        std::string contents;  // none: no file
        std::optional<std::string_view> title;
        std::string said;  // a part of the message
    };
    const Case cases[] = {
        {"no file", "", std::nullopt, ""},
        {"a good file", "{\"a\": 1}", std::nullopt, ""},
        {"over the size limit",
         "{\"a\": \"" + std::string(FileUserDefaults::kMaxFileSize, 'x') + "\"}",
         SettingsFileNotice::resetTitle, "(it is larger than any settings file)"},
        {"not a settings file", "{ not json", SettingsFileNotice::resetTitle,
         "and started with default settings"},
        {"one setting that does not read", "{\"a\": 1, \"b\": null}", SettingsFileNotice::partTitle,
         "(could not read the settings \"b\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = home_ / ".config" / "settings.json";
        fs::remove_all(home_ / ".config");
        fs::create_directories(path.parent_path());
        if (!c.contents.empty()) std::ofstream(path, std::ios::binary) << c.contents;
        ::testing::internal::CaptureStderr();
        std::optional<SettingsFileNotice> notice;
        {
            FileUserDefaults file(path);
            notice = SettingsFileNotice::of(file);
            file.set("fresh", true);
        }
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(notice.has_value(), c.title.has_value());
        if (notice) {
            EXPECT_EQ(notice->title, *c.title);
            EXPECT_NE(notice->message.find(c.said), std::string::npos) << notice->message;
            // The kept file, named from the home folder.
            std::size_t kept = 0;
            for (const auto& entry : fs::directory_iterator(path.parent_path())) {
                const std::string name = entry.path().filename().string();
                if (name.find(".unreadable-") == std::string::npos) continue;
                ++kept;
                EXPECT_NE(notice->message.find("kept as ~/.config/" + name + "."),
                          std::string::npos)
                    << notice->message;
            }
            EXPECT_EQ(kept, 1u);
            EXPECT_EQ(notice->message.find(home_.string()), std::string::npos);
        }
        FileUserDefaults next(path);
        EXPECT_EQ(SettingsFileNotice::of(next), std::nullopt) << "the next start stays quiet";
    }
}

}  // namespace
}  // namespace clikora
