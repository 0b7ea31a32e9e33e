// The support report about one mouse: the whole text for a mouse with a driver and one without,
// the rendering of registry values, and what the report says in each state of a mouse's driver.
#include "devices/DeviceReport.h"

#include <gtest/gtest.h>

#include "devices/DeviceManagerWorld.h"
#include "devices/MouseDeviceManager.h"
#include "platform/sim/MemoryBundle.h"
#include "platform/sim/mice/SimRazerMouse.h"

namespace clikora::testing {
namespace {

using platform::Bytes;
using platform::PropertyValue;
using Array = PropertyValue::Array;
using Dictionary = PropertyValue::Dictionary;

Bytes countingBytes(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

class DeviceReportTest : public ::testing::Test, protected DeviceManagerWorld {
protected:
    DeviceReportTest() {
        bundle.setInfo("CFBundleShortVersionString", "2.3.1");
        bundle.setOperatingSystemVersion(platform::OperatingSystemVersion{6, 1, 4});
    }

    // A cabled Razer mouse with five buttons and its vendor interface at one location; the
    // interface's driver serves the mouse.
    std::string plugRazer() {
        auto interface = plugRazerInterface(0x14500000, 0x84);
        interface->setModel(
            std::make_shared<platform::sim::SimRazerMouse>(platform::sim::SimRazerMouse::Setup{}));
        platform::sim::VirtualHidDeviceDescription mouse;
        mouse.properties = {
            {"Product", "Razer Viper"}, {"Manufacturer", "Razer"},  {"SerialNumber", "PM2114H"},
            {"Transport", "USB"},       {"VendorID", 0x1532},       {"ProductID", 0x0084},
            {"VersionNumber", 0x0200},  {"LocationID", 0x14500000}, {"PrimaryUsagePage", 1},
            {"PrimaryUsage", 2},        {"MaxInputReportSize", 8}};
        for (std::uint32_t button = 1; button <= 5; ++button) {
            mouse.elements.push_back({{button, 9, button, 0, 1}, 0});
        }
        mouse.registry = {{"Product", "Razer Viper"},
                          {"SerialNumber", "PM2114H"},
                          {"LocationID", 0x14500000},
                          {"VendorID", 0x1532},
                          {"Transport", "USB"}};
        bus.plug(std::move(mouse));
        return "serial|5426|132|PM2114H";
    }

    // A Bluetooth mouse without a driver whose registry shows every kind of value, private ones
    // among them.
    std::string plugTravelMouse() {
        platform::sim::VirtualHidDeviceDescription mouse;
        mouse.properties = {{"Product", "Travel \"Mini\"\nMouse"},
                            {"Transport", "Bluetooth Low Energy"},
                            {"VendorID", 0x093A},
                            {"PhysicalDeviceUniqueID", "TRAVEL-1"},
                            {"PrimaryUsagePage", 1},
                            {"PrimaryUsage", 2},
                            {"ReportDescriptor", countingBytes(20)},
                            {"BatteryPercent", 64},
                            {"DPI", 1200}};
        mouse.registry = {
            {"zeta", 1},
            {"Zeta", 2},
            {"BatteryPercent", 64},
            {"Built-In", false},
            {"DeviceAddress", "a4-83-e7-00-11-22"},
            {"Elements", Array{Dictionary{{"Usage", 48}}}},
            {"ReportDescriptor", countingBytes(20)},
            {"HIDServiceInfo",
             Dictionary{{"Owner", Dictionary{{"UserName", "ada"}, {"Kind", "desk"}}},
                        {"PhysicalDeviceUniqueID", "TRAVEL-1"},
                        {"Scale", 0.5}}},
            {"Modes", Array{1, "two", Array{}}},
            {"Tag", Bytes{0xDE, 0xAD}},
            {"Vendor", "Acme\x1B]0;owned\x07"},
            {"Offset", -1},
        };
        bus.plug(std::move(mouse));
        return "physical|TRAVEL-1";
    }

    // One live pass over both mice: the Razer mouse read in full through its driver, the other
    // one's battery and DPI read from its properties. Nothing is watched afterwards.
    void readLiveValues(const std::string& pageMouse, const std::string& menuMouse) {
        manager->addDevice(pageMouse);
        manager->addDevice(menuMouse);
        manager->setMenuBarUpdateDeviceIDs({menuMouse});
        settle();
        manager->setLiveUpdateDeviceID(pageMouse);
        // The driver waits for its mouse's answers on the clock, in the live pass and in the round
        // trips that follow it.
        const auto verifying = [&] {
            for (const auto& [id, state] : manager->writeVerifications()) {
                if (state.inProgress) return true;
            }
            return false;
        };
        while (manager->liveRefreshInProgress() || verifying()) clock.advance(0.001);
        manager->setLiveUpdateDeviceID(std::nullopt);
        manager->setMenuBarUpdateDeviceIDs({});
    }

    platform::sim::MemoryBundle bundle;
};

TEST_F(DeviceReportTest, ReportsAMouseWithADriverAndOneWithout) {
    const auto razer = plugRazer();
    const auto travel = plugTravelMouse();
    start();
    settle();
    readLiveValues(razer, travel);

    const auto withDriver = manager->deviceReport(razer, bundle);
    ASSERT_TRUE(withDriver);
    const std::string head = R"(Clikora device report
App version: 2.3.1
Linux: 6.1.4

Product: Razer Viper
Model name: Razer Test Mouse
Manufacturer: Razer
Hardware ID: 1532:0084
Version: 0x0200
Transport: USB
Connection: usb
Primary usage: 0x0001:0x0002
Report sizes: input 8, output 0, feature 0
Buttons: 5

Driver: razer-vendor-90
Write policy: verified_round_trip
Catalog quirk: razer-test-84
Support level: Protocol detected
Battery: not reported (source none)
DPI: 800 (source driver)
DPI options: 3 values, 400 to 1600
Polling rate: 1000 Hz
Polling options: 125, 500, 1000
Lighting zones: 0
DPI write: confirmed
Polling write: confirmed

HID properties:
  Product = "Razer Viper"
  Transport = "USB"
  VendorID = 5426 (0x1532)

Protocol log (razer-vendor-90):
)";
    // The log is the driver's own text, taken whole: the mouse's driver and the vendor
    // interface's driver are one object, so it is listed once.
    const auto log = manager->driversByDeviceID().at(razer)->probeLog()->formatted();
    EXPECT_NE(log.find("transaction id 0x1F confirmed"), std::string::npos);
    EXPECT_EQ(*withDriver, head + log + "\n");

    // The mouse's own texts cannot break a line or send the terminal an escape sequence.
    const auto without = manager->deviceReport(travel, bundle);
    ASSERT_TRUE(without);
    EXPECT_EQ(*without, R"(Clikora device report
App version: 2.3.1
Linux: 6.1.4

Product: Travel "Mini"�Mouse
Model name: unknown
Manufacturer: unknown
Hardware ID: 093A:----
Version: unknown
Transport: Bluetooth Low Energy
Connection: bluetooth
Primary usage: 0x0001:0x0002
Report sizes: input 0, output 0, feature 0
Buttons: 0

Driver: none
Write policy: none
Catalog quirk: none
Support level: Catalog-recognized
Battery: 64% (source hid_registry)
DPI: 1200 (source hid_registry)
DPI options: 0 values, 0 to 0
Polling rate: not reported
Polling options: 
Lighting zones: 0
DPI write: no driver
Polling write: no driver

HID properties:
  BatteryPercent = 64 (0x40)
  Built-In = false
  HIDServiceInfo = {Owner: {Kind: "desk"}, Scale: 0.5}
  Modes = [1 (0x1), "two", []]
  Offset = -1 (0xFFFFFFFFFFFFFFFF)
  Tag = <DEAD>
  Vendor = "Acme�]0;owned�"
  Zeta = 2 (0x2)
  zeta = 1 (0x1)

Report descriptor (20 bytes):
  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F
  10 11 12 13

Protocol log: none)");
}

TEST_F(DeviceReportTest, OnlyAListedMouseHasAReport) {
    platform::sim::VirtualHidDeviceDescription hidden;
    hidden.properties = {{"Product", "Office Mouse"},
                         {"SerialNumber", "A1"},
                         {"PrimaryUsagePage", 1},
                         {"PrimaryUsage", 2}};
    hidden.registryReadable = false;
    auto mouse = bus.plug(std::move(hidden));
    start();
    settle();
    EXPECT_EQ(manager->deviceReport("serial|0|0|", bundle), std::nullopt);
    const auto report = manager->deviceReport("serial|0|0|A1", bundle);
    ASSERT_TRUE(report);
    // A registry that cannot be read leaves its block out, header and all.
    EXPECT_EQ(report->find("HID properties:"), std::string::npos);
    EXPECT_NE(report->find("Lighting zones: 0\nDPI write: no driver\nPolling write: no driver\n\n"
                           "Protocol log: none"),
              std::string::npos);

    bus.unplug(mouse);
    settle();
    EXPECT_EQ(manager->deviceReport("serial|0|0|A1", bundle), std::nullopt);
}

struct ValueCase {
    const char* name;
    PropertyValue value;
    std::string text;
};

TEST(ReportValueTest, RendersEachKindOfValue) {
    Bytes sixtyFive = countingBytes(65);
    std::string sixtyFourHex;
    for (int i = 0; i < 64; ++i) {
        constexpr char kDigits[] = "0123456789ABCDEF";
        sixtyFourHex += kDigits[i >> 4];
        sixtyFourHex += kDigits[i & 0xF];
    }
    Array thirtyThree;
    for (int i = 0; i < 33; ++i) thirtyThree.push_back(i);
    std::string thirtyTwoShown;
    for (int i = 0; i < 32; ++i) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%s%d (0x%X)", i ? ", " : "", i, i);
        thirtyTwoShown += entry;
    }
    const std::vector<ValueCase> cases{
        {"empty data", Bytes{}, "<>"},
        {"data of 64 bytes", countingBytes(64), "<" + sixtyFourHex + ">"},
        {"data of 65 bytes", sixtyFive, "<" + sixtyFourHex + "\u2026>"},
        // Quotes stay as they are; a line break or an escape sequence would break the report.
        {"text unescaped but made safe", "say \"hi\"\nthen go\x1B[0m",
         "\"say \"hi\"\uFFFDthen go\uFFFD[0m\""},
        {"empty text", "", "\"\""},
        {"true", true, "true"},
        {"false", false, "false"},
        {"integer", 255, "255 (0xFF)"},
        {"zero", 0, "0 (0x0)"},
        {"negative", -1, "-1 (0xFFFFFFFFFFFFFFFF)"},
        {"largest", std::numeric_limits<std::int64_t>::max(),
         "9223372036854775807 (0x7FFFFFFFFFFFFFFF)"},
        {"fraction", 1.5, "1.5"},
        {"whole double", 2.0, "2"},
        {"empty dictionary", Dictionary{}, "{}"},
        {"dictionary sorted by code point", Dictionary{{"b", 1}, {"B", true}, {"a", "x"}},
         "{B: true, a: \"x\", b: 1 (0x1)}"},
        {"private keys left out, descriptor kept",
         Dictionary{{"SerialNumber", "S"},
                    {"ReportDescriptor", Bytes{1}},
                    {"Elements", Array{}},
                    {"deviceAddress", "x"}},
         "{Elements: [], ReportDescriptor: <01>}"},
        {"only private keys", Dictionary{{"LocationID", 1}, {"UniqueID", 2}}, "{}"},
        {"empty array", Array{}, "[]"},
        {"array of 32", Array(thirtyThree.begin(), thirtyThree.end() - 1),
         "[" + thirtyTwoShown + "]"},
        {"array of 33", thirtyThree, "[" + thirtyTwoShown + ", \u2026]"},
        {"private keys hidden at depth",
         Array{Dictionary{{"Inner", Array{Dictionary{{"Owner", Dictionary{{"username", "ada"},
                                                                          {"Name", "desk"}}},
                                                     {"HostSerial", "X"},
                                                     {"Cut", countingBytes(65)}}}}}},
         "[{Inner: [{Cut: <" + sixtyFourHex + "\u2026>, Owner: {Name: \"desk\"}}]}]"},
    };
    for (const auto& c : cases) EXPECT_EQ(reportValue(c.value), c.text) << c.name;
}

TEST(ReportValueTest, NestingBeyondItsBoundIsShownElided) {
    PropertyValue value = Array{};
    for (int level = 1; level < 40; ++level) value = Array{Dictionary{{"k", std::move(value)}}};
    const auto text = reportValue(value);
    // Each of the 39 levels is an array holding a dictionary: 32 containers open, then a cut.
    std::string expected;
    for (int open = 0; open < 16; ++open) expected += "[{k: ";
    expected += "[\u2026]";
    for (int open = 0; open < 16; ++open) expected += "}]";
    EXPECT_EQ(text, expected);
}

TEST(ReportValueTest, PrivateKeysContainTheWordsInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"SerialNumber", true},
        {"LocationID", true},
        {"PhysicalDeviceUniqueID", true},
        {"DeviceAddress", true},
        {"kUSBSerial", true},
        {"USERNAME", true},
        {"UniqueIdentifier", true},
        {"bt address", true},
        {"Product", false},
        {"Location", false},
        {"Addr", false},
        {"Seria", false},
        {"User", false},
        {"ReportDescriptor", false},
        {"", false},
    };
    for (const auto& [key, isPrivate] : cases) EXPECT_EQ(isPrivateReportKey(key), isPrivate) << key;
}

