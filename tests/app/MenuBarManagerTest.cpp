// The menu-bar controller over the real stores: the status item's icon and title, the status
// menu, its switches and profile entries, and the live values of the mice it shows.
#include <gtest/gtest.h>

#include "MenuBarWorld.h"

namespace clikora::testing {
namespace {

using Mode = MenuBarDeviceDisplayMode;
using Field = MenuBarDeviceInfoField;

const std::vector<std::string> kMenuWithoutDevices = {"Profile >",
                                                      "---",
                                                      "[Click debounce]",
                                                      "[Zoom with Wheel]",
                                                      "[Smooth Scroll]",
                                                      "[Horizontal Scroll]",
                                                      "[Safari Navigation]",
                                                      "---",
                                                      "Open Settings...",
                                                      "---",
                                                      "Quit"};

const std::string kGeneric = "Wireless Optical Mouse";
const std::string kReceiverMouse = "USB Receiver";  // MX Master 3 behind a receiver
const std::string kG502 = "G502 HERO Gaming Mouse";
const std::string kRazer = "Razer DeathAdder V3 Pro";
const std::string kSteelSeries = "SteelSeries Rival 310";

class MenuBarTest : public ::testing::Test, protected MenuBarWorld {
protected:
    // The demo mode's mice, the SteelSeries one kept at hand.
    void plugDemoMice() {
        bus.plug(genericWirelessMouse());
        plugDemoLogitechMice(bus);
        platform::sim::plugDemoRazerMouse(bus);
        constexpr std::int64_t kProductID = 0x1720;
        constexpr std::int64_t kLocationID = 0x14300000;
        bus.plug(platform::sim::SimSteelSeriesMouse::pointerInterface(kProductID, kLocationID,
                                                                      kSteelSeries));
        platform::sim::plugSimSteelSeriesMouse(bus, steelSeries, kProductID, kLocationID,
                                               kSteelSeries);
    }
    std::shared_ptr<platform::sim::SimSteelSeriesMouse> steelSeries =
        std::make_shared<platform::sim::SimSteelSeriesMouse>(2);
    // Manages each named mouse in its mode and lets the menu bar follow.
    void show(const std::vector<std::pair<std::string, Mode>>& mice) {
        for (const auto& [name, mode] : mice) manage(idOf(name), mode);
        finishLivePass();
    }
    void hideAllFields(const std::string& id) {
        for (auto field : {Field::name, Field::battery, Field::dpi, Field::pollingRate}) {
            devices->setMenuBarInfoFieldVisible(field, false, id);
        }
    }
    const MenuItem& itemTitled(const StatusMenu& menu, const std::string& title) {
        for (const auto& item : menu.items()) {
            if (item.title == title) return item;
        }
        ADD_FAILURE() << "no item " << title;
        static const MenuItem none;
        return none;
    }
    void open() {
        menu()->willOpen();
        finishLivePass();
    }
    void close() {
        menu()->didClose();
        clock.settle();
    }
};

// --- The menu ------------------------------------------------------------------------------

TEST_F(MenuBarTest, WithoutMenuDevicesTheMenuStartsWithTheProfileItem) {
    start();
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(outline(*menu()), kMenuWithoutDevices);
    for (const auto& item : menu()->items()) EXPECT_EQ(item.tag, 0) << item.title;
    EXPECT_EQ(itemTitled(*menu(), "Open Settings...").keyEquivalent, ",");
    EXPECT_EQ(itemTitled(*menu(), "Quit").keyEquivalent, "q");

    const auto& profileItem = itemTitled(*menu(), "Profile");
    const MenuImage brand{MenuImage::Source::asset, "brand_logitech", MenuImage::Size{14, 14},
                          true};
    EXPECT_EQ(profileItem.image, brand);
    EXPECT_FALSE(profileItem.action);
    ASSERT_EQ(profileItem.submenu->items().size(), 1u);
    const auto& entry = profileItem.submenu->items()[0];
    EXPECT_EQ(entry.title, "Default");
    EXPECT_TRUE(entry.isOn);
    EXPECT_EQ(entry.image, brand);
    EXPECT_EQ(entry.representedObject, state->activeMouseProfileID.get().uuidString());
    EXPECT_EQ(entry.representedObject->size(), 36u);

    itemTitled(*menu(), "Open Settings...").action(itemTitled(*menu(), "Open Settings..."));
    EXPECT_EQ(windowShows, 1);
    EXPECT_EQ(terminations, 0);
    itemTitled(*menu(), "Quit").action(itemTitled(*menu(), "Quit"));
    EXPECT_EQ(terminations, 1);
}

// Only managed mice in the menu mode with at least one field shown get a row, in the device
// manager's order, closed by one tagged separator.
TEST_F(MenuBarTest, DeviceRowsComeFirstForMenuDevicesOnly) {
    plugDemoMice();
    start();
    show({{kReceiverMouse, Mode::menu},
          {kGeneric, Mode::menu},
          {kG502, Mode::menu},
          {kRazer, Mode::menuBar},
          {kSteelSeries, Mode::hidden}});
    hideAllFields(idOf(kG502));
    clock.settle();

    auto expected = kMenuWithoutDevices;
    expected.insert(expected.begin(),
                    {"row " + idOf(kReceiverMouse), "row " + idOf(kGeneric),
                     "--- " + std::to_string(MenuBarManager::deviceMenuSeparatorTag)});
    EXPECT_EQ(outline(*menu()), expected);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(menu()->items()[i].tag, MenuBarManager::deviceMenuItemTag);
    }
    // Opening reads the menu's mice; the rows show what was read.
    open();
    const auto& receiver = *menu()->items()[0].deviceRow;
    EXPECT_EQ(receiver.name, "MX Master 3");
    EXPECT_EQ(receiver.batteryPercent, 75);
    EXPECT_EQ(receiver.dpi, 1000);
    EXPECT_EQ(receiver.pollingRateHz, 1000);
    EXPECT_TRUE(receiver.isConnected);
}

TEST_F(MenuBarTest, ARowShowsTheCustomNameAndTheFieldsChosenForTheMouse) {
    plugDemoMice();
    start();
    const auto id = idOf(kGeneric);
    manage(id, Mode::menu);
    devices->setDisplayName("<b>x</b>&Quit", id);
    devices->setMenuBarInfoFieldVisible(Field::dpi, false, id);
    clock.settle();
    ASSERT_EQ(menu()->items()[0].tag, MenuBarManager::deviceMenuItemTag);
    const auto& row = *menu()->items()[0].deviceRow;
    EXPECT_EQ(row.name, "<b>x</b>&Quit");
    EXPECT_TRUE(row.showsName);
    EXPECT_TRUE(row.showsBattery);
    EXPECT_FALSE(row.showsDPI);
    EXPECT_TRUE(row.showsPollingRate);
    // The plain mouse does not report its connection: it counts as connected.
    EXPECT_TRUE(row.isConnected);
    EXPECT_EQ(menu()->items()[0].representedObject, id);
}

TEST(MenuBarDeviceInfoView, LabelsFollowTheValuesAndTheChosenFields) {
    auto view = [](auto change) {
        MenuBarDeviceInfoView v{"Desk Mouse", 85, 1600, 1000};
        change(v);
        return v;
    };
    struct Case {
        const char* name;
        MenuBarDeviceInfoView view;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"everything", view([](auto&) {}), {"Desk Mouse", "85%", "1600 DPI", "1000 Hz"}},
        {"nothing reported",
         view([](auto& v) { v.batteryPercent = v.dpi = v.pollingRateHz = std::nullopt; }),
         {"Desk Mouse", "Not reported", "Not reported"}},
        {"name hidden", view([](auto& v) { v.showsName = false; }), {"85%", "1600 DPI", "1000 Hz"}},
        {"only the name",
         view([](auto& v) { v.showsBattery = v.showsDPI = v.showsPollingRate = false; }),
         {"Desk Mouse"}},
        {"disconnected, whatever is shown",
         view([](auto& v) { v.isConnected = false; }),
         {"Desk Mouse", "Disconnected"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.view.lines(), c.lines) << c.name;
    EXPECT_EQ(view([](auto&) {}).labels(),
              (std::vector<DeviceInfoLabel>{
                  {"battery.50", "85%"}, {"scope", "1600 DPI"}, {"waveform.path.ecg", "1000 Hz"}}));
    // Nothing reported: an empty battery, not a half-full one.
    EXPECT_EQ(
        view([](auto& v) { v.batteryPercent = v.dpi = v.pollingRateHz = std::nullopt; }).labels(),
        (std::vector<DeviceInfoLabel>{{"battery.0", "Not reported"},
                                      {"waveform.path.ecg", "Not reported"}}));
}

TEST(MenuBarManagerProfileTitle, TrimsFallsBackAndCutsByUserPerceivedCharacters) {
    const std::string thirty(30, 'a');
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
        "\xF0\x9F\x91\xA7";                    // one character of three people
    const std::string accented = "e\xCC\x81";  // e and a combining acute accent
    std::string emoji31;
    for (int i = 0; i < 31; ++i) emoji31 += family;
    std::string emoji27;
    for (int i = 0; i < 27; ++i) emoji27 += family;
    std::string accented31;
    for (int i = 0; i < 31; ++i) accented31 += accented;
    std::string accented27;
    for (int i = 0; i < 27; ++i) accented27 += accented;
    struct Case {
        std::string name;
        std::string title;
    };
    const Case cases[] = {
        {"  Work\n", "Work"},
        {" \n\t ", "Default"},
        {"", "Default"},
        {thirty, thirty},
        {thirty + "b", std::string(27, 'a') + "..."},
        {emoji31, emoji27 + "..."},
        {accented31, accented27 + "..."},
    };
    for (const auto& c : cases) EXPECT_EQ(MenuBarManager::profileMenuTitle(c.name), c.title);
}

TEST_F(MenuBarTest, ProfileIconsAreBrandAssetsOrSymbols) {
    start();
    using Source = MenuImage::Source;
    struct Case {
        std::string iconName;
        std::optional<MenuImage> image;
    };
    const Case cases[] = {
        {"brand_razer", MenuImage{Source::asset, "brand_razer", MenuImage::Size{14, 14}, true}},
        {"brand_missing", MenuImage{Source::symbol, "computermouse", std::nullopt, false}},
        {"keyboard", MenuImage{Source::symbol, "keyboard", std::nullopt, false}},
        {"no.such.symbol", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menuBar->profileIconImage(c.iconName), c.image) << c.iconName;
}

// Two profiles of the same name are both listed; choosing one makes it active and the menu
// follows on a later turn.
TEST_F(MenuBarTest, ChoosingAProfileInTheSubmenuMakesItActive) {
    start();
    const Uuid first = state->activeMouseProfileID.get();
    state->renameActiveMouseProfile("Same");
    const Uuid second = state->addMouseProfile();
    state->mouseProfiles.modify([](auto& list) { list.back().name = "Same"; });
    state->updateActiveMouseProfileIcon("keyboard");
    clock.settle();

    auto entries = [&] { return itemTitled(*menu(), "Profile").submenu->items(); };
    ASSERT_EQ(entries().size(), 2u);
    EXPECT_EQ(entries()[0].title, "Same");
    EXPECT_EQ(entries()[1].title, "Same");
    EXPECT_FALSE(entries()[0].isOn);
    EXPECT_TRUE(entries()[1].isOn);
    EXPECT_EQ(itemTitled(*menu(), "Profile").image->name, "keyboard");

    int selections = 0;
    auto counting = state->activeMouseProfileID.subscribe([&](const Uuid&) { ++selections; });
    selections = 0;
    auto chosen = entries()[1];  // the active one: nothing changes
    chosen.action(chosen);
    for (std::optional<std::string> bad :
         {std::optional<std::string>(), std::optional<std::string>("not a uuid"),
          std::optional<std::string>(Uuid::random().uuidString())}) {
        chosen.representedObject = bad;
        chosen.action(chosen);
    }
    EXPECT_EQ(selections, 0);

    chosen = entries()[0];
    chosen.action(chosen);
    EXPECT_EQ(state->activeMouseProfileID.get(), first);
    clock.settle();
    EXPECT_TRUE(entries()[0].isOn);
    EXPECT_FALSE(entries()[1].isOn);
    EXPECT_EQ(itemTitled(*menu(), "Profile").image->name, "brand_logitech");
    (void)second;
}

// A setting of the active profile, or the system starting or stopping with a switch, keeps the
// menu that is there; a rename makes it again.
TEST_F(MenuBarTest, ASettingChangeKeepsTheMenuAndARenameRebuildsIt) {
    start();
    state->addMouseProfile();
    clock.settle();
    const auto before = menu();
    state->smoothScrollCustomSmoothness.set(state->smoothScrollCustomSmoothness.get() + 0.1);
    state->smoothScrollEnabled.set(!state->smoothScrollEnabled.get());
    state->fixDoubleClicksEnabled.set(!state->fixDoubleClicksEnabled.get());
    state->resetActiveMouseProfileToDefaults();
    clock.settle();
    EXPECT_EQ(menu(), before);
    EXPECT_EQ(outline(*menu()), kMenuWithoutDevices);

    state->renameActiveMouseProfile("Renamed");
    clock.settle();
    ASSERT_NE(menu(), before);
    const auto entries = itemTitled(*menu(), "Profile").submenu->items();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].title, "Renamed");
    EXPECT_TRUE(entries[1].isOn);
}

// --- Switches ------------------------------------------------------------------------------

TEST_F(MenuBarTest, ASwitchRowShowsTheStoreAndATapTogglesThroughTheAction) {
    start();
    const auto& row = menu()->items()[4];
    ASSERT_EQ(row.kind, MenuItem::Kind::featureToggle);
    EXPECT_EQ(row.toggle->title(), "Smooth Scroll");
    std::vector<bool> shown;
    auto observing = row.toggle->observe([&](bool isOn) { shown.push_back(isOn); });
    row.toggle->tap();
    EXPECT_TRUE(state->smoothScrollEnabled.get());
    EXPECT_TRUE(state->isActivated.get());
    row.toggle->tap();
    EXPECT_FALSE(state->smoothScrollEnabled.get());
    EXPECT_FALSE(state->isActivated.get());  // the store stopped with the last feature
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false}));
}

