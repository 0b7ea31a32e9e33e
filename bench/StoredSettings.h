#pragma once

// Settings as the program stores them, for benchmarks that start from a stored state.

#include <string>
#include <vector>

#include "platform/UserDefaults.h"
#include "settings/Config.h"
#include "settings/MouseActivityStats.h"
#include "settings/MouseProfile.h"

namespace clikora::bench {

// `count` profiles debouncing the left and a side button, the first one active.
inline void storeProfiles(platform::UserDefaults& defaults, std::size_t count) {
    std::vector<MouseProfile> profiles;
    for (std::size_t i = 0; i < count; ++i) {
        MouseProfileSettings settings = MouseProfileSettings::defaults();
        settings.targetedButtons = {TargetButton{1, 0, 200}, TargetButton{25, 3, 150}};
        settings.fixDoubleClicksEnabled = true;
        profiles.push_back(MouseProfile{Uuid::random(), "Mouse " + std::to_string(i + 1),
                                        std::string(MouseProfile::defaultIconName), settings});
    }
    const std::string text = *json::encodeList(profiles);
    defaults.set(Config::mouseProfilesKey, platform::Bytes(text.begin(), text.end()));
    defaults.set(Config::activeMouseProfileIDKey, profiles.front().id.uuidString());
}

// Statistics of left clicks whose log holds `entries` entries, newest first.
inline void storeLog(platform::UserDefaults& defaults, std::size_t entries) {
    MouseActivityStats stats;
    for (std::size_t i = 0; i < entries; ++i) {
        stats.protectedClicks += 1;
        stats.leftClicks += 1;
        stats.logs.push_back(MouseActivityLogEntry{Uuid::random(), Date{8e8 - double(i)},
                                                   MouseActivityButton::left,
                                                   MouseActivityKind::protectedClick, 250, 200});
    }
    stats.lastUpdated = Date{8e8};
    const std::string text = *json::encode(stats);
    defaults.set("mouseActivityStats", platform::Bytes(text.begin(), text.end()));
}

}  // namespace clikora::bench