// A driver that answers from what the test sets and never talks to a mouse.
class StubDriver final : public MouseDeviceDriver {
public:
    explicit StubDriver(std::string id, platform::Clock& clock)
        : id_(std::move(id)), log_(std::make_shared<ProbeLog>(clock)) {}

    std::string driverID() const override { return id_; }
    std::int64_t locationID() const override { return 0x100; }
    std::vector<std::int64_t> pollingRateOptions() const override { return pollingRates; }
    bool canChangeDPI() const override { return dpi; }
    bool canChangePollingRate() const override { return pollingRate; }
    MouseDriverWritePolicy writePolicy() const override { return policy; }
    std::shared_ptr<ProbeLog> probeLog() const override { return log_; }
    bool represents(const platform::HidDevice&) const override { return false; }
    MouseDriverMetrics readMetrics() override { return {}; }
    MouseDriverMetrics readMetrics(MouseDriverMetricFields) override { return {}; }

    void shareLog(const StubDriver& other) { log_ = other.log_; }
    void dropLog() { log_ = nullptr; }

    bool dpi = true;
    bool pollingRate = false;
    std::vector<std::int64_t> pollingRates;
    MouseDriverWritePolicy policy = MouseDriverWritePolicy::verifiedRoundTrip;

private:
    std::string id_;
    std::shared_ptr<ProbeLog> log_;
};