TEST_F(MenuBarTest, SwitchingOnStartsTheSystemOnlyWhereTheStoreCan) {
    start();
    // Click debounce counts only with a recorded button.
    menuBar->toggleFixDoubleClicks(true);
    EXPECT_TRUE(state->fixDoubleClicksEnabled.get());
    EXPECT_FALSE(state->isActivated.get());

    // Without the permission the store turns the flag off again at once.
    accessibility.setTrusted(false);
    state->checkAccessibility(false);
    menuBar->toggleZoomWithWheel(true);
    EXPECT_TRUE(state->cmdScrollZoomEnabled.get());
    EXPECT_FALSE(state->isActivated.get());

    accessibility.setTrusted(true);
    state->checkAccessibility(false);
    ASSERT_TRUE(state->isActivated.get());
    int activations = 0;
    auto counting = state->isActivated.subscribe([&](bool) { ++activations; });
    activations = 0;
    menuBar->toggleSafariNavigation(true);
    menuBar->toggleHorizontalScroll(true);
    menuBar->toggleSmoothScroll(true);
    EXPECT_EQ(activations, 0);  // already running: the flag is not set again
    EXPECT_TRUE(state->safariNavigationEnabled.get() && state->shiftHorizontalScrollEnabled.get() &&
                state->smoothScrollEnabled.get());
}

