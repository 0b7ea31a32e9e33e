#include "state/AppStateTestSupport.h"

#include <limits>
#include <string>

namespace clikora::testing {
namespace {

class ProfilesTest : public AppStateFixture {
protected:
    std::unique_ptr<AppState> storeWith(const std::vector<MouseProfile>& profiles,
                                        std::optional<Uuid> active = std::nullopt) {
        storeProfiles(profiles, active.value_or(profiles.front().id));
        auto store = makeStore();
        forgetCalls();
        return store;
    }

    static std::vector<std::string> names(const AppState& store) {
        std::vector<std::string> result;
        for (const auto& p : store.mouseProfiles.get()) result.push_back(p.name);
        return result;
    }
};

TEST_F(ProfilesTest, AddingWantsTheNextNumberAndMakesItUnique) {
    auto store = storeWith({profile("Default")});
    const Uuid added = store->addMouseProfile();
    EXPECT_EQ(names(*store), (std::vector<std::string>{"Default", "Mouse 2"}));
    EXPECT_EQ(store->activeMouseProfileID.get(), added);

    auto other = storeWith({profile("Default"), profile("Mouse 3")});
    other->addMouseProfile();
    EXPECT_EQ(names(*other).back(), "Mouse 3 2");
    const auto& created = other->mouseProfiles.get().back();
    EXPECT_EQ(created.iconName, std::optional<std::string>("brand_logitech"));
    EXPECT_EQ(created.settings, MouseProfileSettings::defaults());
    EXPECT_EQ(storedProfiles(), other->mouseProfiles.get());
    EXPECT_EQ(defaults.string(Config::activeMouseProfileIDKey), created.id.uuidString());
}

// The stored list is kept per profile; whatever changed, its bytes are those of encoding the
// whole list, across more profiles than one chunk of the kept form holds.
TEST_F(ProfilesTest, TheStoredBytesAreThoseOfTheWholeListAfterEveryKindOfChange) {
    std::vector<MouseProfile> profiles;
    for (int i = 0; i < 40; ++i) profiles.push_back(profile("Mouse " + std::to_string(i + 1)));
    auto store = storeWith(profiles, profiles[35].id);
    const auto storedText = [&] {
        return std::string(textOf(*defaults.object(Config::mouseProfilesKey)));
    };
    const auto expectStoredIsTheList = [&](const char* after) {
        EXPECT_EQ(storedText(), json::encodeList(store->mouseProfiles.get()).value()) << after;
    };
    store->smoothScrollCustomSpeed.set(77);
    expectStoredIsTheList("a setting");
    store->renameActiveMouseProfile("Renamed");
    expectStoredIsTheList("a rename");
    store->updateActiveMouseProfileIcon("brand_razer");
    expectStoredIsTheList("an icon");
    store->resetActiveMouseProfileToDefaults();
    expectStoredIsTheList("a reset");
    store->addMouseProfile();
    store->cmdScrollZoomEnabled.set(true);
    expectStoredIsTheList("an added profile's setting");
    store->selectMouseProfile(profiles[3].id);
    store->deleteActiveMouseProfile();
    store->smoothScrollEnabled.set(true);
    expectStoredIsTheList("a deletion, then a setting");
    // A write of the list that the store did not make itself.
    store->mouseProfiles.modify([](auto& list) { list[20].name = "Elsewhere"; });
    store->smoothScrollEnabled.set(false);
    expectStoredIsTheList("a write elsewhere, then a setting");

    // A number without a JSON form stores nothing; the list stored before stays.
    const std::string before = storedText();
    store->smoothScrollCustomSpeed.set(std::numeric_limits<double>::infinity());
    EXPECT_EQ(storedText(), before);
    store->smoothScrollCustomSpeed.set(50);
    expectStoredIsTheList("a finite number again");
}

TEST_F(ProfilesTest, DuplicatingCopiesTheCurrentValuesAndTheIcon) {
    auto work = profile("Work", smoothScrolling());
    work.iconName = "brand_razer";
    auto store = storeWith({work});
    store->cmdScrollZoomEnabled.set(true);  // current values, saved or not

    store->duplicateActiveMouseProfile();
    EXPECT_EQ(store->activeMouseProfileName(), "Work Copy");
    EXPECT_EQ(store->mouseProfiles.get().back().iconName,
              std::optional<std::string>("brand_razer"));
    EXPECT_TRUE(store->mouseProfiles.get().back().settings.cmdScrollZoomEnabled);

    store->duplicateActiveMouseProfile();
    EXPECT_EQ(store->activeMouseProfileName(), "Work Copy Copy");

    store->selectMouseProfile(work.id);
    store->duplicateActiveMouseProfile();
    EXPECT_EQ(store->activeMouseProfileName(), "Work Copy 2");
}

TEST_F(ProfilesTest, RenamingTrimsIgnoresBlanksAndAvoidsOtherProfilesNames) {
    auto first = profile("Default");
    auto second = profile("Office");
    auto store = storeWith({first, second}, second.id);
    struct Case {
        const char* given;
        const char* expected;
    };
    for (const auto& c :
         {Case{"  Gaming ", "Gaming"}, Case{"   ", "Gaming"}, Case{"Default", "Default 2"},
          Case{"Default 2", "Default 2"}, Case{"default", "default"}}) {
        store->renameActiveMouseProfile(c.given);
        EXPECT_EQ(store->activeMouseProfileName(), c.expected) << c.given;
        EXPECT_EQ(storedProfiles()[1].name, c.expected);
    }
    EXPECT_EQ(store->mouseProfiles.get()[0].name, "Default");
    EXPECT_TRUE(interceptor.calls.empty());  // renaming applies nothing
}

TEST_F(ProfilesTest, DeletingActivatesTheFollowingProfileOrTheNewLast) {
    auto a = profile("A");
    auto b = profile("B", smoothScrolling());
    auto c = profile("C");
    auto store = storeWith({a, b, c}, b.id);
    store->deleteActiveMouseProfile();
    EXPECT_EQ(names(*store), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(store->activeMouseProfileID.get(), c.id);
    EXPECT_FALSE(store->smoothScrollEnabled.get());

    auto again = storeWith({a, b, c}, c.id);
    again->deleteActiveMouseProfile();
    EXPECT_EQ(again->activeMouseProfileID.get(), b.id);
    EXPECT_TRUE(again->smoothScrollEnabled.get());
    EXPECT_EQ(storedProfiles(), again->mouseProfiles.get());

    auto single = storeWith({a});
    EXPECT_FALSE(single->canDeleteMouseProfile());
    single->deleteActiveMouseProfile();
    EXPECT_EQ(single->mouseProfiles.get().size(), 1u);
}

TEST_F(ProfilesTest, SelectingAppliesTheProfileOnceWithoutWritingTheList) {
    MouseProfileSettings s = smoothScrolling();
    s.cmdScrollZoomSpeed = CmdScrollZoomSpeed::high;
    s.cmdScrollZoomCustomSpeed = 0.09;
    auto a = profile("A");
    auto b = profile("B", s);
    auto store = storeWith({a, b});

    store->selectMouseProfile(b.id);

    EXPECT_EQ(interceptor.startCount(), 1u);
    EXPECT_TRUE(defaults.writesOf(Config::mouseProfilesKey).empty());
    EXPECT_EQ(defaults.string(Config::activeMouseProfileIDKey), b.id.uuidString());
    EXPECT_EQ(store->cmdScrollZoomSpeed.get(), CmdScrollZoomSpeed::high);
    EXPECT_EQ(store->cmdScrollZoomCustomSpeed.get(), 0.09);  // restored after the preset's write
    EXPECT_EQ(store->cmdScrollZoomSensitivity(), 0.026);

    forgetCalls();
    store->selectMouseProfile(b.id);            // already active
    store->selectMouseProfile(Uuid::random());  // unknown
    EXPECT_TRUE(interceptor.calls.empty());
    EXPECT_TRUE(defaults.writes().empty());
}

TEST_F(ProfilesTest, OperationsThatChangeTheProfileEndARecording) {
    auto a = profile("A");
    auto b = profile("B");
    auto store = storeWith({a, b});
    struct Case {
        const char* name;
        std::function<void()> operation;
        bool ends;
    };
    const std::vector<Case> cases = {
        {"add", [&] { store->addMouseProfile(); }, true},
        {"duplicate", [&] { store->duplicateActiveMouseProfile(); }, true},
        {"select", [&] { store->selectMouseProfile(a.id); }, true},
        {"reset", [&] { store->resetActiveMouseProfileToDefaults(); }, true},
        {"delete", [&] { store->deleteActiveMouseProfile(); }, true},
        {"rename", [&] { store->renameActiveMouseProfile("Z"); }, false},
        {"icon", [&] { store->updateActiveMouseProfileIcon("x"); }, false},
    };
    for (const auto& c : cases) {
        store->isDetecting.set(true);
        interceptor.calls.clear();
        c.operation();
        EXPECT_EQ(!store->isDetecting.get(), c.ends) << c.name;
        EXPECT_EQ(interceptor.stopDetectionCount(), c.ends ? 1u : 0u) << c.name;
        if (c.name == std::string("select")) store->selectMouseProfile(b.id);
    }
}

TEST_F(ProfilesTest, ResettingRestoresDefaultsIncludingTheLoginSwitch) {
    MouseProfileSettings s = smoothScrolling();
    s.launchAtLogin = true;
    s.showMenuBarIcon = false;
    auto a = profile("A", s);
    loginItem.setStatus(platform::LoginItem::Status::enabled);
    auto store = storeWith({a});

    store->resetActiveMouseProfileToDefaults();

    EXPECT_EQ(storedProfiles().front().settings, MouseProfileSettings::defaults());
    EXPECT_FALSE(store->launchAtLogin.get());
    EXPECT_TRUE(store->showMenuBarIcon.get());
    EXPECT_EQ(loginItem.calls(), std::vector{platform::sim::SimLoginItem::Call::unregisterItem});
}

TEST_F(ProfilesTest, AnUnknownActiveIdentifierMakesSavingDoNothingButStillResends) {
    auto a = profile("A", smoothScrolling());
    auto store = storeWith({a});
    store->activeMouseProfileID.set(Uuid::random());
    EXPECT_EQ(store->activeMouseProfileName(), "Default");

    store->cmdScrollZoomEnabled.set(true);
    EXPECT_TRUE(defaults.writesOf(Config::mouseProfilesKey).empty());
    EXPECT_EQ(interceptor.startCount(), 1u);

    store->renameActiveMouseProfile("B");
    store->deleteActiveMouseProfile();
    EXPECT_EQ(names(*store), std::vector<std::string>{"A"});
}

TEST_F(ProfilesTest, AddingWhileLaunchAtLoginIsOnTurnsItOff) {
    MouseProfileSettings s;
    s.launchAtLogin = true;
    loginItem.setStatus(platform::LoginItem::Status::enabled);
    auto store = storeWith({profile("A", s)});
    store->addMouseProfile();
    EXPECT_FALSE(store->launchAtLogin.get());
    EXPECT_EQ(loginItem.calls(), std::vector{platform::sim::SimLoginItem::Call::unregisterItem});
}

TEST_F(ProfilesTest, TheLoginItemFollowsTheSwitchOnlyWhereTheyDisagree) {
    using Status = platform::LoginItem::Status;
    using Call = platform::sim::SimLoginItem::Call;
    struct Case {
        bool wanted;
        Status status;
        std::vector<Call> calls;
    };
    const std::vector<Case> cases = {
        {true, Status::notRegistered, {Call::registerItem}},
        {true, Status::requiresApproval, {Call::registerItem}},
        {true, Status::notFound, {Call::registerItem}},
        {true, Status::enabled, {}},
        {false, Status::enabled, {Call::unregisterItem}},
        {false, Status::requiresApproval, {}},
        {false, Status::notRegistered, {}},
    };
    auto store = storeWith({profile("A")});
    for (const auto& c : cases) {
        loginItem.setStatus(c.status);
        loginItem.clearCalls();
        store->launchAtLogin.set(c.wanted);
        EXPECT_EQ(loginItem.calls(), c.calls) << c.wanted << int(c.status);
    }
    EXPECT_EQ(storedProfiles().front().settings.launchAtLogin, false);
    EXPECT_TRUE(interceptor.calls.empty());  // the switch re-sends nothing

    loginItem.setAvailable(false);
    loginItem.clearCalls();
    store->launchAtLogin.set(true);
    EXPECT_TRUE(loginItem.calls().empty());
}

TEST_F(ProfilesTest, AFailedLoginItemChangeIsPrintedAndReportedAndTheSwitchStays) {
    auto store = storeWith({profile("A")});
    loginItem.failWith(platform::ServiceError{
        "LoginItemError", "Could not write ~/.config/autostart/app.desktop: Permission denied",
        "Permission denied"});

    store->launchAtLogin.set(true);

    EXPECT_TRUE(store->launchAtLogin.get());
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"Failed to update login item status: Could not write "
                                       "~/.config/autostart/app.desktop: Permission denied"});
    auto reports = analytics.exceptions();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type, "LoginItemError");
    // The report names the operation and the cause, never a path.
    EXPECT_EQ(reports[0].value, "register: Permission denied");
    EXPECT_EQ(reports[0].level, PostHogExceptionLevel::error);
    EXPECT_TRUE(reports[0].handled);
    EXPECT_EQ(reports[0].properties, (AnalyticsProperties{{"context", "launch_at_login"},
                                                          {"launch_at_login_enabled", true}}));

    loginItem.setStatus(platform::LoginItem::Status::enabled);
    loginItem.failWith(platform::ServiceError{"LoginItemError", "Could not remove it", ""});
    store->launchAtLogin.set(false);
    reports = analytics.exceptions();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].value, "unregister");
}

TEST_F(ProfilesTest, ApplyingAProfileReachesTheLoginItemOnce) {
    MouseProfileSettings s;
    s.launchAtLogin = true;
    auto a = profile("A");
    auto b = profile("B", s);
    auto store = storeWith({a, b});
    store->selectMouseProfile(b.id);
    EXPECT_EQ(loginItem.calls(), std::vector{platform::sim::SimLoginItem::Call::registerItem});
}

}  // namespace
}  // namespace clikora::testing