class DeviceReportTextTest : public ::testing::Test {
protected:
    DeviceReportTextTest() {
        sources.systemName = "Linux";
        sources.device.id = "m";
        sources.device.productName = "Mouse";
    }

    std::shared_ptr<StubDriver> driver(std::string id) {
        return std::make_shared<StubDriver>(std::move(id), clock);
    }
    // The line that begins with `label`.
    std::string line(std::string_view label) const {
        for (const auto& text : linesOf(deviceReportText(sources))) {
            if (text.rfind(label, 0) == 0) return text;
        }
        return "(no line " + std::string(label) + ")";
    }

    platform::sim::VirtualClock clock;
    DeviceReportSources sources;
};

struct WriteStateCase {
    const char* name;
    MouseDriverWritePolicy policy;
    bool dpiSupported;
    bool pollingSupported;
    std::map<MouseDriverSetting, bool> results;
    std::map<MouseDriverSetting, int> attempts;
    std::string dpiLine;
    std::string pollingLine;
};

TEST_F(DeviceReportTextTest, WriteLinesFollowThePolicyAndTheVerification) {
    using enum MouseDriverSetting;
    const auto runtime = MouseDriverWritePolicy::runtimeCapabilities;
    const auto roundTrip = MouseDriverWritePolicy::verifiedRoundTrip;
    const std::vector<WriteStateCase> cases{
        {"runtime: capabilities decide, results ignored",
         runtime,
         true,
         false,
         {{dpi, false}, {pollingRate, true}},
         {},
         "DPI write: runtime capability",
         "Polling write: not supported"},
        {"round trip, nothing tried yet",
         roundTrip,
         true,
         true,
         {},
         {},
         "DPI write: pending (0 attempts)",
         "Polling write: pending (0 attempts)"},
        {"round trip after inconclusive tries",
         roundTrip,
         true,
         true,
         {},
         {{dpi, 2}, {pollingRate, 1}},
         "DPI write: pending (2 attempts)",
         "Polling write: pending (1 attempts)"},
        {"round trip decided",
         roundTrip,
         true,
         true,
         {{dpi, true}, {pollingRate, false}},
         {{dpi, 3}},
         "DPI write: confirmed",
         "Polling write: rejected"},
        {"round trip, setting the driver lacks",
         roundTrip,
         false,
         false,
         {},
         {{dpi, 1}},
         "DPI write: not supported",
         "Polling write: not supported"},
    };
    for (const auto& c : cases) {
        auto stub = driver("stub");
        stub->policy = c.policy;
        stub->dpi = c.dpiSupported;
        stub->pollingRate = c.pollingSupported;
        sources.driver = stub;
        sources.verificationResults = c.results;
        sources.verificationAttempts = c.attempts;
        EXPECT_EQ(line("DPI write: "), c.dpiLine) << c.name;
        EXPECT_EQ(line("Polling write: "), c.pollingLine) << c.name;
        EXPECT_EQ(line("Write policy: "), c.policy == runtime ? "Write policy: runtime_capabilities"
                                                              : "Write policy: verified_round_trip")
            << c.name;
    }
}

