#include "state/AppStateTestSupport.h"

namespace clikora::testing {
namespace {

using StartupTest = AppStateFixture;

TEST_F(StartupTest, FirstStartMigratesDefaultsAndWritesBothProfileKeys) {
    auto store = makeStore();

    ASSERT_EQ(store->mouseProfiles.get().size(), 1u);
    const auto& only = store->mouseProfiles.get().front();
    EXPECT_EQ(only.name, "Default");
    EXPECT_EQ(only.iconName, std::optional<std::string>("brand_logitech"));
    EXPECT_EQ(only.settings, MouseProfileSettings::defaults());
    EXPECT_EQ(store->activeMouseProfileID.get(), only.id);
    EXPECT_EQ(storedProfiles(), store->mouseProfiles.get());
    EXPECT_EQ(defaults.string(Config::activeMouseProfileIDKey), only.id.uuidString());

    EXPECT_FALSE(store->isActivated.get());
    EXPECT_TRUE(store->mouseWheelOnly.get());
    EXPECT_TRUE(store->analyticsTrackingEnabled.get());
    EXPECT_EQ(store->appTheme.get(), AppTheme::system);
    EXPECT_TRUE(store->mouseActivityStats.get().isEmpty());
    // Creating the store runs no change rule and starts nothing.
    EXPECT_TRUE(interceptor.calls.empty());
    EXPECT_TRUE(analytics.events().empty());
    EXPECT_TRUE(analytics.enabledCalls().empty());
    EXPECT_TRUE(loginItem.calls().empty());
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(StartupTest, RepairsBlankNamesNormalisesSettingsAndFallsBackToTheFirstProfile) {
    MouseProfileSettings wide;
    wide.cmdScrollZoomShortcutModifiers = {ScrollZoomShortcutModifier::shift,
                                           ScrollZoomShortcutModifier::option};
    wide.safariNavigationEnabled = std::nullopt;
    auto first = profile(" \t", wide);
    auto second = profile("  Work\n");
    auto third = profile(" ");
    storeProfiles({first, second, third}, Uuid::random());

    auto store = makeStore();

    const auto& profiles = store->mouseProfiles.get();
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[0].name, "Default");
    EXPECT_EQ(profiles[1].name, "Work");
    EXPECT_EQ(profiles[2].name, "Mouse 3");
    EXPECT_EQ(profiles[0].settings.cmdScrollZoomShortcutModifiers,
              ScrollZoomShortcutModifierSet{ScrollZoomShortcutModifier::option});
    EXPECT_EQ(profiles[0].settings.safariNavigationEnabled, std::optional<bool>(false));
    EXPECT_EQ(store->activeMouseProfileID.get(), first.id);
    EXPECT_EQ(defaults.string(Config::activeMouseProfileIDKey), first.id.uuidString());
    EXPECT_EQ(storedProfiles(), profiles);
}

// A mouse has a few dozen buttons: a stored list past the bound keeps its first entries, the
// rest are dropped and the console says how many.
TEST_F(StartupTest, DebouncedButtonsPastTheBoundAreDroppedAndCounted) {
    constexpr std::size_t kBound = MouseProfileSettings::maxTargetedButtons;
    for (const std::size_t stored : {kBound, kBound + 1, std::size_t{100000}}) {
        SCOPED_TRACE(stored);
        const std::size_t dropped = stored > kBound ? stored - kBound : 0;
        MouseProfileSettings many;
        for (std::size_t k = 0; k < stored; ++k) {
            many.targetedButtons.push_back(
                TargetButton{25, std::int64_t(k), std::int64_t(10 + k % 900)});
        }
        auto first = profile("Many", many);
        storeProfiles({first, profile("Few")}, first.id);
        console.clear();

        auto store = makeStore();

        const auto& kept = store->targetedButtons.get();
        ASSERT_EQ(kept.size(), std::min(stored, kBound));
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), many.targetedButtons.begin()));
        EXPECT_EQ(storedProfiles(), store->mouseProfiles.get()) << "written back bounded";
        const auto lines = console.lines();
        const bool said = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find("dropped " + std::to_string(dropped) + ".") != std::string::npos;
        });
        EXPECT_EQ(said, dropped > 0);
    }
}