// --- Status item ---------------------------------------------------------------------------

TEST_F(MenuBarTest, TheIconShowsWhetherTheSystemIsActive) {
    start();
    EXPECT_EQ(item().image, StatusIcon::forState(false));
    EXPECT_EQ(item().image->glyph.symbol, "computermouse");
    EXPECT_EQ(item().image->badge.symbol, "xmark.circle.fill");
    EXPECT_EQ(item().toolTip, "Clikora");
    EXPECT_EQ(item().imagePosition, StatusImagePosition::imageOnly);

    menuBar->toggleSmoothScroll(true);
    clock.settle();
    EXPECT_EQ(item().image->glyph.symbol, "computermouse.fill");
    EXPECT_EQ(item().image->badge.symbol, "checkmark.circle.fill");

    accessibility.setTrusted(false);
    state->checkAccessibility(false);
    clock.settle();
    EXPECT_EQ(item().image, StatusIcon::forState(false));
}

TEST_F(MenuBarTest, TheTitleShowsTheMenuBarMiceWithTheirChosenFields) {
    plugDemoMice();
    start();
    show({{kG502, Mode::menuBar}, {kGeneric, Mode::menuBar}, {kReceiverMouse, Mode::menu}});
    EXPECT_EQ(menuBar->directDeviceTitles(),
              "Wireless Optical Mouse \u00B7 80% \u00B7 \u2013 Hz  "
              "G502 HERO Gaming Mouse \u00B7 \u2013% \u00B7 1600 DPI \u00B7 1000 Hz");
    EXPECT_EQ(item().title(), menuBar->directDeviceTitles());
    EXPECT_EQ(item().imagePosition, StatusImagePosition::imageLeading);

    hideAllFields(idOf(kG502));
    devices->setMenuBarInfoFieldVisible(Field::battery, false, idOf(kGeneric));
    clock.settle();
    EXPECT_EQ(item().title(), "Wireless Optical Mouse \u00B7 \u2013 Hz");
    // A mouse with nothing to show is not read for the menu bar either.
    EXPECT_EQ(devices->liveMetricDeviceIDs(), std::set<std::string>{idOf(kGeneric)});

    hideAllFields(idOf(kGeneric));
    clock.settle();
    EXPECT_EQ(item().title(), "");
    EXPECT_EQ(item().imagePosition, StatusImagePosition::imageOnly);
}