TEST_F(DeviceReportTextTest, HeadShowsPresentValuesAndTheirStandIns) {
    auto& device = sources.device;
    EXPECT_EQ(line("App version: "), "App version: unknown");
    EXPECT_EQ(line("Primary usage: "), "Primary usage: unknown:unknown");
    EXPECT_EQ(line("Battery: "), "Battery: not reported (source none)");
    EXPECT_EQ(line("DPI options: "), "DPI options: 0 values, 0 to 0");
    EXPECT_EQ(line("Polling options: "), "Polling options: ");

    sources.appVersion = PropertyValue(2);  // not text
    EXPECT_EQ(line("App version: "), "App version: unknown");
    sources.systemVersion = {14, 2, 0};
    EXPECT_EQ(linesOf(deviceReportText(sources))[2], "Linux: 14.2.0");
    device.primaryUsagePage = 0xFF00;
    device.primaryUsage = 0x12345;
    EXPECT_EQ(line("Primary usage: "), "Primary usage: 0xFF00:0x12345");
    device.maxFeatureReportSize = 90;
    EXPECT_EQ(line("Report sizes: "), "Report sizes: input 0, output 0, feature 90");
    device.batteryPercent = 0;
    sources.batterySource = "ble_standard";
    EXPECT_EQ(line("Battery: "), "Battery: 0% (source ble_standard)");
    device.dpi = 1600;
    EXPECT_EQ(line("DPI: "), "DPI: 1600 (source none)");
    device.dpiOptions = {1600, 400, 3200, 800};
    EXPECT_EQ(line("DPI options: "), "DPI options: 4 values, 400 to 3200");
    device.supportLevel = DeviceSupportLevel::verified;
    device.verifiedUserCount = 1;
    EXPECT_EQ(line("Support level: "), "Support level: Verified by 1 user");
    device.lightingZones.resize(2);
    EXPECT_EQ(line("Lighting zones: "), "Lighting zones: 2");

    auto stub = driver("stub");
    stub->pollingRates = {1000, 125, 500};  // in the driver's order
    sources.driver = stub;
    EXPECT_EQ(line("Polling options: "), "Polling options: 1000, 125, 500");
    EXPECT_EQ(line("Driver: "), "Driver: stub");
}