TEST_F(StartupTest, TakesAStoredActiveIdentifierInEitherCaseAndStoresItCanonically) {
    auto first = profile("A");
    auto second = profile("B");
    storeProfiles({first, second});
    defaults.set(Config::activeMouseProfileIDKey, second.id.lowercaseString());

    auto store = makeStore();

    EXPECT_EQ(store->activeMouseProfileID.get(), second.id);
    EXPECT_EQ(defaults.string(Config::activeMouseProfileIDKey), second.id.uuidString());
}

TEST_F(StartupTest, MirrorsTheActiveProfileKeepingCustomNumbersWhateverThePreset) {
    MouseProfileSettings s;
    s.smoothScrollSpeed = SmoothScrollSpeed::medium;
    s.smoothScrollCustomSpeed = 9;
    s.cmdScrollZoomSpeed = CmdScrollZoomSpeed::high;
    s.cmdScrollZoomCustomSpeed = 0.05;
    s.targetedButtons = {TargetButton{1, 0, 300}};
    s.launchAtLogin = true;
    auto only = profile("P", s);
    storeProfiles({only}, only.id);

    auto store = makeStore();

    EXPECT_EQ(store->smoothScrollCustomSpeed.get(), 9);
    EXPECT_EQ(store->cmdScrollZoomSpeed.get(), CmdScrollZoomSpeed::high);
    EXPECT_EQ(store->cmdScrollZoomCustomSpeed.get(), 0.05);
    EXPECT_EQ(store->targetedButtons.get(), s.targetedButtons);
    EXPECT_TRUE(store->launchAtLogin.get());
    // The login item is neither registered nor unregistered at start-up.
    EXPECT_TRUE(loginItem.calls().empty());
}

TEST_F(StartupTest, AnUndecodableListIsKeptAsideAndReplacedByAMigratedProfile) {
    const std::string garbage = "[{\"id\": 42}]";
    defaults.set(Config::mouseProfilesKey, platform::Bytes(garbage.begin(), garbage.end()));
    defaults.set("smoothScrollEnabled", true);
    defaults.set("targetButtonType", std::int64_t{3});

    auto store = makeStore();

    auto kept = defaults.object(AppState::undecodableMouseProfilesKey);
    ASSERT_TRUE(kept);
    EXPECT_EQ(textOf(*kept), garbage);
    ASSERT_EQ(store->mouseProfiles.get().size(), 1u);
    EXPECT_TRUE(store->smoothScrollEnabled.get());
    EXPECT_EQ(store->targetedButtons.get(),
              (std::vector<TargetButton>{TargetButton{3, std::nullopt, 200}}));
    EXPECT_FALSE(defaults.objectExists("targetButtonType"));
    EXPECT_EQ(storedProfiles(), store->mouseProfiles.get());
}

TEST_F(StartupTest, AnEmptyListIsReplacedWithoutABackup) {
    storeProfiles({});

    auto store = makeStore();

    EXPECT_EQ(store->mouseProfiles.get().size(), 1u);
    EXPECT_FALSE(defaults.objectExists(AppState::undecodableMouseProfilesKey));
}

TEST_F(StartupTest, TheMigrationReceivesTheLoginItemStatus) {
    struct Case {
        bool available;
        platform::LoginItem::Status status;
        bool expected;
    };
    using S = platform::LoginItem::Status;
    for (const auto& c : {Case{true, S::enabled, true}, Case{true, S::requiresApproval, false},
                          Case{true, S::notRegistered, false}, Case{false, S::enabled, false}}) {
        defaults.remove(Config::mouseProfilesKey);
        loginItem.setAvailable(c.available);
        loginItem.setStatus(c.status);
        auto store = makeStore();
        EXPECT_EQ(store->launchAtLogin.get(), c.expected) << int(c.status) << c.available;
    }
}

