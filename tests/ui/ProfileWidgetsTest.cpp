#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "state/AppStateTestSupport.h"
#include "ui/PageTestSupport.h"
#include "ui/ProfileHeaderMenu.h"
#include "ui/ProfileManagerSheet.h"

namespace clikora::testing {
namespace {

class ProfileWidgetsTest : public AppStateFixture {
protected:
    std::vector<std::string> names() const { return profileNames(*store); }
    QList<QAction*> profileItems(ui::ProfileHeaderMenu& menu) {
        QList<QAction*> items;
        for (auto* action : menu.profileMenu()->actions()) {
            if (action->objectName() == "profileItem") items << action;
        }
        return items;
    }

    std::unique_ptr<AppState> store;
};

TEST_F(ProfileWidgetsTest, HeaderMenuListsProfilesAndFollowsTheStore) {
    auto a = profile("Same");
    auto b = profile("Same");
    auto c = profile("R&D");
    storeProfiles({a, b, c}, b.id);
    store = makeStore();
    int opened = 0;
    ui::ProfileHeaderMenu menu(*store, [&] { ++opened; });

    auto items = profileItems(menu);
    ASSERT_EQ(items.size(), 3);
    EXPECT_FALSE(items[0]->isChecked());  // equal names: the identifier decides
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_EQ(items[2]->text(), "R&&D");
    const auto all = menu.profileMenu()->actions();
    EXPECT_TRUE(all[3]->isSeparator());
    EXPECT_EQ(all[4]->text(), "Manage Profiles...");
    EXPECT_EQ(menu.property("iconName").toString(), "brand_logitech");  // the default mark

    items[2]->trigger();
    EXPECT_EQ(store->activeMouseProfileID.get(), c.id);
    EXPECT_EQ(menu.property("profileName").toString(), "R&D");
    EXPECT_TRUE(profileItems(menu)[2]->isChecked());

    // Chosen elsewhere (the tray): the label and the mark follow.
    store->selectMouseProfile(a.id);
    EXPECT_TRUE(profileItems(menu)[0]->isChecked());
    EXPECT_FALSE(profileItems(menu)[2]->isChecked());

    // The active item again: nothing is applied or written.
    forgetCalls();
    profileItems(menu)[0]->trigger();
    EXPECT_TRUE(interceptor.calls.empty());
    EXPECT_TRUE(defaults.writes().empty());

    // A long name is cut at the tail in the label, and shown whole in its item.
    const std::string longName(80, 'W');
    store->renameActiveMouseProfile(longName);
    EXPECT_TRUE(menu.text().endsWith(QChar(0x2026)));
    EXPECT_LE(menu.sizeHint().width(), menu.width());
    EXPECT_EQ(profileItems(menu)[0]->text().toStdString(), longName);
    // A name that fits beside the symbol and the indicator is shown whole.
    QString fitting;
    menu.setText(QString());
    const int room = menu.width() - menu.sizeHint().width();
    while (menu.fontMetrics().horizontalAdvance(fitting + QLatin1Char('W')) <= room) {
        fitting += QLatin1Char('W');
    }
    ASSERT_GT(menu.fontMetrics().horizontalAdvance(fitting), 170 - 19);
    store->renameActiveMouseProfile(fitting.toStdString());
    EXPECT_EQ(menu.text(), fitting);

    menu.profileMenu()->actions().last()->trigger();
    EXPECT_EQ(opened, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The menu is made again only for what it shows: a setting of the active profile leaves every
// item in place (with many profiles a rebuild is costly), a rename or a new icon does not.
// With more profiles than the screen holds the menu stays on the screen in one column and
// scrolls: the last entries can be reached, and chosen, from the keyboard.
TEST_F(ProfileWidgetsTest, HeaderMenuWithMoreProfilesThanTheScreenHoldsScrolls) {
    std::vector<MouseProfile> profiles;
    for (int i = 0; i < 1133; ++i) profiles.push_back(profile("Profile " + std::to_string(i)));
    storeProfiles(profiles, profiles.front().id);
    store = makeStore();
    int opened = 0;
    ui::ProfileHeaderMenu header(*store, [&] { ++opened; });
    QMenu* menu = header.profileMenu();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    menu->popup(screen.center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));

    // No larger than the screen, and from a point on it (where it lands to the pixel is the
    // window system's).
    EXPECT_LE(menu->height(), screen.height());
    EXPECT_LE(menu->width(), screen.width());
    EXPECT_TRUE(screen.contains(menu->geometry().topLeft()));
    const auto items = profileItems(header);
    // One column: every item starts where the first does.
    EXPECT_EQ(menu->actionGeometry(items.last()).left(),
              menu->actionGeometry(items.first()).left());

    // Up from the first entry wraps to the last, which comes into view, as does the last
    // profile above it.
    QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), items.first());
    QTest::keyClick(menu, Qt::Key_Up);
    QAction* last = menu->actions().last();
    ASSERT_EQ(menu->activeAction(), last);
    EXPECT_TRUE(menu->rect().contains(menu->actionGeometry(last)));
    QTest::keyClick(menu, Qt::Key_Up);
    ASSERT_EQ(menu->activeAction(), items.last());
    EXPECT_TRUE(menu->rect().contains(menu->actionGeometry(items.last())));
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(store->activeMouseProfileID.get(), profiles.back().id);
    EXPECT_EQ(opened, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ProfileWidgetsTest, HeaderMenuIsMadeAgainOnlyWhenWhatItShowsChanged) {
    struct Case {
        const char* change;
        std::function<void(AppState&)> apply;
        bool rebuilt;
    };
    const Case cases[] = {
        {"smoothness",
         [](AppState& s) {
             s.smoothScrollCustomSmoothness.set(s.smoothScrollCustomSmoothness.get() + 0.1);
         },
         false},
        {"debounce switch",
         [](AppState& s) { s.fixDoubleClicksEnabled.set(!s.fixDoubleClicksEnabled.get()); }, false},
        {"reset to defaults", [](AppState& s) { s.resetActiveMouseProfileToDefaults(); }, false},
        {"another profile's settings in a list write",
         [](AppState& s) {
             s.mouseProfiles.modify([](auto& list) {
                 list[1].settings.smoothScrollEnabled = !list[1].settings.smoothScrollEnabled;
             });
         },
         false},
        {"rename", [](AppState& s) { s.renameActiveMouseProfile("Renamed"); }, true},
        {"icon", [](AppState& s) { s.updateActiveMouseProfileIcon("keyboard"); }, true},
    };
    auto a = profile("A");
    auto b = profile("B");
    storeProfiles({a, b}, a.id);
    store = makeStore();
    ui::ProfileHeaderMenu menu(*store, [] {});
    for (const auto& c : cases) {
        const auto before = menu.profileMenu()->actions();
        c.apply(*store);
        const auto after = menu.profileMenu()->actions();
        EXPECT_EQ(after != before, c.rebuilt) << c.change;
        ASSERT_EQ(profileItems(menu).size(), 2) << c.change;
        EXPECT_EQ(profileItems(menu)[0]->text().toStdString(), store->activeMouseProfileName())
            << c.change;
        EXPECT_TRUE(profileItems(menu)[0]->isChecked()) << c.change;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(menu.property("profileName").toString(), "Renamed");
    EXPECT_EQ(menu.property("iconName").toString(), "keyboard");
}

class ProfileSheetTest : public ProfileWidgetsTest {
protected:
    void open(std::vector<MouseProfile> profiles, const Uuid& active) {
        storeProfiles(profiles, active);
        store = makeStore();
        window = std::make_unique<QMainWindow>();
        window->resize(900, 700);
        window->show();
        sheet = new ui::ProfileManagerSheet(*store, window.get());
        sheet->present();
        ASSERT_TRUE(sheet->isVisible());
        list = child<QListWidget>(sheet, "profileList");
        field = child<QLineEdit>(sheet, "profileNameField");
    }
    QString highlighted() const {
        const auto selected = list->selectedItems();
        return selected.size() == 1 ? selected.front()->text()
                                    : QString("(%1)").arg(selected.size());
    }
    void type(const QString& text) {
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    std::unique_ptr<QMainWindow> window;
    ui::ProfileManagerSheet* sheet = nullptr;
    QListWidget* list = nullptr;
    QLineEdit* field = nullptr;
};

TEST_F(ProfileSheetTest, OpensWindowModalOnTheActiveProfile) {
    auto a = profile("Default");
    open({a}, a.id);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(highlighted(), "Default");
    EXPECT_EQ(field->text(), "Default");
    EXPECT_FALSE(child<QToolButton>(sheet, "deleteProfile")->isEnabled());
    EXPECT_TRUE(child<QToolButton>(sheet, "addProfile")->isEnabled());
}

TEST_F(ProfileSheetTest, AddRenameAndDeleteThroughTheSheet) {
    auto a = profile("Default");
    auto b = profile("Mouse 3");
    open({a, b}, a.id);
    child<QToolButton>(sheet, "addProfile")->click();
    EXPECT_EQ(names(), (std::vector<std::string>{"Default", "Mouse 3", "Mouse 3 2"}));
    EXPECT_EQ(highlighted(), "Mouse 3 2");
    EXPECT_EQ(field->text(), "Mouse 3 2");
    EXPECT_TRUE(child<QToolButton>(sheet, "deleteProfile")->isEnabled());

    // Return in the field renames and keeps the sheet open.
    type("  Work  ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(names().back(), "Work");
    EXPECT_EQ(field->text(), "Work");
    EXPECT_EQ(list->item(2)->text(), "Work");

    type("Default");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(names().back(), "Default 2");

    // The last row goes; the new last becomes active.
    child<QToolButton>(sheet, "deleteProfile")->click();
    EXPECT_EQ(names(), (std::vector<std::string>{"Default", "Mouse 3"}));
    EXPECT_EQ(store->activeMouseProfileID.get(), b.id);
    EXPECT_EQ(highlighted(), "Mouse 3");
    EXPECT_EQ(field->text(), "Mouse 3");
}

TEST_F(ProfileSheetTest, ChoosingARowAppliesItAndDropsTheTypedName) {
    auto a = profile("A");
    auto b = profile("B", smoothScrolling());
    open({a, b}, a.id);
    type("Typed");
    list->item(1)->setSelected(true);
    EXPECT_EQ(store->activeMouseProfileID.get(), b.id);
    EXPECT_TRUE(store->smoothScrollEnabled.get());
    EXPECT_EQ(field->text(), "B");
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(ProfileSheetTest, EveryWayOfClosingKeepsTheTypedName) {
    auto a = profile("A");
    open({a}, a.id);
    type("By Escape");
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(names(), std::vector<std::string>{"By Escape"});

    sheet->present();
    type("By Done");
    child<QPushButton>(sheet, "doneButton")->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(names(), std::vector<std::string>{"By Done"});

    sheet->present();
    EXPECT_EQ(field->text(), "By Done");
    child<QToolButton>(sheet, "icon_brand_razer")->click();
    type("By Return");
    // Return away from the field is the default button.
    QTest::keyClick(child<QToolButton>(sheet, "icon_brand_razer"), Qt::Key_Return);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(names(), std::vector<std::string>{"By Return"});
    EXPECT_EQ(storedProfiles()[0].iconName, "brand_razer");
}

// The tray changes the active profile while the sheet is open with a name typed for the old one.
TEST_F(ProfileSheetTest, ActiveProfileChangedElsewhereIsNotRenamed) {
    auto a = profile("Alpha");
    auto b = profile("Beta");
    open({a, b}, a.id);
    type("Alpha edited");

    store->selectMouseProfile(b.id);
    EXPECT_EQ(highlighted(), "Beta");
    EXPECT_EQ(field->text(), "Beta");

    child<QPushButton>(sheet, "doneButton")->click();
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Beta"}));
}

// A setting of the active profile leaves the rows as they are, with the highlight and the typed
// name; a rename from elsewhere reaches its row.
TEST_F(ProfileSheetTest, RowsStayThroughASettingChangeAndFollowARename) {
    auto a = profile("Alpha");
    auto b = profile("Beta");
    open({a, b}, a.id);
    type("Typed");
    // A row made again would not carry the mark (its address may well be reused).
    list->item(0)->setData(Qt::UserRole + 1, "kept");
    store->smoothScrollEnabled.set(!store->smoothScrollEnabled.get());
    store->fixDoubleClicksEnabled.set(!store->fixDoubleClicksEnabled.get());
    EXPECT_EQ(list->item(0)->data(Qt::UserRole + 1).toString(), "kept");
    EXPECT_EQ(highlighted(), "Alpha");
    EXPECT_EQ(field->text(), "Typed");
    EXPECT_EQ(sheet->model().profiles(), store->mouseProfiles.get());

    store->renameActiveMouseProfile("Gamma");
    EXPECT_EQ(list->item(0)->text(), "Gamma");
    EXPECT_EQ(highlighted(), "Gamma");
}

TEST_F(ProfileSheetTest, HeaderMenuOpensThePreparedSheet) {
    auto a = profile("A");
    auto b = profile("B");
    open({a, b}, a.id);
    sheet->reject();
    store->selectMouseProfile(b.id);
    ui::ProfileHeaderMenu menu(*store, [this] { sheet->present(); });
    menu.profileMenu()->actions().last()->trigger();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(highlighted(), "B");
    EXPECT_EQ(field->text(), "B");
}

}  // namespace
}  // namespace clikora::testing