TEST(MenuBarManagerTitle, ASegmentShowsTheChosenFieldsOrOffline) {
    using F = Field;
    const std::set<F> all{F::name, F::battery, F::dpi, F::pollingRate};
    auto device = [](std::optional<bool> connected, std::optional<std::int64_t> battery,
                     std::optional<std::int64_t> dpi, std::optional<std::int64_t> hz) {
        MouseDevice d;
        d.isConnected = connected;
        d.batteryPercent = battery;
        d.dpi = dpi;
        d.pollingRateHz = hz;
        return d;
    };
    struct Case {
        const char* name;
        MouseDevice device;
        std::set<F> fields;
        std::string segment;
    };
    const Case cases[] = {
        {"everything", device(true, 80, 1600, 1000), all,
         "Desk Mouse \u00B7 80% \u00B7 1600 DPI \u00B7 1000 Hz"},
        {"connection not reported", device(std::nullopt, 80, 1600, 1000), all,
         "Desk Mouse \u00B7 80% \u00B7 1600 DPI \u00B7 1000 Hz"},
        {"nothing reported", device(true, std::nullopt, std::nullopt, std::nullopt), all,
         "Desk Mouse \u00B7 \u2013% \u00B7 \u2013 Hz"},
        {"offline", device(false, 80, 1600, 1000), all, "Desk Mouse \u00B7 Offline"},
        {"offline without the name", device(false, 80, 1600, 1000), {F::battery}, "Offline"},
        {"only the rate", device(true, 80, 1600, 1000), {F::pollingRate}, "1000 Hz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MenuBarManager::deviceTitleSegment(c.device, "Desk Mouse",
                                                     [&](F f) { return c.fields.count(f) > 0; }),
                  c.segment)
            << c.name;
    }
}

