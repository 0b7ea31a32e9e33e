// The user's managed mice, names and menu-bar choices: how they load (older keys included),
// how each operation changes them, and the stored forms.
#include <gtest/gtest.h>

#include "devices/DeviceManagerWorld.h"
#include "platform/PropertyValuePrinter.h"

namespace clikora::testing {
namespace {

using platform::PropertyValue;
using Field = MenuBarDeviceInfoField;
using Mode = MenuBarDeviceDisplayMode;

constexpr const char* kManaged = "com.quenlow.Tarrowby.managedMouseDeviceIDs";
constexpr const char* kOlderMenuBarList = "com.quenlow.Tarrowby.menuBarMouseDeviceIDs";
constexpr const char* kModes = "com.quenlow.Tarrowby.menuBarMouseDeviceDisplayModes";
constexpr const char* kFields = "com.quenlow.Tarrowby.menuBarMouseDeviceInfoFields";
constexpr const char* kFieldsVersion = "com.quenlow.Tarrowby.menuBarMouseDeviceInfoFieldsVersion";
constexpr const char* kNames = "com.quenlow.Tarrowby.mouseDeviceNames";

class MouseDeviceChoicesTest : public ::testing::Test, protected DeviceManagerWorld {
protected:
    std::vector<std::string> writtenKeys() const {
        std::vector<std::string> keys;
        for (const auto& write : defaults.writes()) keys.push_back(write.key);
        return keys;
    }
};

TEST_F(MouseDeviceChoicesTest, KeysAreTheBundleIdentifierWithTheirSuffixes) {
    start();
    EXPECT_EQ(manager->managedDeviceIDsKey, kManaged);
    EXPECT_EQ(manager->menuBarDeviceIDsKey, kOlderMenuBarList);
    EXPECT_EQ(manager->menuBarDeviceDisplayModesKey, kModes);
    EXPECT_EQ(manager->menuBarDeviceInfoFieldsKey, kFields);
    EXPECT_EQ(manager->menuBarDeviceInfoFieldsVersionKey, kFieldsVersion);
    EXPECT_EQ(manager->deviceNamesKey, kNames);
    EXPECT_EQ(manager->metricsQueue().label(), "com.quenlow.Tarrowby.mouseDeviceMetrics");
}

struct ModesCase {
    const char* name;
    std::optional<PropertyValue> modes;
    std::optional<PropertyValue> olderList;
    std::map<std::string, Mode> expected;
};

TEST_F(MouseDeviceChoicesTest, DisplayModesLoadFromTheDictionaryElseFromTheOlderList) {
    const std::vector<ModesCase> cases{
        {"older list only",
         std::nullopt,
         PropertyValue::stringList({"a", "b", "a"}),
         {{"a", Mode::menu}, {"b", Mode::menu}}},
        {"dictionary wins",
         PropertyValue::Dictionary{{"a", "menuBar"}},
         PropertyValue::stringList({"b"}),
         {{"a", Mode::menuBar}}},
        {"empty dictionary wins",
         PropertyValue::Dictionary{},
         PropertyValue::stringList({"b"}),
         {}},
        {"hidden and other cases dropped",
         PropertyValue::Dictionary{{"a", "hidden"}, {"b", "Menu"}, {"c", "menu"}},
         std::nullopt,
         {{"c", Mode::menu}}},
        {"a number spoils the dictionary",
         PropertyValue::Dictionary{{"a", "menu"}, {"b", 1}},
         PropertyValue::stringList({"c"}),
         {{"c", Mode::menu}}},
        {"not a dictionary", PropertyValue("menu"), std::nullopt, {}},
        {"older list not of texts",
         std::nullopt,
         PropertyValue(PropertyValue::Array{PropertyValue("a"), PropertyValue(2)}),
         {}},
    };
    for (const auto& c : cases) {
        DeviceManagerWorld world;
        if (c.modes) world.defaults.set(kModes, *c.modes);
        if (c.olderList) world.defaults.set(kOlderMenuBarList, *c.olderList);
        world.start();
        EXPECT_EQ(world.manager->menuBarDeviceDisplayModes.get(), c.expected) << c.name;
        // Loading writes neither key back.
        EXPECT_EQ(world.defaults.object(kModes), c.modes) << c.name;
        EXPECT_EQ(world.defaults.object(kOlderMenuBarList), c.olderList) << c.name;
    }
}

TEST_F(MouseDeviceChoicesTest, TheOlderListIsReadUntilADisplayModeIsStored) {
    defaults.set(kOlderMenuBarList, PropertyValue::stringList({"a", "b"}));
    start();
    manager->setMenuBarDisplayMode(Mode::hidden, "a");
    EXPECT_EQ(defaults.object(kModes), PropertyValue(PropertyValue::Dictionary{{"b", "menu"}}));
    EXPECT_TRUE(defaults.objectExists(kOlderMenuBarList));

    manager.reset();
    start();
    EXPECT_EQ(manager->menuBarDisplayMode("a"), Mode::hidden);
    EXPECT_EQ(manager->menuBarDisplayMode("b"), Mode::menu);
}

struct FieldsCase {
    const char* name;
    std::optional<PropertyValue> fields;
    std::optional<std::int64_t> version;
    std::map<std::string, std::set<Field>> expected;
    // What is stored afterwards; none: the key is untouched.
    std::optional<PropertyValue> written;
};

TEST_F(MouseDeviceChoicesTest, InfoFieldsLoadAndOlderFormatsGainTheBattery) {
    using D = PropertyValue::Dictionary;
    const auto list = [](std::vector<std::string> texts) {
        return PropertyValue::stringList(texts);
    };
    const std::vector<FieldsCase> cases{
        {"version 1 gains the battery",
         D{{"a", list({"name"})}},
         1,
         {{"a", {Field::name, Field::battery}}},
         D{{"a", list({"battery", "name"})}}},
        {"no version counts as 0",
         D{{"a", list({"pollingRate", "dpi"})}},
         std::nullopt,
         {{"a", {Field::battery, Field::dpi, Field::pollingRate}}},
         D{{"a", list({"battery", "dpi", "pollingRate"})}}},
        {"version 2 as stored", D{{"a", list({"name"})}}, 2, {{"a", {Field::name}}}, std::nullopt},
        {"unknown texts give an empty set",
         D{{"a", list({"colour", "Name"})}},
         2,
         {{"a", {}}},
         std::nullopt},
        {"entries of other types dropped",
         D{{"a", PropertyValue("name")}, {"b", list({"dpi"})}},
         2,
         {{"b", {Field::dpi}}},
         std::nullopt},
        {"nothing stored still writes the format", std::nullopt, std::nullopt, {}, D{}},
    };
    for (const auto& c : cases) {
        DeviceManagerWorld world;
        if (c.fields) world.defaults.set(kFields, *c.fields);
        if (c.version) world.defaults.set(kFieldsVersion, *c.version);
        world.start();
        EXPECT_EQ(world.manager->menuBarDeviceInfoFields.get(), c.expected) << c.name;
        EXPECT_EQ(world.defaults.object(kFields), c.written ? c.written : c.fields) << c.name;
        EXPECT_EQ(world.defaults.object(kFieldsVersion),
                  c.written ? PropertyValue(2) : PropertyValue(*c.version))
            << c.name;
    }
}

TEST_F(MouseDeviceChoicesTest, ManagedMiceAreStoredSortedAndNamesNeedTextsThroughout) {
    defaults.set(kManaged, PropertyValue::stringList({"x"}));
    defaults.set(kNames, PropertyValue::Dictionary{{"a", "Desk"}, {"b", 3}});
    start();
    EXPECT_EQ(manager->managedDeviceIDs.get(), (std::set<std::string>{"x"}));
    EXPECT_TRUE(manager->deviceNames().empty());

    manager->addDevice("serial|0|0|1");
    manager->addDevice("physical|p");
    manager->addDevice("device|0|0|0||Unknown Mouse");
    EXPECT_EQ(defaults.object(kManaged),
              PropertyValue::stringList(
                  {"device|0|0|0||Unknown Mouse", "physical|p", "serial|0|0|1", "x"}));

    // Adding again changes nothing yet still announces and stores.
    int announced = 0;
    auto subscription = manager->managedDeviceIDs.subscribe([&](const auto&) { ++announced; });
    const auto writes = defaults.writes().size();
    manager->addDevice("x");
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(defaults.writes().size(), writes + 1);

    // A managed list that is not all texts loads as none.
    manager.reset();
    defaults.set(kManaged,
                 PropertyValue(PropertyValue::Array{PropertyValue("a"), PropertyValue(1)}));
    start();
    EXPECT_TRUE(manager->managedDeviceIDs.get().empty());
}

TEST_F(MouseDeviceChoicesTest, NamesAreTrimmedForTheTestButStoredAsGiven) {
    plugMouse({{"Product", "Office Mouse"}, {"SerialNumber", "1"}});
    start();
    const std::string id = "serial|0|0|1";
    int changes = 0;
    auto subscription = manager->objectWillChange.subscribe([&] { ++changes; });

    manager->setDisplayName("  My Mouse ", id);
    EXPECT_EQ(manager->deviceNames().at(id), "  My Mouse ");
    EXPECT_EQ(defaults.object(kNames),
              PropertyValue(PropertyValue::Dictionary{{id, "  My Mouse "}}));
    EXPECT_EQ(manager->displayName(manager->connectedDevices.get()[0]), "  My Mouse ");
    EXPECT_EQ(changes, 1);

    // The product name of the listed mouse, spaces around it, removes the name.
    manager->setDisplayName(" Office Mouse ", id);
    EXPECT_EQ(manager->deviceNames().count(id), 0u);
    EXPECT_EQ(defaults.object(kNames), PropertyValue(PropertyValue::Dictionary{}));
    // For a mouse that is not listed it is a name like any other.
    manager->setDisplayName(" Office Mouse ", "serial|0|0|2");
    EXPECT_EQ(manager->deviceNames().at("serial|0|0|2"), " Office Mouse ");
    manager->setDisplayName(" \n ", "serial|0|0|2");
    EXPECT_TRUE(manager->deviceNames().empty());
    EXPECT_EQ(changes, 4);
}

TEST_F(MouseDeviceChoicesTest, DisplayNameFallsBackOnModelThenProductName) {
    start();
    MouseDevice device;
    device.id = "d";
    device.productName = "Product";
    EXPECT_EQ(manager->displayName(device), "Product");
    device.modelName = "Model";
    EXPECT_EQ(manager->displayName(device), "Model");
    manager->setDisplayName("Mine", "d");
    EXPECT_EQ(manager->displayName(device), "Mine");
}

TEST_F(MouseDeviceChoicesTest, RemovingKeepsTheNameAndStartsTheMenuBarChoicesOver) {
    start();
    const std::string id = "physical|p";
    manager->addDevice(id);
    manager->setDisplayName("Mine", id);
    manager->setMenuBarDisplayMode(Mode::menuBar, id);
    manager->setMenuBarInfoFieldVisible(Field::dpi, false, id);
    defaults.clearWrites();

    manager->removeDevice(id);
    EXPECT_EQ(writtenKeys(), (std::vector<std::string>{kManaged, kModes, kFields, kFieldsVersion}));
    EXPECT_TRUE(manager->managedDeviceIDs.get().empty());

    manager->addDevice(id);
    EXPECT_EQ(manager->deviceNames().at(id), "Mine");
    EXPECT_EQ(manager->menuBarDisplayMode(id), Mode::hidden);
    for (auto field : allCases<Field>()) EXPECT_TRUE(manager->isMenuBarInfoFieldVisible(field, id));
}

TEST_F(MouseDeviceChoicesTest, InfoFieldVisibilityStartsFromAllFourFields) {
    start();
    manager->setMenuBarInfoFieldVisible(Field::battery, false, "a");
    EXPECT_EQ(defaults.object(kFields),
              PropertyValue(PropertyValue::Dictionary{
                  {"a", PropertyValue::stringList({"dpi", "name", "pollingRate"})}}));
    manager->setMenuBarInfoFieldVisible(Field::battery, true, "b");
    EXPECT_EQ(manager->menuBarDeviceInfoFields.get().at("b").size(), 4u);
    EXPECT_EQ(defaults.object(kFieldsVersion), PropertyValue(2));

    for (auto field : allCases<Field>()) manager->setMenuBarInfoFieldVisible(field, false, "c");
    EXPECT_FALSE(manager->hasVisibleMenuBarInfo("c"));
    EXPECT_TRUE(manager->hasVisibleMenuBarInfo("a"));
    EXPECT_TRUE(manager->hasVisibleMenuBarInfo("unknown"));
    EXPECT_EQ(manager->menuBarDeviceInfoFields.get().at("c"), std::set<Field>{});
}

TEST_F(MouseDeviceChoicesTest, ManagedAndAvailableMiceFollowTheListOrder) {
    plugMouse({{"Product", "B Mouse"}, {"SerialNumber", "b"}});
    plugMouse({{"Product", "A Mouse"}, {"SerialNumber", "a"}});
    // A Razer mouse whose driver has not reported a connection state yet.
    plugRazerInterface(0x100, 0x84);
    plugRazerMouse("r", 0x84, 0x100);
    start();
    manager->addDevice("serial|0|0|b");
    manager->addDevice("serial|0|0|gone");
    std::vector<std::string> managed, available;
    for (const auto& device : manager->managedDevices()) managed.push_back(device.id);
    for (const auto& device : manager->availableDevices()) available.push_back(device.id);
    EXPECT_EQ(managed, std::vector<std::string>{"serial|0|0|b"});
    // The USB mouse lists before the two of unknown connection.
    EXPECT_EQ(available, (std::vector<std::string>{"serial|5426|132|r", "serial|0|0|a"}));
}

}  // namespace
}  // namespace clikora::testing
