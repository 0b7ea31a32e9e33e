// The windowed program's start-up order, its delegate's five duties and the update controller,
// over simulated services and a scripted window system.
#include "app/VornellApp.h"

#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/MainWindowStore.h"
#include "app/ShellTestSupport.h"
#include "app/UpdateManager.h"
#include "devices/MouseDeviceManager.h"

namespace clikora::testing {
namespace {

const std::string kRestoreKey = "com.quenlow.Tarrowby.restoreWindowAfterUpdate";

class VornellAppTest : public ::testing::Test, protected ShellWorld {
protected:
    // The main window, handed to the store and visible.
    void adoptVisibleWindow(VornellApp& app) {
        window.controller = &content;
        application.windowList = {&window};
        app.mainWindowStore().setWindow(&window);
        window.visible = true;
    }

    FakeViewController content;
    FakeWindow window;
};

TEST_F(VornellAppTest, StartsInItsFixedOrderAndMakesTheTrayControllerOnceOnSetUp) {
    int made = 0;
    AppState* madeWithState = nullptr;
    MouseDeviceManager* madeWithDevices = nullptr;
    auto app = start([&](AppState& state, MouseDeviceManager& devices) {
        madeWithState = &state;
        madeWithDevices = &devices;
        ++made;
        return std::make_shared<int>(7);
    });
    EXPECT_EQ(log, (std::vector<std::string>{"analytics", "settings store", "update controller",
                                             "device store"}));
    EXPECT_EQ(updater.calls, (std::vector<std::string>{"start", "silent check"}));
    EXPECT_EQ(updater.delegate(), &app->updateManager());
    EXPECT_EQ(MainWindowStore::shared(), &app->mainWindowStore());
    EXPECT_EQ(made, 0);
    EXPECT_EQ(app->menuBarManager(), nullptr);

    app->setUpOwnedObjects();
    app->setUpOwnedObjects();
    EXPECT_EQ(made, 1);
    EXPECT_NE(app->menuBarManager(), nullptr);
    EXPECT_EQ(madeWithState, &app->appState());
    EXPECT_EQ(madeWithDevices, &app->mouseDeviceManager());
    // Nothing reported a visibility yet: the device store keeps its own state.
    EXPECT_TRUE(application.policies.empty());
    app.reset();
    EXPECT_EQ(MainWindowStore::shared(), nullptr);
}

TEST_F(VornellAppTest, ANormalLaunchShowsNothingAndAFlagStoredFalseStays) {
    for (const std::optional<bool> stored : {std::optional<bool>(), std::optional<bool>(false)}) {
        if (stored) defaults.set(kRestoreKey, *stored);
        auto app = start();
        adoptVisibleWindow(*app);
        app->appDelegate().applicationDidFinishLaunching();
        clock.advance(1);
        EXPECT_TRUE(application.policies.empty());
        EXPECT_EQ(defaults.objectExists(kRestoreKey), stored.has_value());
    }
}

TEST_F(VornellAppTest, ALaunchAfterAnUpdateRemovesTheFlagAndShowsTheWindowOnceShortlyAfter) {
    defaults.set(kRestoreKey, true);
    auto app = start();
    adoptVisibleWindow(*app);
    window.visible = false;
    app->appDelegate().applicationDidFinishLaunching();
    EXPECT_FALSE(defaults.objectExists(kRestoreKey));
    clock.advance(0.099);
    EXPECT_EQ(window.ordersFront, 0);
    clock.advance(0.001);
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(application.policies, std::vector<ActivationPolicy>{ActivationPolicy::regular});

    // The next launch does not show it through this path.
    app.reset();
    window.visible = false;
    application.policies.clear();
    auto next = start();
    next->appDelegate().applicationDidFinishLaunching();
    clock.advance(1);
    EXPECT_TRUE(application.policies.empty());
}

TEST_F(VornellAppTest, ReopeningShowsTheWindowAndHidingReportsOnceEach) {
    auto app = start();
    adoptVisibleWindow(*app);
    std::vector<bool> reports;
    app->mainWindowStore().deviceUpdatesVisibilityHandler = [&](bool visible) {
        reports.push_back(visible);
    };
    window.userCloses();
    loop.runPending();
    EXPECT_EQ(application.policies.back(), ActivationPolicy::accessory);

    EXPECT_TRUE(app->appDelegate().applicationShouldHandleReopen(false));
    EXPECT_TRUE(app->appDelegate().applicationShouldHandleReopen(true));
    loop.runPending();
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(application.policies.back(), ActivationPolicy::regular);

    reports.clear();
    application.hidden = true;
    app->appDelegate().applicationDidHide();
    application.hidden = false;
    app->appDelegate().applicationDidUnhide();
    EXPECT_EQ(reports, (std::vector<bool>{false, true}));

    app->appDelegate().applicationWillTerminate();
    EXPECT_EQ(flushes, 1);
}

TEST_F(VornellAppTest, TheWindowComingOnScreenRereadsThePermissionAndReportsTheScreen) {
    accessibility.setTrusted(false);
    auto app = start();
    EXPECT_FALSE(app->appState().accessibilityGranted.get());
    accessibility.setTrusted(true);
    app->mainWindowDidAppear();
    EXPECT_TRUE(app->appState().accessibilityGranted.get());
    EXPECT_EQ(accessibility.promptCount(), 0);
    ASSERT_FALSE(analytics.events().empty());
    EXPECT_EQ(analytics.eventNames().back(), "$screen");
    EXPECT_EQ(analytics.events().back().properties["$screen_name"], "Features");
}

TEST_F(VornellAppTest, TheUpdateControllerPublishesTheLastOutcomeAndLeavesTheRestoreFlag) {
    auto app = start();
    UpdateManager& updates = app->updateManager();
    std::vector<std::optional<std::string>> published;
    const auto subscription = updates.availableVersion.subscribe(
        [&](const std::optional<std::string>& value) { published.push_back(value); });
    EXPECT_EQ(published, (std::vector<std::optional<std::string>>{std::nullopt}));

    updater.delegate()->didFindValidUpdate({"1.4.0"});
    EXPECT_EQ(updates.availableVersion.get(), "1.4.0");
    // The feed's text is shown as it stands, never reordered by a right-to-left override.
    updater.delegate()->didFindValidUpdate({"2.0 \u202Egnp.exe"});
    EXPECT_EQ(updates.availableVersion.get(), "2.0 \uFFFDgnp.exe");
    updates.checkForUpdates();
    EXPECT_EQ(updater.calls.back(), "user check");
    updater.delegate()->updaterDidNotFindUpdate("none newer");
    EXPECT_EQ(updates.availableVersion.get(), std::nullopt);

    // Relaunching with the window closed stores nothing; with it open, the flag, written out.
    const int synchronizations = defaults.synchronizations;
    updater.delegate()->updaterWillRelaunchApplication();
    EXPECT_FALSE(defaults.objectExists(kRestoreKey));
    adoptVisibleWindow(*app);
    updater.delegate()->updaterWillRelaunchApplication();
    EXPECT_EQ(defaults.object(kRestoreKey), platform::PropertyValue(true));
    EXPECT_EQ(defaults.synchronizations, synchronizations + 1);

    app.reset();
    EXPECT_EQ(updater.calls.back(), "stop");
}

// The updater has no window here: what a check the user asked for found is told to the window.
TEST_F(VornellAppTest, AChecksOutcomeIsToldOnlyWhenTheUserAskedForIt) {
    auto app = start();
    UpdateManager& updates = app->updateManager();
    std::vector<UpdateCheckOutcome> told;
    const auto subscription = updates.userCheckFinished.subscribe(
        [&](const UpdateCheckOutcome& o) { told.push_back(o); });
    updater.delegate()->updaterDidNotFindUpdate("No newer release.");  // the silent check
    EXPECT_TRUE(told.empty());

    using Kind = UpdateCheckOutcome::Kind;
    updates.checkForUpdates();
    updater.delegate()->updaterDidNotFindUpdate("No newer release.");
    updates.checkForUpdates();
    updater.delegate()->updaterDidAbortCheck("The release feed answered 503.");
    updater.delegate()->updaterDidAbortCheck("a second answer");  // nobody asked
    updates.checkForUpdates();
    updater.delegate()->didFindValidUpdate({"2.0"});
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].kind, Kind::upToDate);
    EXPECT_EQ(told[0].title(), "You\u2019re Up to Date");
    EXPECT_EQ(told[0].message(), "No newer version of Clikora is available.");
    EXPECT_EQ(told[1].kind, Kind::failed);
    EXPECT_EQ(told[1].title(), "Couldn\u2019t Check for Updates");
    EXPECT_EQ(told[1].message(), "The release feed answered 503.");
    EXPECT_EQ(told[2].message(), "Clikora 2.0 is available.");
    // A failed check leaves no update known.
    EXPECT_EQ(updates.availableVersion.get(), "2.0");
    updater.delegate()->updaterDidAbortCheck("offline");
    EXPECT_EQ(updates.availableVersion.get(), std::nullopt);
}

}  // namespace
}  // namespace clikora::testing
