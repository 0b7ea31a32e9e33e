#include "app/DevicesPageRules.h"

#include <gtest/gtest.h>

#include <tuple>

namespace clikora::devicespage {
namespace {

MouseDevice mouse(std::string id) {
    MouseDevice device;
    device.id = std::move(id);
    device.productName = "Mouse";
    return device;
}

TEST(DevicesPageRulesTest, SelectionFallsBackToFirstManagedAndKeepsStoredChoice) {
    const std::vector<MouseDevice> managed{mouse("a"), mouse("b")};
    EXPECT_EQ(selectedDevice(managed, std::nullopt)->id, "a");
    EXPECT_EQ(selectedDevice(managed, std::string("b"))->id, "b");
    EXPECT_EQ(selectedDevice(managed, std::string("gone"))->id, "a");
    EXPECT_FALSE(selectedDevice({}, std::string("b")));
}

TEST(DevicesPageRulesTest, StatusFollowsConnectionState) {
    struct Case {
        std::optional<bool> connected;
        StatusColor color;
        std::string_view text;
        bool readings;
    };
    for (const Case& c : {Case{true, StatusColor::green, "Connected", true},
                          Case{false, StatusColor::secondary, "Disconnected", false},
                          Case{std::nullopt, StatusColor::orange, "Checking\u2026", true}}) {
        const auto status = connectionStatus(c.connected);
        EXPECT_EQ(status.color, c.color);
        EXPECT_EQ(status.text, c.text);
        EXPECT_EQ(status.showsReadings, c.readings);
    }
}

TEST(DevicesPageRulesTest, BatteryIconAndRedState) {
    const std::pair<std::int64_t, std::string_view> icons[] = {
        {100, "battery.100"}, {76, "battery.100"}, {75, "battery.75"}, {51, "battery.75"},
        {50, "battery.50"},   {26, "battery.50"},  {25, "battery.25"}, {1, "battery.25"},
        {0, "battery.0"},     {-3, "battery.0"},   {101, "battery.0"}};
    for (const auto& [percent, icon] : icons) EXPECT_EQ(batteryIcon(percent), icon) << percent;
    EXPECT_TRUE(batteryIsLow(20));
    EXPECT_TRUE(batteryIsLow(0));
    EXPECT_FALSE(batteryIsLow(21));
    EXPECT_FALSE(batteryIsLow(101));
    EXPECT_FALSE(batteryIsLow(std::nullopt));
    EXPECT_EQ(batteryText(85), "85%");
    EXPECT_EQ(batteryText(std::nullopt), "Not reported");
}

std::vector<std::string> titles(const Picker& picker) {
    std::vector<std::string> out;
    for (const auto& entry : picker.entries) out.push_back(entry.separator ? "---" : entry.title);
    return out;
}

TEST(DevicesPageRulesTest, DPIPickerEntriesSeparatorsAndSentinels) {
    MouseDevice device = mouse("a");
    device.canChangeDPI = true;
    device.dpiOptions = {1600, 400, 800};
    device.dpi = 800;
    Picker picker = dpiPicker(device);
    EXPECT_EQ(titles(picker),
              (std::vector<std::string>{"1600 DPI", "400 DPI", "800 DPI", "---", "Custom\u2026"}));
    EXPECT_EQ(picker.selection, 800);
    EXPECT_EQ(picker.entries.back().value, customDPISelection);
    EXPECT_EQ(dpiRangeText(device), "400\u20131600 DPI");

    device.dpi = 1000;  // not an option
    picker = dpiPicker(device);
    EXPECT_EQ(titles(picker).front(), "Set DPI\u2026");
    EXPECT_EQ(titles(picker)[1], "---");
    EXPECT_EQ(picker.selection, unsetDPISelection);
    EXPECT_EQ(unsetDPISelection, customDPISelection + 1);

    device.dpi.reset();
    EXPECT_EQ(dpiPicker(device).selection, unsetDPISelection);
}

TEST(DevicesPageRulesTest, ManyDPIStepsOfferPresetsAndCurrentValue) {
    MouseDevice device = mouse("a");
    for (std::int64_t v = 100; v <= 2000; v += 100) {
        if (v != 800) device.dpiOptions.push_back(v);
    }
    device.dpiOptions.push_back(1234);
    ASSERT_EQ(device.dpiOptions.size(), 20u);
    EXPECT_EQ(dpiPresetOptions(device), device.dpiOptions);  // twenty: unchanged order
    device.dpiOptions.push_back(5000);
    device.dpi = 1234;
    EXPECT_EQ(dpiPresetOptions(device), (std::vector<std::int64_t>{400, 1234, 1600}));
    device.dpiOptions.push_back(800);
    device.dpi = 800;
    EXPECT_EQ(dpiPresetOptions(device), (std::vector<std::int64_t>{400, 800, 1600}));

    MouseDevice single = mouse("b");
    single.dpiOptions = {800};
    EXPECT_EQ(dpiRangeText(single), "800\u2013800 DPI");
}

TEST(DevicesPageRulesTest, DPIRowChoice) {
    MouseDevice device = mouse("a");
    EXPECT_EQ(dpiRow(device), DPIRow::hidden);
    device.dpi = 1600;
    EXPECT_EQ(dpiRow(device), DPIRow::text);
    EXPECT_EQ(dpiText(device), "1600");
    device.canChangeDPI = true;
    EXPECT_EQ(dpiRow(device), DPIRow::text);  // no options
    device.dpiOptions = {1600};
    EXPECT_EQ(dpiRow(device), DPIRow::picker);
}

TEST(DevicesPageRulesTest, PollingRatePickerAndTexts) {
    Picker picker = pollingRatePicker(std::nullopt, {});
    EXPECT_EQ(titles(picker), (std::vector<std::string>{"Set rate\u2026", "---"}));
    EXPECT_EQ(picker.selection, unsetPollingRateSelection);
    picker = pollingRatePicker(500, {125, 500, 1000});
    EXPECT_EQ(titles(picker), (std::vector<std::string>{"125 Hz", "500 Hz", "1000 Hz"}));
    EXPECT_EQ(picker.selection, 500);

    MouseDevice device = mouse("a");
    EXPECT_EQ(pollingRateText(device), "Not reported");
    EXPECT_EQ(buttonsText(device), "Not reported");
    device.pollingRateHz = 1000;
    device.buttonCount = 5;
    EXPECT_EQ(pollingRateText(device), "1000 Hz");
    EXPECT_EQ(buttonsText(device), "5");
}

TEST(DevicesPageRulesTest, CustomDPIValidationTable) {
    MouseDevice device = mouse("a");
    // A ladder with one step: the range, and the step where a value falls between.
    device.dpiOptions = {400, 800, 1200, 1600, 2000, 2400, 2800, 3200};
    const std::string range = "Enter a value from 400 to 3200 DPI.";
    const std::string whole = "Enter a whole number.";
    const std::string increment = "This mouse accepts DPI in steps of 400.";
    struct Case {
        std::string draft;
        bool valid;
        std::string message;
        bool shows;
    };
    const Case cases[] = {
        {"", false, whole, false},
        {"   ", false, whole, true},
        {"1000", false, increment, true},
        {"100", false, range, true},
        {"4000", false, range, true},
        {" 1600\n", true, "", false},
        {"+800", true, "", false},
        {"-800", false, range, true},
        {"16a0", false, whole, true},
        {"1600.0", false, whole, true},
        {"1,600", false, whole, true},
        {"16 00", false, whole, true},
        {"99999999999999999999", false, whole, true},
    };
    for (const Case& c : cases) {
        const auto check = checkCustomDPI(device, c.draft);
        EXPECT_EQ(check.valid, c.valid) << c.draft;
        EXPECT_EQ(check.validationMessage, c.message) << c.draft;
        EXPECT_EQ(check.showsMessage, c.shows) << c.draft;
        EXPECT_EQ(check.rangeDescription, range);
    }
    EXPECT_EQ(checkCustomDPI(device, "+800").value, 800);

    // A few values no step joins: they are named, never a range that promises more.
    MouseDevice listed = mouse("c");
    listed.dpiOptions = {3200, 400, 1600, 800, 800};
    const std::string named = "This mouse accepts 400, 800, 1600 or 3200 DPI.";
    for (const char* draft : {"1000", "100", "4000"}) {
        const auto check = checkCustomDPI(listed, draft);
        EXPECT_EQ(check.rangeDescription, named);
        EXPECT_EQ(check.validationMessage, named) << draft;
        EXPECT_FALSE(check.valid);
    }
    EXPECT_TRUE(checkCustomDPI(listed, "1600").valid);

    // A ladder that does not start on its step, and a long irregular list.
    MouseDevice offset = mouse("d");
    offset.dpiOptions = {150, 250, 350, 450};
    EXPECT_EQ(checkCustomDPI(offset, "200").validationMessage,
              "This mouse accepts DPI in steps of 100 from 150.");
    MouseDevice many = mouse("e");
    for (std::int64_t v = 100; v <= 1000; v += 50) many.dpiOptions.push_back(v);
    for (std::int64_t v = 1100; v <= 4000; v += 100) many.dpiOptions.push_back(v);
    const auto between = checkCustomDPI(many, "1150");
    EXPECT_EQ(between.rangeDescription, "Enter a value from 100 to 4000 DPI.");
    EXPECT_EQ(between.validationMessage,
              "The nearest values this mouse accepts are 1100 and 1200 DPI.");

    MouseDevice none = mouse("b");
    const auto empty = checkCustomDPI(none, "800");
    EXPECT_EQ(empty.rangeDescription, "Enter a DPI value supported by your mouse.");
    EXPECT_EQ(empty.validationMessage, whole);
    EXPECT_FALSE(empty.valid);
    EXPECT_FALSE(checkCustomDPI(std::nullopt, "800").valid);
    EXPECT_EQ(parseWholeNumber("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
}

TEST(DevicesPageRulesTest, SummaryTexts) {
    EXPECT_EQ(menuBarInfoSummary({true, true, true, true}), "All");
    EXPECT_EQ(menuBarInfoSummary({false, false, false, false}), "None");
    EXPECT_EQ(menuBarInfoSummary({false, true, false, true}), "Battery, Polling rate");
    EXPECT_EQ(menuBarInfoSummary({true, false, true, false}), "Device name, DPI");

    MouseLightingZone zone;
    zone.effect = MouseLightingEffect::breathing;
    EXPECT_EQ(lightingSummaryText({zone}), "Breathing");
    MouseLightingZone solid = zone;
    solid.effect = MouseLightingEffect::solid;
    MouseLightingZone red = solid;
    red.color = {255, 0, 0};
    EXPECT_EQ(lightingSummaryText({solid, red}), "Solid");
    EXPECT_EQ(lightingSummaryText({solid, solid, zone}), "3 zones");
    EXPECT_EQ(lightingSummaryText({}), "None");
}

TEST(DevicesPageRulesTest, TechnicalDetailsFallbacksAndFaces) {
    MouseDevice device = mouse("a");
    device.vendorID = 0x4D;
    device.productID = 0xC52;
    device.maxInputReportSize = 1;
    auto rows = technicalDetails(device);
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0].value, "Generic macOS HID");
    EXPECT_FALSE(rows[0].monospaced);
    EXPECT_EQ(rows[5].value, "004D:0C52");
    EXPECT_TRUE(rows[5].monospaced);
    EXPECT_EQ(rows[6].value, "Not reported");
    EXPECT_FALSE(rows[6].monospaced);
    EXPECT_EQ(rows[10].value, "1 bytes");
    device.driverID = "logitech-hidpp";
    device.versionNumber = 0x12;
    rows = technicalDetails(device);
    EXPECT_EQ(rows[0].value, "logitech-hidpp");
    EXPECT_TRUE(rows[0].monospaced);
    EXPECT_EQ(rows[6].value, "0x0012");
    EXPECT_TRUE(rows[6].monospaced);
}

// The Add sheet's row and the technical details name the same maker.
TEST(DevicesPageRulesTest, TheMakerComesFromTheMouseThenFromItsVendorNumber) {
    MouseDevice device = mouse("a");
    EXPECT_EQ(makerText(device), "Unknown manufacturer");
    EXPECT_EQ(technicalDetails(device)[4].value, "Not reported");
    const std::tuple<std::int64_t, const char*, const char*> vendors[] = {
        {0x046D, "Logitech", "Logitech"},
        {0x1532, "Razer", "Razer"},
        {0x1038, "SteelSeries", "SteelSeries"},
        {0x093A, "Unknown manufacturer", "Not reported"}};
    for (const auto& [vendor, maker, detail] : vendors) {
        device.vendorID = vendor;
        EXPECT_EQ(makerText(device), maker) << vendor;
        EXPECT_EQ(technicalDetails(device)[4].title, "Manufacturer");
        EXPECT_EQ(technicalDetails(device)[4].value, detail) << vendor;
    }
    device.manufacturer = "Acme";
    EXPECT_EQ(makerText(device), "Acme");
    EXPECT_EQ(technicalDetails(device)[4].value, "Acme");
}

TEST(DevicesPageRulesTest, AddSheetRowStates) {
    MouseDevice device = mouse("a");
    device.connectionType = MouseConnectionType::wirelessReceiver;
    struct Case {
        bool managed;
        std::optional<bool> connected;
        bool selectable;
        std::string_view label;
        std::string_view symbol;
    };
    const Case cases[] = {
        {false, true, true, "2.4 GHz", "antenna.radiowaves.left.and.right"},
        {false, std::nullopt, true, "2.4 GHz", "antenna.radiowaves.left.and.right"},
        {false, false, false, "Disconnected", "xmark.circle"},
        {true, true, false, "Added", "checkmark.circle.fill"},
        {true, std::nullopt, false, "Checking\u2026", "ellipsis.circle"},
        {true, false, false, "Disconnected", "xmark.circle"},
    };
    for (const Case& c : cases) {
        device.isConnected = c.connected;
        const auto row = addSheetRow(device, c.managed);
        EXPECT_EQ(row.selectable, c.selectable);
        EXPECT_EQ(row.label, c.label);
        EXPECT_EQ(row.symbol, c.symbol);
    }
}

MouseLightingZone solidZone() {
    return MouseLightingZone{1,
                             "Logo",
                             {MouseLightingEffect::off, MouseLightingEffect::solid,
                              MouseLightingEffect::cycle, MouseLightingEffect::breathing},
                             true,
                             MouseLightingEffect::solid,
                             {255, 128, 0},
                             50,
                             2000};
}

TEST(DevicesPageRulesTest, ZoneEditorCommitsAgainstTheGivenZone) {
    LightingZoneEditorModel editor(solidZone());
    EXPECT_TRUE(editor.showsColorWell());
    const auto cycle = editor.chooseEffect(MouseLightingEffect::cycle);
    ASSERT_TRUE(cycle);
    EXPECT_EQ(cycle->effect, MouseLightingEffect::cycle);
    EXPECT_EQ(cycle->color, (MouseLightingColor{255, 128, 0}));
    EXPECT_EQ(cycle->intensityPercent, 50);
    EXPECT_FALSE(editor.showsColorWell());
    // Back to the zone's own effect sends nothing.
    EXPECT_FALSE(editor.chooseEffect(MouseLightingEffect::solid));

    EXPECT_FALSE(editor.chooseDuration(2000));
    EXPECT_EQ(editor.chooseDuration(8000)->durationMs, 8000);

    editor.dragIntensity(60);
    editor.dragIntensity(70);
    EXPECT_EQ(editor.endIntensity(33.5).intensityPercent, 34);
    EXPECT_EQ(editor.endIntensity(33.4).intensityPercent, 33);

    // One write per distinct colour, none for the zone's own.
    EXPECT_FALSE(editor.chooseColor({255, 128, 0}));
    EXPECT_TRUE(editor.chooseColor({10, 20, 30}));
    EXPECT_FALSE(editor.chooseColor({10, 20, 30}));
    EXPECT_TRUE(editor.chooseColor({11, 20, 30}));
    EXPECT_EQ(lightingColor(1.02, 128 / 255.0, -0.01), (MouseLightingColor{255, 128, 0}));
}

TEST(DevicesPageRulesTest, ZoneEditorReseedsOnlyChangedFields) {
    LightingZoneEditorModel editor(solidZone());
    editor.dragIntensity(74.6);
    MouseLightingZone renamed = solidZone();
    renamed.name = "Wheel";
    editor.reseed(renamed);
    EXPECT_EQ(editor.zone().name, "Wheel");
    EXPECT_DOUBLE_EQ(editor.intensity(), 50);  // 74.6 rounds to 75, not the zone's 50

    LightingZoneEditorModel kept(solidZone());
    kept.dragIntensity(74.6);
    MouseLightingZone written = solidZone();
    written.intensityPercent = 75;
    kept.reseed(written);
    EXPECT_DOUBLE_EQ(kept.intensity(), 74.6);  // the sent value: the slider stays put

    MouseLightingZone breathing = solidZone();
    breathing.effect = MouseLightingEffect::breathing;
    breathing.durationMs = 4000;
    kept.reseed(breathing);
    EXPECT_EQ(kept.effect(), MouseLightingEffect::breathing);
    EXPECT_EQ(kept.durationMs(), 4000);
    // The reseeded state is the zone's, so choosing it sends nothing.
    EXPECT_FALSE(kept.chooseEffect(MouseLightingEffect::breathing));
}

}  // namespace
}  // namespace clikora::devicespage
