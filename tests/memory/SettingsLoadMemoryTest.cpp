// How much memory loading the settings costs, against the size of the file: a settings file is
// outside input, and however it is made the cost stays a small multiple of its size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#include "memory/CountingAllocator.h"
#include "platform/Console.h"
#include "platform/linux/FileUserDefaults.h"
#include "platform/sim/VirtualClock.h"
#include "settings/Config.h"
#include "settings/MouseProfile.h"
#include "state/AppState.h"

namespace clikora {
namespace {

namespace fs = std::filesystem;
using platform::linux::FileUserDefaults;

// Memory a load may take per byte of the file, on top of a fixed slack for the program's own
// small structures.
constexpr std::size_t kBytesPerFileByte = 12;
constexpr std::size_t kSlack = std::size_t{2} << 20;

platform::Bytes bytesOf(const std::string& text) {
    return platform::Bytes(text.begin(), text.end());
}

std::string profilesFile(std::size_t profiles, std::size_t buttonsEach) {
    std::vector<MouseProfile> list;
    for (std::size_t k = 0; k < profiles; ++k) {
        MouseProfile profile{Uuid::random(), "Mouse " + std::to_string(k), std::nullopt, {}};
        for (std::size_t b = 0; b < buttonsEach; ++b) {
            profile.settings.targetedButtons.push_back(
                TargetButton{25, std::int64_t(b % 40), std::int64_t(10 + b % 990)});
        }
        list.push_back(std::move(profile));
    }
    return FileUserDefaults::encode(
        {{std::string(Config::mouseProfilesKey), bytesOf(*json::encodeList(list))}});
}

struct Case {
    const char* name;
    std::function<std::string()> make;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Files near the size limit, each made to cost as much as it can: tiny values, many profiles,
// per-button delays past any mouse, one long text; and one far past the limit.
const Case kCases[] = {
    {"many small numbers",
     [] {
         std::string text = "{\"numbers\": [1";
         while (text.size() < FileUserDefaults::kMaxFileSize - 8) text += ",1";
         return text + "]}";
     }},
    {"many small members",
     [] {
         std::string text = "{\"a0\": 1";
         for (int k = 1; text.size() < FileUserDefaults::kMaxFileSize - 32; ++k) {
             text += ", \"a" + std::to_string(k) + "\": 1";
         }
         return text + "}";
     }},
    {"many profiles", [] { return profilesFile(700, 2); }},
    {"per-button delays past any mouse", [] { return profilesFile(1, 9000); }},
    {"100,000 per-button delays (past the size limit)", [] { return profilesFile(1, 100000); }},
    {"one long text",
     [] {
         return "{\"text\": \"" + std::string(FileUserDefaults::kMaxFileSize - 16, 'x') + "\"}";
     }},
};

class SettingsLoadMemory : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!CLIKORA_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizers count memory their way";
        std::string pattern = ::testing::TempDir() + "clikora-memory-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code error;
        if (!folder_.empty()) fs::remove_all(folder_, error);
    }
    fs::path folder_;
};

TEST_P(SettingsLoadMemory, StaysASmallMultipleOfTheFileSize) {
    const fs::path path = folder_ / "settings.json";
    std::size_t size = 0;
    {
        const std::string text = GetParam().make();
        size = text.size();
        std::ofstream(path, std::ios::binary) << text;
    }
    platform::sim::VirtualClock clock;
    platform::RecordingConsole console;
    ::testing::internal::CaptureStderr();
    const std::size_t before = test::markPeak();
    std::size_t profiles = 0;
    std::size_t peak = 0;
    {
        FileUserDefaults defaults(path, {{}, &clock, Config::isOwnSettingsKey});
        profiles = AppState::loadMouseProfiles(false, defaults, &console).first.size();
        peak = test::peakBytes() - before;
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_GE(profiles, 1u);
    const std::size_t loaded = std::min(size, FileUserDefaults::kMaxFileSize);
    EXPECT_LE(peak, kBytesPerFileByte * loaded + kSlack)
        << "a file of " << size << " bytes took " << peak << " bytes to load";
}

INSTANTIATE_TEST_SUITE_P(BigFiles, SettingsLoadMemory, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return name;
                         });

}  // namespace
}  // namespace clikora
