#include <gtest/gtest.h>

#include "app/ProfileManagerModel.h"
#include "state/AppStateTestSupport.h"

namespace clikora::testing {
namespace {

class ProfileManagerModelTest : public AppStateFixture {
protected:
    std::vector<std::string> names() const { return profileNames(*store); }

    std::unique_ptr<AppState> store;
};

TEST_F(ProfileManagerModelTest, OpensOnTheActiveProfile) {
    auto a = profile("Default");
    auto b = profile("Work");
    storeProfiles({a, b}, b.id);
    store = makeStore();
    ProfileManagerModel model(*store);
    model.prepare();
    EXPECT_EQ(model.selection(), b.id);
    EXPECT_EQ(model.nameDraft(), "Work");
}

// A setting of the active profile reaches the model's copy without a list change being
// announced; a rename is announced.
TEST_F(ProfileManagerModelTest, ASettingChangeIsTakenInWithoutAListChange) {
    auto a = profile("Default");
    auto b = profile("Work");
    storeProfiles({a, b}, b.id);
    store = makeStore();
    ProfileManagerModel model(*store);
    int changes = 0;
    auto counting = model.profilesChanged.subscribe([&] { ++changes; });
    store->smoothScrollEnabled.set(!store->smoothScrollEnabled.get());
    store->resetActiveMouseProfileToDefaults();
    store->smoothScrollCustomSpeed.set(55);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(model.profiles(), store->mouseProfiles.get());
    EXPECT_EQ(model.activeProfile()->settings.smoothScrollCustomSpeed, 55);

    store->renameActiveMouseProfile("Play");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.activeProfileName(), "Play");
    EXPECT_EQ(model.profiles(), store->mouseProfiles.get());
}

TEST_F(ProfileManagerModelTest, AddNumbersPastATakenName) {
    storeProfiles({profile("Default"), profile("Mouse 3")});
    store = makeStore();
    ProfileManagerModel model(*store);
    model.add();
    EXPECT_EQ(names(), (std::vector<std::string>{"Default", "Mouse 3", "Mouse 3 2"}));
    EXPECT_EQ(model.selection(), store->activeMouseProfileID.get());
    EXPECT_EQ(model.nameDraft(), "Mouse 3 2");
}

TEST_F(ProfileManagerModelTest, RenameRules) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        {"  Work  ", "Work"}, {"Other", "Other 3"},     {"Mine", "Mine"},
        {"   ", "Mine"},      {"Other 2", "Other 2 2"},
    };
    auto mine = profile("Mine");
    storeProfiles({mine, profile("Other"), profile("Other 2")}, mine.id);
    store = makeStore();
    ProfileManagerModel model(*store);
    for (const auto& c : cases) {
        // Each case starts from "Mine", so that the clash rules see the same list.
        store->renameActiveMouseProfile("Mine");
        model.prepare();
        model.setNameDraft(c.typed);
        model.submitRename();
        EXPECT_EQ(store->activeMouseProfileName(), c.stored) << c.typed;
        EXPECT_EQ(model.nameDraft(), c.stored) << c.typed;
        EXPECT_EQ(storedProfiles()[0].name, c.stored) << c.typed;
    }
}

TEST_F(ProfileManagerModelTest, ChoosingARowDropsTheUnsubmittedName) {
    auto a = profile("A");
    auto b = profile("B", smoothScrolling());
    storeProfiles({a, b}, a.id);
    store = makeStore();
    ProfileManagerModel model(*store);
    model.setNameDraft("Typed");
    model.select(b.id);
    EXPECT_EQ(store->activeMouseProfileID.get(), b.id);
    EXPECT_TRUE(store->smoothScrollEnabled.get());  // its settings apply at once
    EXPECT_EQ(model.nameDraft(), "B");
    model.submitRename();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));

    model.select(std::nullopt);
    EXPECT_EQ(model.selection(), b.id);
}

TEST_F(ProfileManagerModelTest, DeleteActivatesTheRowThatMovesUpOrTheNewLast) {
    auto a = profile("A");
    auto b = profile("B");
    auto c = profile("C");
    storeProfiles({a, b, c}, b.id);
    store = makeStore();
    ProfileManagerModel model(*store);
    model.remove();
    EXPECT_EQ(store->activeMouseProfileID.get(), c.id);
    EXPECT_EQ(model.selection(), c.id);
    EXPECT_EQ(model.nameDraft(), "C");
    model.remove();  // the last row: the new last becomes active
    EXPECT_EQ(model.selection(), a.id);
    EXPECT_EQ(model.nameDraft(), "A");
    model.remove();  // the only profile stays
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
}

TEST_F(ProfileManagerModelTest, IconIsStoredExplicitly) {
    storeProfiles({profile("A")});
    store = makeStore();
    ProfileManagerModel model(*store);
    ASSERT_EQ(model.activeProfile()->iconName, std::nullopt);
    EXPECT_EQ(model.activeProfile()->icon(), "brand_logitech");
    model.chooseIcon("brand_logitech");
    EXPECT_EQ(storedProfiles()[0].iconName, "brand_logitech");
    EXPECT_EQ(model.activeProfile()->iconName, "brand_logitech");
}

// The active profile changed in the tray while the sheet was open with a name typed for the
// old one: closing the sheet must not give the newly active profile the old one's name.
TEST_F(ProfileManagerModelTest, ActiveProfileChangedElsewhereRenamesNothing) {
    auto a = profile("Alpha");
    auto b = profile("Beta");
    storeProfiles({a, b}, a.id);
    store = makeStore();
    ProfileManagerModel model(*store);
    model.prepare();
    model.setNameDraft("Alpha edited");

    store->selectMouseProfile(b.id);  // the tray's profile submenu
    EXPECT_EQ(model.selection(), b.id);
    EXPECT_EQ(model.nameDraft(), "Beta");

    model.submitRename();  // the sheet closes
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(storedProfiles()[1].name, "Beta");

    // Untouched, the field of the old profile also stays out of the new one.
    store->selectMouseProfile(a.id);
    model.submitRename();
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Beta"}));
}

}  // namespace
}  // namespace clikora::testing
