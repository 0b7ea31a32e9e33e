// The program without a window starts interception from the stored settings as the window would,
// and tells when the settings could not be saved at the end.
#include "app/HeadlessApplication.h"

#include <gtest/gtest.h>

#include "state/AppStateTestSupport.h"

namespace clikora::testing {
namespace {

// The program's services, simulated and recorded.
struct World : AppStateWorld {
    // One stored profile with smooth scrolling on; "isActivated" is stored only when given.
    void storeSettings(std::optional<bool> isActivated) {
        const auto only = profile("Work", smoothScrolling());
        storeProfiles({only}, only.id);
        if (isActivated) defaults.set("isActivated", *isActivated);
    }

    std::unique_ptr<HeadlessApplication> start() {
        return std::make_unique<HeadlessApplication>(AppStateDependencies{
            defaults, loop, interceptor, analytics, accessibility, loginItem, console, nullptr});
    }
};

class HeadlessApplicationTest : public ::testing::Test, protected World {};

// Whatever the last run left under "isActivated" (nothing on a first run; off after a run
// without the permission), a feature on and the permission present start interception at once.
TEST(HeadlessApplication, StartsInterceptionWithAFeatureOnAndThePermission) {
    for (const std::optional<bool> stored :
         {std::optional<bool>(), std::optional<bool>(false), std::optional<bool>(true)}) {
        const std::string name = stored ? (*stored ? "stored on" : "stored off") : "not stored";
        World world;
        world.storeSettings(stored);
        auto application = world.start();

        EXPECT_TRUE(application->state().isActivated.get()) << name;
        EXPECT_EQ(world.defaults.object("isActivated"), platform::PropertyValue(true)) << name;
        EXPECT_EQ(world.interceptor.startCount(), 1u) << name;
        EXPECT_TRUE(world.interceptor.lastStart().smoothScrollEnabled) << name;
        EXPECT_EQ(world.analytics.eventNames(), std::vector<std::string>{"fix_enabled"}) << name;
    }
}

TEST_F(HeadlessApplicationTest, WithoutThePermissionNothingStartsAndTheFlagIsStoredOff) {
    accessibility.setTrusted(false);
    storeSettings(true);
    auto application = start();
    EXPECT_FALSE(application->state().isActivated.get());
    EXPECT_EQ(defaults.object("isActivated"), platform::PropertyValue(false));
    EXPECT_EQ(interceptor.startCount(), 0u);
    EXPECT_TRUE(analytics.eventNames().empty());
}

TEST_F(HeadlessApplicationTest, AsksForThePermissionOnlyWhenItIsMissing) {
    storeSettings(true);
    auto granted = start();
    granted->askForMissingPermission();
    EXPECT_EQ(accessibility.promptCount(), 0);

    accessibility.setTrusted(false);
    auto refused = start();
    refused->askForMissingPermission();
    EXPECT_EQ(accessibility.promptCount(), 1);
}

TEST_F(HeadlessApplicationTest, FinishingStopsInterceptionAndSavesTheSettings) {
    storeSettings(std::nullopt);
    auto application = start();
    interceptor.calls.clear();
    EXPECT_EQ(application->finish(), 0);
    ASSERT_EQ(interceptor.calls.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<RecordingInterceptor::Stop>(interceptor.calls.back()));
    EXPECT_EQ(defaults.synchronizations, 1);
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(HeadlessApplicationTest, SettingsThatCannotBeSavedArePrintedAndFailTheExit) {
    storeSettings(std::nullopt);
    auto application = start();
    defaults.synchronizeSucceeds = false;
    EXPECT_EQ(application->finish(), 1);
    EXPECT_EQ(
        console.lines(),
        std::vector<std::string>{"The settings could not be saved; changes of this run are lost."});
}

}  // namespace
}  // namespace clikora::testing