TEST_F(MenuBarTest, SwitchingTheIconOffRemovesTheItemAndStopsLiveValues) {
    plugDemoMice();
    start();
    show({{kGeneric, Mode::menuBar}});
    EXPECT_EQ(devices->liveMetricDeviceIDs(), std::set<std::string>{idOf(kGeneric)});
    menuBar->setupMenuBar();
    EXPECT_EQ(statusBar.itemsMade, 1);
    open();
    EXPECT_TRUE(menuBar->isMenuOpen());

    state->showMenuBarIcon.set(false);
    clock.settle();
    EXPECT_EQ(statusBar.item, nullptr);
    EXPECT_FALSE(menuBar->isMenuOpen());
    EXPECT_TRUE(devices->liveMetricDeviceIDs().empty());
    EXPECT_FALSE(devices->liveRefreshInterval());

    state->showMenuBarIcon.set(true);
    clock.settle();
    EXPECT_EQ(statusBar.itemsMade, 2);
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(item().title(), menuBar->directDeviceTitles());
    EXPECT_EQ(devices->liveMetricDeviceIDs(), std::set<std::string>{idOf(kGeneric)});
}

TEST_F(MenuBarTest, StoreChangesReachTheMenuBarOnALaterTurnOnly) {
    start();
    const auto before = menu();
    state->addMouseProfile();
    EXPECT_EQ(menu(), before);
    clock.settle();
    EXPECT_NE(menu(), before);
    EXPECT_EQ(itemTitled(*menu(), "Profile").submenu->items().size(), 2u);

    // Deliveries that find the controller gone do nothing.
    state->addMouseProfile();
    menuBar.reset();
    clock.settle();
}