TEST_F(DeviceReportTextTest, ReportDescriptorIsDumpedSixteenBytesToARow) {
    sources.reportDescriptor = PropertyValue(Bytes{});
    auto lines = linesOf(deviceReportText(sources));
    auto header = std::find(lines.begin(), lines.end(), "Report descriptor (0 bytes):");
    ASSERT_NE(header, lines.end());
    EXPECT_EQ(*(header + 1), "");

    sources.reportDescriptor = PropertyValue(countingBytes(32));
    lines = linesOf(deviceReportText(sources));
    header = std::find(lines.begin(), lines.end(), "Report descriptor (32 bytes):");
    ASSERT_NE(header, lines.end());
    EXPECT_EQ(*(header + 1), "  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(*(header + 2), "  10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F");
    EXPECT_EQ(*(header + 3), "");

    // A descriptor property that is not data has no block.
    sources.reportDescriptor = PropertyValue("00 01");
    EXPECT_EQ(deviceReportText(sources).find("Report descriptor"), std::string::npos);

    // More than a descriptor can hold is cut after 4096 bytes.
    sources.reportDescriptor = PropertyValue(Bytes(5000, 0xAB));
    lines = linesOf(deviceReportText(sources));
    header = std::find(lines.begin(), lines.end(), "Report descriptor (5000 bytes):");
    ASSERT_NE(header, lines.end());
    EXPECT_EQ(*(header + 256), "  AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB");
    EXPECT_EQ(*(header + 257), "  \u2026");
    EXPECT_EQ(*(header + 258), "");
}

TEST_F(DeviceReportTextTest, EachProtocolLogIsListedOnceUnderTheFirstNameItWasFoundWith) {
    auto mouseDriver = driver("mouse-driver");
    auto sameLog = driver("interface-a");
    sameLog->shareLog(*mouseDriver);
    auto ownLog = driver("interface-b");
    auto noLog = driver("interface-c");
    noLog->dropLog();
    mouseDriver->probeLog()->append(ProbeLog::Direction::sent, "hello", Bytes{0x10, 0x00});
    sources.device.locationID = 0x100;
    sources.driver = mouseDriver;
    sources.protocolDrivers = {sameLog, noLog, ownLog, ownLog};

    const auto text = deviceReportText(sources);
    const auto logs = text.substr(text.find("Protocol log"));
    EXPECT_EQ(logs, "Protocol log (mouse-driver):\n" + mouseDriver->probeLog()->formatted() +
                        "\n\nProtocol log (interface-b):\n  empty\n");

    // Without a location the protocol drivers are not looked at.
    sources.device.locationID.reset();
    EXPECT_EQ(linesOf(deviceReportText(sources)).back(), "");
    EXPECT_EQ(deviceReportText(sources).find("interface-b"), std::string::npos);

    // No driver and no location: the single closing line, with no line feed after it.
    sources.driver = nullptr;
    const auto none = deviceReportText(sources);
    EXPECT_EQ(none.substr(none.size() - 20), "\n\nProtocol log: none");

    // A driverless mouse shows the logs of the protocol drivers at its location.
    sources.device.locationID = 0x100;
    const auto located = deviceReportText(sources);
    EXPECT_NE(located.find("Protocol log (interface-a):\n"), std::string::npos);
    EXPECT_NE(located.find("Protocol log (interface-b):\n  empty\n"), std::string::npos);
}

}  // namespace
}  // namespace clikora::testing
