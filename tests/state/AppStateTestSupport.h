#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "fakes/RecordingAnalytics.h"
#include "fakes/RecordingAppearance.h"
#include "fakes/RecordingInterceptor.h"
#include "fakes/RecordingUserDefaults.h"
#include "platform/Console.h"
#include "platform/ThreadRunLoop.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimLoginItem.h"
#include "platform/sim/VirtualClock.h"
#include "state/AppState.h"
#include "support/JsonCoding.h"

namespace clikora::testing {

inline std::string_view textOf(const platform::PropertyValue& value) {
    const auto& data = *value.asData();
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// A settings store on simulated services, with everything it calls recorded.
struct AppStateWorld {
    platform::sim::VirtualClock clock;
    platform::ThreadRunLoop loop{clock};
    RecordingUserDefaults defaults;
    RecordingInterceptor interceptor;
    RecordingAnalytics analytics;
    platform::sim::SimAccessibility accessibility{true};
    platform::sim::SimLoginItem loginItem;
    platform::RecordingConsole console;
    RecordingAppearance appearance;

    std::unique_ptr<AppState> makeStore() {
        return std::make_unique<AppState>(AppStateDependencies{defaults, loop, interceptor,
                                                               analytics, accessibility, loginItem,
                                                               console, &appearance});
    }

    void storeProfiles(const std::vector<MouseProfile>& profiles,
                       std::optional<Uuid> active = std::nullopt) {
        auto text = json::encodeList(profiles).value();
        defaults.set(Config::mouseProfilesKey, platform::Bytes(text.begin(), text.end()));
        if (active) defaults.set(Config::activeMouseProfileIDKey, active->uuidString());
    }

    std::vector<MouseProfile> storedProfiles() const {
        auto value = defaults.object(Config::mouseProfilesKey);
        return json::decodeList<MouseProfile>(textOf(*value)).value();
    }

    static MouseProfile profile(std::string name, MouseProfileSettings settings = {}) {
        return MouseProfile{Uuid::random(), std::move(name), std::nullopt, std::move(settings)};
    }

    // Settings with one input feature on, so that interception may run.
    static MouseProfileSettings smoothScrolling() {
        MouseProfileSettings s;
        s.smoothScrollEnabled = true;
        return s;
    }

    static std::vector<std::string> profileNames(const AppState& store) {
        std::vector<std::string> names;
        for (const auto& p : store.mouseProfiles.get()) names.push_back(p.name);
        return names;
    }

    void forgetCalls() {
        interceptor.calls.clear();
        defaults.clearWrites();
    }
};

class AppStateFixture : public ::testing::Test, public AppStateWorld {};

}  // namespace clikora::testing