// --- The open menu -------------------------------------------------------------------------

// While the menu is closed nothing is read for the menu's mice: their rows keep the values of
// the moment the menu was built.
TEST_F(MenuBarTest, MenuMiceAreReadLiveOnlyWhileTheMenuIsOpen) {
    plugDemoMice();
    start();
    show({{kSteelSeries, Mode::menu}});
    auto dpiShown = [&] { return menu()->items()[0].deviceRow->dpi; };
    const auto before = dpiShown();
    steelSeries->setStageDpi(steelSeries->activeStage(), 1200);
    clock.advance(5);
    EXPECT_FALSE(devices->liveRefreshInterval());
    EXPECT_EQ(dpiShown(), before);

    // Opening reads at once and then every second.
    open();
    EXPECT_EQ(devices->liveRefreshInterval(), 1.0);
    EXPECT_EQ(dpiShown(), 1200);
    steelSeries->setStageDpi(steelSeries->activeStage(), 1800);
    clock.advance(1);
    finishLivePass();
    EXPECT_EQ(dpiShown(), 1800);

    close();
    EXPECT_FALSE(devices->liveRefreshInterval());
    steelSeries->setStageDpi(steelSeries->activeStage(), 400);
    clock.advance(5);
    EXPECT_EQ(dpiShown(), 1800);
}

