#include "state/AppStateTestSupport.h"

namespace clikora::testing {
namespace {

using Start = RecordingInterceptor::Start;
using Stop = RecordingInterceptor::Stop;

// A store whose active profile has smooth scrolling on, running, with the calls so far forgotten.
class RulesTest : public AppStateFixture {
protected:
    std::unique_ptr<AppState> runningStore(MouseProfileSettings settings = smoothScrolling()) {
        auto only = profile("P", std::move(settings));
        storeProfiles({only}, only.id);
        auto store = makeStore();
        store->updateMouseInterceptor();
        forgetCalls();
        return store;
    }
};

TEST_F(RulesTest, AWriteNotifiesThenPublishesThenStoresThenRunsItsRule) {
    auto store = runningStore();
    std::vector<std::string> order;
    auto willChange = store->objectWillChange.subscribe([&] { order.push_back("will change"); });
    auto published = store->fixDoubleClicksEnabled.subscribe([&](bool value) {
        order.push_back(std::string("publish ") + (value ? "true" : "false") + ", holds " +
                        (store->fixDoubleClicksEnabled.get() ? "true" : "false"));
    });
    auto profiles =
        store->mouseProfiles.subscribe([&](const auto&) { order.push_back("profiles"); });

    store->fixDoubleClicksEnabled.set(true);

    // Each subscription hears the current value first.
    EXPECT_EQ(order,
              (std::vector<std::string>{"publish false, holds false", "profiles", "will change",
                                        "publish true, holds false", "will change", "profiles"}));
    EXPECT_TRUE(storedProfiles().front().settings.fixDoubleClicksEnabled);
}

TEST_F(RulesTest, WritingTheSameValueSavesAndResendsAgain) {
    auto store = runningStore();
    store->fixDoubleClicksEnabled.set(false);
    store->fixDoubleClicksEnabled.set(false);
    EXPECT_EQ(defaults.writesOf(Config::mouseProfilesKey).size(), 2u);
    EXPECT_EQ(interceptor.startCount(), 2u);
}

TEST_F(RulesTest, APresetOtherThanCustomWritesItsNumberFirstCostingTwoSavesAndTwoStarts) {
    auto store = runningStore();
    store->smoothScrollSpeed.set(SmoothScrollSpeed::high);

    EXPECT_EQ(store->smoothScrollCustomSpeed.get(), 70);
    const auto saves = defaults.writesOf(Config::mouseProfilesKey);
    ASSERT_EQ(saves.size(), 2u);
    ASSERT_EQ(interceptor.calls.size(), 2u);
    // The first save and start already carry the new preset and its number.
    auto firstSaved = json::decodeList<MouseProfile>(textOf(*saves[0].value)).value();
    EXPECT_EQ(firstSaved.front().settings.smoothScrollSpeed, SmoothScrollSpeed::high);
    EXPECT_EQ(firstSaved.front().settings.smoothScrollCustomSpeed, 70);
    EXPECT_EQ(std::get<Start>(interceptor.calls[0]).configuration.smoothScrollSpeed, 70);
    EXPECT_EQ(std::get<Start>(interceptor.calls[1]).configuration.smoothScrollSpeed, 70);
}

TEST_F(RulesTest, CustomKeepsItsNumberAndCostsOneSave) {
    MouseProfileSettings s = smoothScrolling();
    s.smoothScrollSmoothness = SmoothScrollSmoothness::high;
    s.smoothScrollCustomSmoothness = 0.25;
    auto store = runningStore(s);
    EXPECT_EQ(store->inputConfiguration().smoothScrollSmoothness, 0.05);

    store->smoothScrollSmoothness.set(SmoothScrollSmoothness::custom);

    EXPECT_EQ(store->smoothScrollCustomSmoothness.get(), 0.25);
    EXPECT_EQ(defaults.writesOf(Config::mouseProfilesKey).size(), 1u);
    EXPECT_EQ(interceptor.startCount(), 1u);
    EXPECT_EQ(interceptor.lastStart().smoothScrollSmoothness, 0.25);
}

TEST_F(RulesTest, EachPresetWritesItsOwnCompanionNumber) {
    auto store = runningStore();
    store->cmdScrollZoomSpeed.set(CmdScrollZoomSpeed::low);
    store->shiftHorizontalScrollSpeed.set(SmoothScrollSpeed::low);
    store->smoothScrollSmoothness.set(SmoothScrollSmoothness::low);
    EXPECT_EQ(store->cmdScrollZoomCustomSpeed.get(), 0.01);
    EXPECT_EQ(store->shiftHorizontalScrollCustomSpeed.get(), 15);
    EXPECT_EQ(store->smoothScrollCustomSmoothness.get(), 0.14);
    EXPECT_EQ(store->smoothScrollCustomSpeed.get(), 50);  // untouched
}

TEST_F(RulesTest, ShowMenuBarIconSavesWithoutResending) {
    auto store = runningStore();
    store->showMenuBarIcon.set(false);
    EXPECT_FALSE(storedProfiles().front().settings.showMenuBarIcon);
    EXPECT_TRUE(interceptor.calls.empty());
}

TEST_F(RulesTest, ARunningFlagWrittenTrueWithoutPermissionStoresTrueThenFalse) {
    auto store = runningStore();
    accessibility.setTrusted(false);
    store->checkAccessibility();
    forgetCalls();

    store->isActivated.set(true);

    std::vector<bool> stored;
    for (const auto& w : defaults.writesOf("isActivated")) stored.push_back(*w.value->asBool());
    EXPECT_EQ(stored, (std::vector<bool>{true, false}));
    EXPECT_FALSE(store->isActivated.get());
}

TEST_F(RulesTest, AnyResendingTurnsTheFlagOnWhenInterceptionMayRun) {
    auto store = runningStore();
    store->isActivated.set(false);  // ... which the rule turns straight back on
    EXPECT_TRUE(store->isActivated.get());
    forgetCalls();
    store->mouseWheelOnly.set(false);
    EXPECT_EQ(defaults.object(Config::mouseWheelOnlyKey),
              std::optional<platform::PropertyValue>(false));
    ASSERT_EQ(interceptor.startCount(), 1u);
    EXPECT_FALSE(interceptor.lastStart().mouseWheelOnly);
    EXPECT_EQ(analytics.eventNames(), std::vector<std::string>{"fix_enabled"});
}

TEST_F(RulesTest, FixEnabledIsSentOncePerRunOfInterception) {
    auto only = profile("P");
    storeProfiles({only}, only.id);
    auto store = makeStore();

    store->smoothScrollEnabled.set(true);  // first run starts
    store->cmdScrollZoomEnabled.set(true);
    store->smoothScrollEnabled.set(false);
    store->cmdScrollZoomEnabled.set(false);    // run ends
    store->safariNavigationEnabled.set(true);  // second run

    EXPECT_EQ(analytics.eventNames(), (std::vector<std::string>{"fix_enabled", "fix_enabled"}));
    const auto events = analytics.events();
    EXPECT_EQ(events[0].properties, (AnalyticsProperties{{"fix_double_clicks_enabled", false},
                                                         {"cmd_scroll_zoom_enabled", false},
                                                         {"smooth_scroll_enabled", true},
                                                         {"shift_horizontal_scroll_enabled", false},
                                                         {"safari_navigation_enabled", false},
                                                         {"targeted_button_count", 0}}));
    EXPECT_EQ(events[1].properties["safari_navigation_enabled"], true);
}

TEST_F(RulesTest, StoppingCallsStopTwiceAndLeavesTheFlagStoredFalse) {
    auto store = runningStore();
    store->smoothScrollEnabled.set(false);
    ASSERT_EQ(interceptor.calls.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Stop>(interceptor.calls[0]));
    EXPECT_TRUE(std::holds_alternative<Stop>(interceptor.calls[1]));
    EXPECT_FALSE(store->isActivated.get());
    EXPECT_EQ(defaults.object("isActivated"), std::optional<platform::PropertyValue>(false));
}

TEST_F(RulesTest, ClickDebounceCountsOnlyWithRecordedButtons) {
    auto store = runningStore(MouseProfileSettings{});
    store->fixDoubleClicksEnabled.set(true);  // no button recorded
    EXPECT_EQ(interceptor.startCount(), 0u);
    EXPECT_FALSE(store->isActivated.get());

    store->targetedButtons.modify([](auto& buttons) {
        buttons.push_back(TargetButton{1, 0, 200});
    });
    ASSERT_EQ(interceptor.startCount(), 1u);
    EXPECT_EQ(interceptor.lastStart().buttons.size(), 1u);
    EXPECT_EQ(analytics.events().back().properties["targeted_button_count"], 1);

    store->fixDoubleClicksEnabled.set(false);  // buttons kept, none sent
    store->cmdScrollZoomEnabled.set(true);
    EXPECT_TRUE(interceptor.lastStart().buttons.empty());
}

TEST_F(RulesTest, EditingOneDelayInPlaceIsOneWrite) {
    MouseProfileSettings s = smoothScrolling();
    s.targetedButtons = {TargetButton{1, 0, 200}, TargetButton{25, 3, 200}};
    auto store = runningStore(s);
    int notifications = 0;
    auto token = store->objectWillChange.subscribe([&] { ++notifications; });

    store->targetedButtons.modify([](auto& buttons) { buttons[1].debounceTimeMs = 350; });

    EXPECT_EQ(notifications, 2);  // the buttons, then the profile list the rule writes
    EXPECT_EQ(defaults.writesOf(Config::mouseProfilesKey).size(), 1u);
    EXPECT_EQ(storedProfiles().front().settings.targetedButtons[1].debounceTimeMs, 350);
}

TEST_F(RulesTest, TheInputConfigurationTakesPresetNumbersUnlessCustom) {
    MouseProfileSettings s = smoothScrolling();
    s.smoothScrollSpeed = SmoothScrollSpeed::high;
    s.smoothScrollCustomSpeed = 9;
    s.cmdScrollZoomShortcutModifiers = {ScrollZoomShortcutModifier::option,
                                        ScrollZoomShortcutModifier::shift};
    s.horizontalScrollShortcutModifiers = {};
    auto store = runningStore(s);
    auto config = store->inputConfiguration();
    EXPECT_EQ(config.smoothScrollSpeed, 70);
    EXPECT_EQ(config.cmdScrollZoomShortcutFlags, 0x80000u);
    EXPECT_EQ(store->cmdScrollZoomShortcutTitle(), "Option");

    store->smoothScrollSpeed.set(SmoothScrollSpeed::custom);
    EXPECT_EQ(interceptor.lastStart().smoothScrollSpeed, 9);

    store->setHorizontalScrollShortcutModifier(ScrollZoomShortcutModifier::control);
    EXPECT_EQ(interceptor.lastStart().horizontalScrollShortcutFlags, 0x40000u);
    EXPECT_EQ(storedProfiles().front().settings.horizontalScrollShortcutModifiers,
              ScrollZoomShortcutModifierSet{ScrollZoomShortcutModifier::control});
}

TEST_F(RulesTest, PermissionLostAndRegained) {
    auto store = runningStore();
    accessibility.setTrusted(false);
    store->checkAccessibility();
    EXPECT_EQ(interceptor.stopCount(), 2u);
    EXPECT_FALSE(store->isActivated.get());

    forgetCalls();
    accessibility.setTrusted(true);
    store->checkAccessibility(true);
    EXPECT_EQ(accessibility.promptCount(), 1);
    EXPECT_EQ(interceptor.startCount(), 1u);
    EXPECT_EQ(analytics.eventNames(),
              (std::vector<std::string>{"fix_enabled", "accessibility_granted", "fix_enabled"}));

    // An unchanged answer still re-sends, and sends no event.
    store->checkAccessibility();
    EXPECT_EQ(interceptor.startCount(), 2u);
    EXPECT_EQ(analytics.eventNames().size(), 3u);
}

TEST_F(RulesTest, StatisticsAreStoredAfterEveryChange) {
    auto store = runningStore();
    store->recordMouseActivity(
        MouseActivityEvent::preventedDoubleClick(MouseActivityButton::side, 80, 200));
    auto stored = json::decode<MouseActivityStats>(textOf(*defaults.object("mouseActivityStats")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, store->mouseActivityStats.get());
    EXPECT_EQ(stored->sideClicks, 1);
    EXPECT_EQ(stored->logs.front().date.timeIntervalSinceReferenceDate, clock.absoluteSeconds());

    store->resetMouseActivity();
    store->recordMouseActivity(
        MouseActivityEvent::protectedClick(MouseActivityButton::left, {}, 200));
    EXPECT_EQ(store->mouseActivityStats.get().logs.size(), 1u);
    EXPECT_EQ(store->mouseActivityStats.get().protectedClicks, 1);
}

// Defaults that build the statistics' bytes only when they need them still hold exactly the
// encoding of the statistics as they are now.
TEST_F(RulesTest, StatisticsEncodedLaterAreTheCurrentOnes) {
    platform::sim::MemoryUserDefaults memory;
    AppState store(AppStateDependencies{memory, loop, interceptor, analytics, accessibility,
                                        loginItem, console, &appearance});
    const auto storedText = [&] {
        const auto data = memory.data("mouseActivityStats").value();
        return std::string(data.begin(), data.end());
    };
    for (int i = 0; i < 61; ++i) {
        store.recordMouseActivity(
            MouseActivityEvent::protectedClick(MouseActivityButton::right, i, 200));
        clock.advance(0.25);
    }
    EXPECT_EQ(storedText(), json::encode(store.mouseActivityStats.get()).value());
    EXPECT_EQ(store.mouseActivityStats.get().logs.size(), MouseActivityStats::maxLogEntries);

    store.recordMouseActivity(
        MouseActivityEvent::preventedDoubleClick(MouseActivityButton::left, 30, 200));
    store.resetMouseActivity();
    EXPECT_EQ(storedText(), json::encode(MouseActivityStats{}).value());
}

TEST_F(RulesTest, ActivityFromTheTapThreadIsRecordedInALaterTurnOfTheMainLoop) {
    auto store = runningStore();
    std::thread tap([&] {
        interceptor.activityHandler(
            MouseActivityEvent::protectedClick(MouseActivityButton::left, 120, 200));
        interceptor.activityHandler(
            MouseActivityEvent::preventedDoubleClick(MouseActivityButton::left, 40, 200));
    });
    tap.join();
    EXPECT_TRUE(store->mouseActivityStats.get().isEmpty());

    ASSERT_TRUE(loop.runUntil([&] { return store->mouseActivityStats.get().logs.size() == 2; }));
    const auto& logs = store->mouseActivityStats.get().logs;
    EXPECT_EQ(logs[0].kind, MouseActivityKind::preventedDoubleClick);  // newest first
    EXPECT_EQ(logs[1].gapMs, std::optional<std::int64_t>(120));
    EXPECT_TRUE(defaults.objectExists("mouseActivityStats"));
}

TEST_F(RulesTest, ActivityArrivingAfterTheStoreIsGoneIsDropped) {
    auto store = runningStore();
    auto handler = interceptor.activityHandler;
    handler(MouseActivityEvent::protectedClick(MouseActivityButton::left, {}, 200));
    store.reset();
    loop.runPending();
    EXPECT_FALSE(defaults.objectExists("mouseActivityStats"));
}

TEST_F(RulesTest, AnalyticsOptInIsStoredThenPassedOnEveryTime) {
    auto store = runningStore();
    store->analyticsTrackingEnabled.set(false);
    store->analyticsTrackingEnabled.set(true);
    store->analyticsTrackingEnabled.set(true);
    EXPECT_EQ(analytics.enabledCalls(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(defaults.writesOf(Config::analyticsTrackingKey).size(), 3u);
}

TEST_F(RulesTest, TheThemeIsStoredAtOnceAndAppliedInALaterTurnAsItStandsThen) {
    auto store = runningStore();
    loop.runPending();
    appearance.applied.clear();

    store->appTheme.set(AppTheme::dark);
    store->appTheme.set(AppTheme::light);
    store->appTheme.set(AppTheme::dark);
    EXPECT_EQ(defaults.string(Config::appThemeKey), "dark");
    EXPECT_TRUE(appearance.applied.empty());
    loop.runPending();
    ASSERT_FALSE(appearance.applied.empty());
    EXPECT_EQ(appearance.applied.back(), std::optional<Appearance>(Appearance::darkAqua));

    store->appTheme.set(AppTheme::system);
    loop.runPending();
    EXPECT_EQ(appearance.applied.back(), std::nullopt);
}

}  // namespace
}  // namespace clikora::testing
