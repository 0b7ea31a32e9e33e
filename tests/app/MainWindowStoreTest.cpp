// The main-window store over a scripted window system: adoption and sizes, showing and closing
// with the activation policy and the visibility reports, resolution of a lost window, and the
// sidebar.
#include "app/MainWindowStore.h"

#include <gtest/gtest.h>

#include "fakes/FakeWindowSystem.h"
#include "fakes/RecordingUserDefaults.h"
#include "platform/ThreadRunLoop.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::testing {
namespace {

const std::string kSizeKey = "com.quenlow.Tarrowby.mainWindowContentSize.v2";

class MainWindowStoreTest : public ::testing::Test {
protected:
    MainWindowStoreTest() {
        window.controller = &content;
        content.children = {&split};
        application.windowList = {&window};
        store.deviceUpdatesVisibilityHandler = [this](bool visible) { reports.push_back(visible); };
    }

    std::optional<std::string> storedSize() const { return defaults.string(kSizeKey); }
    // The next turn of the main loop.
    void turn() { loop.runPending(); }

    platform::sim::VirtualClock clock;
    platform::ThreadRunLoop loop{clock};
    RecordingUserDefaults defaults;
    FakeWindowApplication application;
    FakeSplitViewController split;
    FakeViewController content;
    FakeWindow window;
    MainWindowStore store{application, defaults, loop};
    std::vector<bool> reports;
};

TEST_F(MainWindowStoreTest, AdoptingConfiguresTheWindowAndOnAFirstLaunchGivesItTheDefaultSize) {
    store.setWindow(&window);
    EXPECT_EQ(store.windowSizeKey(), kSizeKey);
    EXPECT_EQ(window.identifier(), "main-window");
    EXPECT_EQ(window.delegate(), &store);
    EXPECT_FALSE(window.releasedWhenClosed);
    EXPECT_EQ(window.minSize, (WindowSize{760, 600}));
    EXPECT_EQ(window.maxSize.width, std::numeric_limits<double>::max());
    EXPECT_EQ(window.maxSize.height, std::numeric_limits<double>::max());
    EXPECT_TRUE(window.sizesSet.empty());

    clock.advance(0.099);
    EXPECT_TRUE(window.sizesSet.empty());
    clock.advance(0.001);
    EXPECT_EQ(window.sizesSet, (std::vector<WindowSize>{{900, 760}}));
    EXPECT_EQ(storedSize(), "{900, 760}");
    EXPECT_TRUE(reports.empty());  // adoption reports nothing
    EXPECT_TRUE(application.policies.empty());
}

TEST_F(MainWindowStoreTest, AStoredSizeIsAppliedAtOnceUnclampedAndABadOneIsReplaced) {
    struct Case {
        std::string stored;
        std::optional<WindowSize> atOnce;
    };
    const std::vector<Case> cases = {
        {"{1000, 700}", WindowSize{1000, 700}},
        {"{2000, 2000}", WindowSize{2000, 2000}},
        {"{1000.5, 700.25}", WindowSize{1000.5, 700.25}},
        {"{0, 700}", std::nullopt},
        {"{1000, -1}", std::nullopt},
        {"{1000}", std::nullopt},
        {"not a size", std::nullopt},
        {"", std::nullopt},
        {"{nan, inf}", std::nullopt},
    };
    for (const auto& c : cases) {
        platform::sim::VirtualClock caseClock;
        platform::ThreadRunLoop caseLoop{caseClock};
        RecordingUserDefaults caseDefaults;
        caseDefaults.set(kSizeKey, c.stored);
        FakeWindow adopted;
        MainWindowStore caseStore(application, caseDefaults, caseLoop);
        caseStore.setWindow(&adopted);
        if (c.atOnce) {
            EXPECT_EQ(adopted.sizesSet, std::vector<WindowSize>{*c.atOnce}) << c.stored;
            caseClock.advance(1);
            EXPECT_EQ(adopted.sizesSet.size(), 1u) << c.stored;
            EXPECT_EQ(caseDefaults.string(kSizeKey), c.stored) << c.stored;
        } else {
            EXPECT_TRUE(adopted.sizesSet.empty()) << c.stored;
            caseClock.advance(0.1);
            EXPECT_EQ(adopted.sizesSet, (std::vector<WindowSize>{{900, 760}})) << c.stored;
            EXPECT_EQ(caseDefaults.string(kSizeKey), "{900, 760}") << c.stored;
        }
    }
}

TEST_F(MainWindowStoreTest, TheSizeIsSavedAtTheEndOfAResizeAndOnClosingButNeverEmpty) {
    defaults.set(kSizeKey, "{1000, 700}");
    store.setWindow(&window);
    window.userResizes({1040, 810});
    EXPECT_EQ(storedSize(), "{1040, 810}");
    window.contentSize = {1050, 820};
    window.userCloses();
    EXPECT_EQ(storedSize(), "{1050, 820}");

    // Without a content view the size comes from the frame; a zero size is never written.
    window.hasContentView = false;
    window.frameContentSize = {990, 640};
    window.userResizes({1, 1});
    EXPECT_EQ(storedSize(), "{990, 640}");
    window.frameContentSize = {0, 640};
    window.userResizes({1, 1});
    EXPECT_EQ(storedSize(), "{990, 640}");
}

// The store's state table: what each event does to the policy, the window and the reports.
TEST_F(MainWindowStoreTest, ShowingWithAWindowMakesItRegularFrontAndReportsAfterwards) {
    store.setWindow(&window);
    window.miniaturized = true;
    store.showWindow();
    EXPECT_TRUE(application.policies.empty());  // nothing before the next turn
    turn();
    EXPECT_EQ(application.policies, std::vector<ActivationPolicy>{ActivationPolicy::regular});
    EXPECT_EQ(window.deminiaturizations, 1);
    EXPECT_EQ(window.ordersFront, 2);
    EXPECT_EQ(application.activations, 1);
    EXPECT_EQ(reports, std::vector<bool>{true});
}

TEST_F(MainWindowStoreTest, ShowingWithoutAnyWindowOnlyActivates) {
    application.windowList.clear();
    store.showWindow();
    turn();
    EXPECT_EQ(application.policies, std::vector<ActivationPolicy>{ActivationPolicy::regular});
    EXPECT_EQ(application.activations, 1);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(store.isWindowVisible());
    EXPECT_FALSE(store.isDevicePageVisible());
}

TEST_F(MainWindowStoreTest, ClosingTheLastWindowMakesTheProgramAnAccessoryOnTheNextTurn) {
    store.setWindow(&window);
    store.showWindow();
    turn();
    application.policies.clear();
    reports.clear();

    window.userCloses();
    EXPECT_TRUE(application.policies.empty());
    turn();
    EXPECT_EQ(application.policies, std::vector<ActivationPolicy>{ActivationPolicy::accessory});
    EXPECT_EQ(reports, std::vector<bool>{false});

    // Reopening brings the same window back.
    store.showWindow();
    turn();
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(application.policies.back(), ActivationPolicy::regular);
    EXPECT_EQ(reports.back(), true);
}

TEST_F(MainWindowStoreTest, ClosingWhileTheMainWindowIsStillVisibleChangesNothing) {
    store.setWindow(&window);
    window.visible = true;
    window.userCloses();
    window.visible = true;  // another close request left it up
    turn();
    EXPECT_TRUE(application.policies.empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(MainWindowStoreTest, MiniaturisingAndHidingReportWhetherTheDevicePageCanBeSeen) {
    store.setWindow(&window);
    window.visible = true;
    window.userMiniaturizes();
    window.userDeminiaturizes();
    application.hidden = true;
    store.syncDeviceUpdateVisibility();
    EXPECT_TRUE(store.isWindowVisible());
    EXPECT_EQ(reports, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(application.policies.empty());
}

TEST_F(MainWindowStoreTest, ALostWindowIsFoundByItsIdentifierElseTheFirstCandidate) {
    FakeWindow panel, bare, other;
    panel.panel = true;
    panel.controller = &content;
    other.controller = &content;
    application.windowList = {&bare, &panel, &other, &window};
    window.visible = true;
    window.setIdentifier("main-window");
    EXPECT_TRUE(store.isWindowVisible());
    EXPECT_EQ(store.window, &window);

    // Lost its identifier: the first window with a content controller that is not a panel.
    store.window = nullptr;
    window.setIdentifier("");
    EXPECT_FALSE(store.isWindowVisible());
    EXPECT_EQ(store.window, &other);
    EXPECT_EQ(other.identifier(), "");  // found, not configured

    // Nothing qualifies: the held reference stays.
    application.windowList = {&bare, &panel};
    store.window = &bare;
    EXPECT_FALSE(store.isWindowVisible());
    EXPECT_EQ(store.window, &bare);
}

TEST_F(MainWindowStoreTest, TheSidebarIsShownOnlyWhenCollapsedAndToggledAlways) {
    store.showSidebar();
    store.toggleSidebar();
    EXPECT_EQ(split.toggles, 0);  // no window handed over yet

    store.setWindow(&window);
    store.showSidebar();
    EXPECT_EQ(split.toggles, 0);
    split.sidebarCollapsed = true;
    store.showSidebar();
    EXPECT_EQ(split.toggles, 1);
    EXPECT_FALSE(split.sidebarCollapsed);
    store.toggleSidebar();
    store.toggleSidebar();
    EXPECT_EQ(split.toggles, 3);

    split.items = 0;
    split.sidebarCollapsed = true;
    store.showSidebar();
    EXPECT_EQ(split.toggles, 3);

    // Without a split view the first responder is asked, when there is one.
    content.children.clear();
    store.showSidebar();
    EXPECT_TRUE(window.performed.empty());
    window.firstResponder = true;
    store.showSidebar();
    store.toggleSidebar();
    EXPECT_EQ(window.performed, (std::vector<std::string>{"toggleSidebar:", "toggleSidebar:"}));
}

TEST_F(MainWindowStoreTest, DeferredWorkOfAStoreThatIsGoneDoesNothing) {
    FakeWindow adopted;
    auto gone = std::make_unique<MainWindowStore>(application, defaults, loop);
    gone->setWindow(&adopted);
    gone->showWindow();
    gone.reset();
    turn();
    clock.advance(1);
    EXPECT_TRUE(application.policies.empty());
    EXPECT_TRUE(adopted.sizesSet.empty());
    EXPECT_FALSE(storedSize());
}

}  // namespace
}  // namespace clikora::testing