// A fresh value goes into the row that is there: same item, tag, identifier and position.
TEST_F(MenuBarTest, ALiveValueIsPatchedIntoTheOpenRowInPlace) {
    plugDemoMice();
    start();
    show({{kSteelSeries, Mode::menu}, {kReceiverMouse, Mode::menu}});
    const auto opened = menu();
    open();
    const auto shape = outline(*opened);
    std::vector<StatusMenu::Change> changes;
    auto recording =
        opened->changed.subscribe([&](const StatusMenu::Change& c) { changes.push_back(c); });
    steelSeries->setStageDpi(steelSeries->activeStage(), 1200);
    clock.advance(1);
    finishLivePass();

    EXPECT_EQ(menu(), opened);
    EXPECT_EQ(outline(*opened), shape);
    const auto& row = opened->items()[1];
    EXPECT_EQ(row.representedObject, idOf(kSteelSeries));
    EXPECT_EQ(row.tag, MenuBarManager::deviceMenuItemTag);
    EXPECT_EQ(row.deviceRow->dpi, 1200);
    ASSERT_FALSE(changes.empty());
    for (const auto& change : changes) {
        EXPECT_EQ(change.kind, StatusMenu::Change::Kind::viewReplaced);
        EXPECT_LT(change.index, 2u);
    }
}

// While open, only the device block changes; everything else waits for the close.
TEST_F(MenuBarTest, TheOpenMenuRebuildsOnlyItsDeviceBlock) {
    plugDemoMice();
    start();
    show({{kGeneric, Mode::menu}});
    const auto opened = menu();
    open();
    const std::string separator = "--- " + std::to_string(MenuBarManager::deviceMenuSeparatorTag);

    // A second mouse joins: both rows in the device manager's order, then one separator.
    manage(idOf(kReceiverMouse), Mode::menu);
    state->addMouseProfile();
    finishLivePass();
    auto expected = kMenuWithoutDevices;
    expected.insert(expected.begin(),
                    {"row " + idOf(kReceiverMouse), "row " + idOf(kGeneric), separator});
    EXPECT_EQ(menu(), opened);
    EXPECT_EQ(outline(*opened), expected);
    EXPECT_EQ(itemTitled(*opened, "Profile").submenu->items().size(), 1u);

    // Both leave the menu: the block goes, the menu begins with the profile item.
    devices->setMenuBarDisplayMode(Mode::menuBar, idOf(kGeneric));
    hideAllFields(idOf(kReceiverMouse));
    finishLivePass();
    EXPECT_EQ(outline(*opened), kMenuWithoutDevices);

    // A mouse appears in a menu without rows: at the top.
    devices->setMenuBarDisplayMode(Mode::menu, idOf(kGeneric));
    finishLivePass();
    expected = kMenuWithoutDevices;
    expected.insert(expected.begin(), {"row " + idOf(kGeneric), separator});
    EXPECT_EQ(outline(*opened), expected);

    // The rebuild after closing shows what changed meanwhile.
    close();
    EXPECT_NE(menu(), opened);
    EXPECT_EQ(itemTitled(*menu(), "Profile").submenu->items().size(), 2u);
}

TEST_F(MenuBarTest, OnlyTheStatusItemsOwnMenuCountsAsOpening) {
    plugDemoMice();
    start();
    show({{kGeneric, Mode::menu}});
    StatusMenu other;
    menuBar->menuWillOpen(other);
    EXPECT_FALSE(menuBar->isMenuOpen());
    itemTitled(*menu(), "Profile").submenu->willOpen();  // a submenu has no delegate
    EXPECT_FALSE(menuBar->isMenuOpen());
    EXPECT_TRUE(devices->liveMetricDeviceIDs().empty());

    open();
    EXPECT_TRUE(menuBar->isMenuOpen());
    EXPECT_EQ(devices->liveMetricDeviceIDs(), std::set<std::string>{idOf(kGeneric)});
    menuBar->menuDidClose(other);
    EXPECT_TRUE(menuBar->isMenuOpen());
    // Closing clears the flag at once; the live set and the menu follow on a later turn.
    const auto opened = menu();
    menu()->didClose();
    EXPECT_FALSE(menuBar->isMenuOpen());
    EXPECT_EQ(menu(), opened);
    clock.settle();
    EXPECT_NE(menu(), opened);
    EXPECT_TRUE(devices->liveMetricDeviceIDs().empty());
}

}  // namespace
}  // namespace clikora::testing