TEST_F(StartupTest, GlobalValuesUseTheirOwnReadings) {
    struct Case {
        const char* name;
        std::function<void()> store;
        std::function<void(AppState&)> check;
    };
    const std::vector<Case> cases = {
        {"wheel-only as text is no Boolean",
         [&] { defaults.set(Config::mouseWheelOnlyKey, "false"); },
         [](AppState& s) { EXPECT_TRUE(s.mouseWheelOnly.get()); }},
        {"wheel-only Boolean", [&] { defaults.set(Config::mouseWheelOnlyKey, false); },
         [](AppState& s) { EXPECT_FALSE(s.mouseWheelOnly.get()); }},
        {"analytics as text goes through the Boolean reading",
         [&] { defaults.set(Config::analyticsTrackingKey, "NO"); },
         [](AppState& s) { EXPECT_FALSE(s.analyticsTrackingEnabled.get()); }},
        {"analytics stored false", [&] { defaults.set(Config::analyticsTrackingKey, false); },
         [](AppState& s) { EXPECT_FALSE(s.analyticsTrackingEnabled.get()); }},
        {"theme in another case", [&] { defaults.set(Config::appThemeKey, "Dark"); },
         [](AppState& s) { EXPECT_EQ(s.appTheme.get(), AppTheme::system); }},
        {"theme", [&] { defaults.set(Config::appThemeKey, "dark"); },
         [](AppState& s) { EXPECT_EQ(s.appTheme.get(), AppTheme::dark); }},
        {"statistics that do not decode",
         [&] {
             const std::string bad = "{\"protectedClicks\": 1}";
             defaults.set("mouseActivityStats", platform::Bytes(bad.begin(), bad.end()));
         },
         [&](AppState& s) {
             EXPECT_TRUE(s.mouseActivityStats.get().isEmpty());
             EXPECT_TRUE(defaults.objectExists("mouseActivityStats"));  // left as it was
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto key : {Config::mouseWheelOnlyKey, Config::analyticsTrackingKey,
                         Config::appThemeKey, std::string_view("mouseActivityStats")}) {
            defaults.remove(key);
        }
        c.store();
        auto store = makeStore();
        c.check(*store);
    }
    // The analytics client's switch is not called at start-up.
    EXPECT_TRUE(analytics.enabledCalls().empty());
}

TEST_F(StartupTest, ResumesInterceptionHalfASecondLaterOnlyWhenItMayRun) {
    auto only = profile("P", smoothScrolling());
    storeProfiles({only}, only.id);
    defaults.set("isActivated", true);

    auto store = makeStore();
    EXPECT_TRUE(interceptor.calls.empty());
    clock.advance(0.49);
    EXPECT_TRUE(interceptor.calls.empty());
    clock.advance(0.01);
    EXPECT_EQ(interceptor.startCount(), 1u);
    EXPECT_TRUE(interceptor.lastStart().smoothScrollEnabled);
    EXPECT_EQ(analytics.eventNames(), std::vector<std::string>{"fix_enabled"});
}

TEST_F(StartupTest, ARunningFlagWithoutPermissionEndsFalseAndStoredFalse) {
    auto only = profile("P", smoothScrolling());
    storeProfiles({only}, only.id);
    defaults.set("isActivated", true);
    accessibility.setTrusted(false);

    auto store = makeStore();
    EXPECT_TRUE(store->isActivated.get());
    clock.advance(0.5);

    EXPECT_FALSE(store->isActivated.get());
    EXPECT_EQ(defaults.object("isActivated"), std::optional<platform::PropertyValue>(false));
    EXPECT_EQ(interceptor.startCount(), 0u);
    EXPECT_EQ(interceptor.stopCount(), 2u);
}

TEST_F(StartupTest, TheDeferredReapplicationDiesWithTheStore) {
    defaults.set("isActivated", true);
    makeStore().reset();
    clock.advance(1);
    EXPECT_TRUE(interceptor.calls.empty());
}

}  // namespace
}  // namespace clikora::testing
