// The device analytics events: what each carries, when it goes out and how often, on a real
// device manager over the simulated bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "devices/DeviceManagerWorld.h"
#include "devices/MouseDeviceManager.h"
#include "platform/sim/mice/SimRazerMouse.h"
#include "platform/sim/mice/SimSteelSeriesMouse.h"

namespace clikora::testing {
namespace {

using platform::sim::SimRazerMouse;
using platform::sim::SimSteelSeriesMouse;
using Json = AnalyticsProperties;

// Razer mice served through their 90-byte interface (writes wait for a round trip) and one
// SteelSeries model whose protocol version is known (writes allowed at once).
DeviceCatalog analyticsCatalog() {
    return DeviceCatalog::load(R"({
      "schemaVersion": 2,
      "protocolFamilies": [
        {"id": "razer-feature-90", "driver": "razer-vendor-90",
         "match": {"bus": "usb", "vendorID": "0x1532", "featureReportSize": 90}},
        {"id": "steelseries-output", "driver": "steelseries",
         "match": {"bus": "usb", "vendorID": "0x1038", "minimumOutputReportSize": 31}}
      ],
      "devices": [
        {"id": "razer-test-84", "name": "Razer Test Mouse", "driver": "razer-vendor-90",
         "match": {"bus": "usb", "vendorID": "0x1532", "productID": "0x0084"}},
        {"id": "steelseries-test-1720", "name": "SteelSeries Test Mouse",
         "driver": "steelseries", "protocolVersion": 2,
         "pollingRateOptions": [125, 250, 500, 1000],
         "dpiRange": {"minimum": 100, "maximum": 12000, "step": 100},
         "match": {"bus": "usb", "vendorID": "0x1038", "productID": "0x1720"}}
      ]
    })")
        .value();
}

class MouseDeviceAnalyticsTest : public ::testing::Test, protected DeviceManagerWorld {
protected:
    void startWorld() {
        start(&bus, analyticsCatalog());
        settle();
    }

    std::shared_ptr<SimRazerMouse> plugSimRazer(SimRazerMouse::Setup setup = {}) {
        auto model = std::make_shared<SimRazerMouse>(std::move(setup));
        bus.plug(SimRazerMouse::description(0x0084, "Razer Test Mouse", 0x100))->setModel(model);
        return model;
    }

    // The pointer interface the system lists and the vendor interface beside it, which is
    // returned.
    std::shared_ptr<platform::sim::VirtualHidDevice> plugSimSteelSeries() {
        bus.plug(SimSteelSeriesMouse::pointerInterface(0x1720, 0x200, "SteelSeries Test Mouse"));
        return platform::sim::plugSimSteelSeriesMouse(bus, std::make_shared<SimSteelSeriesMouse>(2),
                                                      0x1720, 0x200, "SteelSeries Test Mouse");
    }

    std::string idOf(const std::string& productName) const {
        for (const auto& device : devices()) {
            if (device.productName == productName) return device.id;
        }
        ADD_FAILURE() << "not listed: " << productName;
        return {};
    }

    void TearDown() override {
        // A pass still exchanging reports waits on the virtual clock; let it end.
        if (manager) manager->setLiveUpdateDeviceID(std::nullopt);
        clock.advance(5);
    }

    // The user adds the mouse and the devices page shows it: its live reads begin, and the
    // first pass ends before the next tick (drivers wait on the clock between their reports).
    void watch(const std::string& id) {
        manager->addDevice(id);
        manager->setLiveUpdateDeviceID(id);
        settle();
        for (int step = 0; step < 200 && manager->liveRefreshInProgress(); ++step) {
            clock.advance(0.05);
        }
        ASSERT_FALSE(manager->liveRefreshInProgress());
    }

    std::vector<RecordingAnalytics::Event> eventsNamed(const std::string& name) const {
        std::vector<RecordingAnalytics::Event> found;
        for (auto& event : analytics.events()) {
            if (event.name == name) found.push_back(std::move(event));
        }
        return found;
    }
    std::size_t eventCount() const { return analytics.events().size(); }

    // Moves the clock a second at a time until `done` or `limit` seconds have passed.
    void advanceUntil(const std::function<bool()>& done, double limit) {
        for (double passed = 0; passed < limit && !done(); passed += 1) clock.advance(1);
    }
};

TEST_F(MouseDeviceAnalyticsTest, DetectionCarriesTheCommonPropertiesWithFallbacksForAbsentValues) {
    startWorld();
    plugMouse({{"Product", "USB Receiver"},
               {"SerialNumber", "R"},
               {"VendorID", 0x046D},
               {"VersionNumber", 0x0111}});
    settle();
    const auto detected = eventsNamed("mouse_device_detected");
    ASSERT_EQ(detected.size(), 1u);
    EXPECT_EQ(detected[0].properties,
              (Json{
                  {"hardware_id", "046D:----"},   {"vendor_id", "046D"},
                  {"product_id", "unknown"},      {"product_name", "USB Receiver"},
                  {"manufacturer", "unknown"},    {"model_name", "unknown"},
                  {"transport", "unknown"},       {"connection_type", "wirelessReceiver"},
                  {"driver_id", "none"},          {"driver_active", false},
                  {"support_level", "basic"},     {"verified_user_count", 0},
                  {"is_managed", false},          {"catalog_id", "none"},
                  {"primary_usage_page", "0001"}, {"primary_usage", "0002"},
                  {"max_input_report_size", 4},   {"max_output_report_size", 0},
                  {"max_feature_report_size", 0}, {"button_count", 3},
                  {"version_number", "0x0111"},   {"is_wireless_receiver_target", true},
              }));
}

TEST_F(MouseDeviceAnalyticsTest, DetectionOfAMouseWithADriverNamesItsDriverAndCatalogEntry) {
    startWorld();
    plugSimRazer();
    settle();
    EXPECT_EQ(analytics.eventNames(), std::vector<std::string>{"mouse_device_detected"});
    const auto properties = eventsNamed("mouse_device_detected").at(0).properties;
    const auto& device = devices().at(0);
    auto expected = MouseDeviceManager::telemetryProperties(device);
    EXPECT_EQ(expected["hardware_id"], "1532:0084");
    EXPECT_EQ(expected["manufacturer"], "Razer");
    EXPECT_EQ(expected["model_name"], "Razer Test Mouse");
    EXPECT_EQ(expected["transport"], "USB");
    EXPECT_EQ(expected["driver_id"], "razer-vendor-90");
    EXPECT_EQ(expected["driver_active"], true);
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(properties[key], value) << key;
    EXPECT_EQ(properties["is_managed"], false);
    EXPECT_EQ(properties["catalog_id"], "razer-test-84");
    EXPECT_EQ(properties["max_feature_report_size"], 90);
    EXPECT_EQ(properties["is_wireless_receiver_target"], false);
    EXPECT_EQ(properties.size(), 22u);
}

TEST_F(MouseDeviceAnalyticsTest,
       EachAppearanceOfAMouseIsDetectedOnceAndItsStateForgottenWhenItGoes) {
    startWorld();
    auto zeta = plugMouse({{"Product", "Zeta Mouse"}, {"SerialNumber", "Z"}, {"DPI", 800}});
    plugMouse({{"Product", "Alpha Mouse"}, {"SerialNumber", "A"}});
    settle();
    // One pass saw both: list order, which is display order.
    std::vector<std::string> names;
    for (const auto& event : eventsNamed("mouse_device_detected")) {
        names.push_back(event.properties["product_name"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha Mouse", "Zeta Mouse"}));

    const auto zetaID = idOf("Zeta Mouse");
    watch(zetaID);
    EXPECT_EQ(eventsNamed("mouse_device_capabilities").size(), 1u);
    EXPECT_TRUE(manager->capabilityReports().at(zetaID).reported);
    EXPECT_EQ(manager->metricSources().at(zetaID).dpi, "hid_registry");

    const auto before = eventCount();
    manager->refresh();
    settle();
    EXPECT_EQ(eventCount(), before);

    bus.unplug(zeta);
    settle();
    EXPECT_EQ(eventCount(), before);
    EXPECT_EQ(manager->reportedDeviceIDs(), std::set<std::string>{idOf("Alpha Mouse")});
    EXPECT_EQ(manager->capabilityReports().count(zetaID), 0u);
    EXPECT_EQ(manager->metricSources().count(zetaID), 0u);

    // Back under the same identifier: detected again, and a new capabilities cycle.
    plugMouse({{"Product", "Zeta Mouse"}, {"SerialNumber", "Z"}, {"DPI", 800}});
    settle();
    clock.advance(1);
    settle();
    const auto detected = eventsNamed("mouse_device_detected");
    ASSERT_EQ(detected.size(), 3u);
    EXPECT_EQ(detected[2].properties["product_name"], "Zeta Mouse");
    EXPECT_EQ(detected[2].properties["is_managed"], true);
    EXPECT_EQ(eventsNamed("mouse_device_capabilities").size(), 2u);
}

TEST_F(MouseDeviceAnalyticsTest, ADriverlessMouseReportsItsCapabilitiesAtItsFirstKnownResult) {
    startWorld();
    plugMouse({{"Product", "Plain Mouse"}, {"SerialNumber", "P"}, {"DPI", 1600}});
    settle();
    watch(idOf("Plain Mouse"));
    const auto reported = eventsNamed("mouse_device_capabilities");
    ASSERT_EQ(reported.size(), 1u);
    auto expected = MouseDeviceManager::telemetryProperties(*find(idOf("Plain Mouse")));
    expected.update(Json{
        {"resolve_seconds", 0},
        {"timed_out", false},
        {"battery_available", false},
        {"battery_source", "none"},
        {"dpi_available", true},
        {"dpi_source", "hid_registry"},
        {"dpi_option_count", 0},
        {"dpi_option_min", 0},
        {"dpi_option_max", 0},
        {"polling_rate_available", false},
        {"polling_rate_option_count", 0},
        {"polling_rate_option_max", 0},
        {"lighting_zone_count", 0},
        {"model_name_resolved", false},
        {"is_connected", "true"},
        {"write_policy", "none"},
        {"writes_allowed", false},
        {"can_change_dpi", false},
        {"can_change_polling_rate", false},
        {"can_change_lighting", false},
    });
    EXPECT_EQ(reported[0].properties, expected);

    // Once per appearance, however many results follow.
    clock.advance(20);
    settle();
    EXPECT_EQ(eventsNamed("mouse_device_capabilities").size(), 1u);
}

TEST_F(MouseDeviceAnalyticsTest, AMouseThatKnowsNothingIsReportedAtItsFirstResultAfterTheTimeout) {
    startWorld();
    plugMouse({{"Product", "Quiet Mouse"}, {"SerialNumber", "Q"}});
    settle();
    const auto id = idOf("Quiet Mouse");
    watch(id);
    const double first = manager->capabilityReports().at(id).firstAttempt;
    advanceUntil([&] { return !eventsNamed("mouse_device_capabilities").empty(); }, 30);
    const auto reported = eventsNamed("mouse_device_capabilities");
    ASSERT_EQ(reported.size(), 1u);
    // The pass one second before the timeout sent nothing; the one at the timeout did.
    EXPECT_EQ(clock.now() - first, MouseDeviceManager::capabilityReportTimeout);
    EXPECT_EQ(reported[0].properties["resolve_seconds"], 15);
    EXPECT_EQ(reported[0].properties["timed_out"], true);
    EXPECT_EQ(reported[0].properties["dpi_available"], false);
    EXPECT_EQ(reported[0].properties["dpi_source"], "none");
}

TEST_F(MouseDeviceAnalyticsTest,
       AMouseWithAPendingRoundTripWaitsForTheTimeoutThoughItsMetricsAreKnown) {
    startWorld();
    auto mouse = plugSimRazer();
    settle();
    const auto id = idOf("Razer Test Mouse");
    watch(id);
    ASSERT_TRUE(find(id)->dpi);
    const auto* driver = manager->driversByDeviceID().at(id).get();
    ASSERT_FALSE(manager->pendingVerificationSettings(id, *driver).empty());
    EXPECT_TRUE(eventsNamed("mouse_device_capabilities").empty());
    // From now on the polling-rate query fails: its round trip stays inconclusive.
    mouse->inject(SimRazerMouse::Fault::failure, SimRazerMouse::kAlways,
                  std::pair<std::uint8_t, std::uint8_t>{0x00, 0x85});
    const double first = manager->capabilityReports().at(id).firstAttempt;

    advanceUntil([&] { return !eventsNamed("mouse_device_capabilities").empty(); }, 30);
    const auto reported = eventsNamed("mouse_device_capabilities");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_GE(clock.now() - first, MouseDeviceManager::capabilityReportTimeout);
    EXPECT_LT(clock.now() - first, MouseDeviceManager::capabilityReportTimeout + 1.5);
    const auto& properties = reported[0].properties;
    EXPECT_GE(properties["resolve_seconds"], 15);
    EXPECT_LE(properties["resolve_seconds"], 16);
    EXPECT_EQ(properties["timed_out"], false);
    EXPECT_EQ(properties["dpi_available"], true);
    EXPECT_EQ(properties["dpi_source"], "driver");
    EXPECT_EQ(properties["dpi_option_count"], 3);
    EXPECT_EQ(properties["dpi_option_min"], 400);
    EXPECT_EQ(properties["dpi_option_max"], 1600);
    EXPECT_EQ(properties["write_policy"], "verified_round_trip");
    EXPECT_EQ(properties["can_change_polling_rate"], false);
    EXPECT_EQ(properties["driver_id"], "razer-vendor-90");
}

// Once both round trips confirm, the next reading settles the event, well before the timeout.
TEST_F(MouseDeviceAnalyticsTest, AMouseWhoseRoundTripsConfirmIsReportedAtTheNextReading) {
    startWorld();
    plugSimRazer();
    settle();
    const auto id = idOf("Razer Test Mouse");
    watch(id);
    const auto* driver = manager->driversByDeviceID().at(id).get();
    ASSERT_FALSE(manager->pendingVerificationSettings(id, *driver).empty());
    EXPECT_TRUE(eventsNamed("mouse_device_capabilities").empty());

    advanceUntil([&] { return !eventsNamed("mouse_device_capabilities").empty(); }, 30);
    const auto reported = eventsNamed("mouse_device_capabilities");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(manager->pendingVerificationSettings(id, *driver).empty());
    const auto& properties = reported[0].properties;
    EXPECT_LT(properties["resolve_seconds"], 15);
    EXPECT_EQ(properties["timed_out"], false);
    EXPECT_EQ(properties["can_change_dpi"], true);
    EXPECT_EQ(properties["can_change_polling_rate"], true);
    const auto rates = driver->pollingRateOptions();
    EXPECT_EQ(properties["polling_rate_option_count"], rates.size());
    EXPECT_EQ(properties["polling_rate_option_max"],
              rates.empty() ? 0 : *std::max_element(rates.begin(), rates.end()));
}

TEST_F(MouseDeviceAnalyticsTest, AMouseWhoseWritesNeedNoRoundTripIsReportedAtOnce) {
    startWorld();
    plugSimSteelSeries();
    settle();
    const auto id = idOf("SteelSeries Test Mouse");
    watch(id);
    const auto reported = eventsNamed("mouse_device_capabilities");
    ASSERT_EQ(reported.size(), 1u);
    const auto& properties = reported[0].properties;
    EXPECT_EQ(properties["resolve_seconds"], 0);
    EXPECT_EQ(properties["write_policy"], "runtime_capabilities");
    EXPECT_EQ(properties["polling_rate_option_count"], 4);
    EXPECT_EQ(properties["polling_rate_option_max"], 1000);
    EXPECT_EQ(properties["can_change_dpi"], true);
    EXPECT_EQ(properties["can_change_polling_rate"], true);
    EXPECT_EQ(properties["can_change_lighting"], false);
    EXPECT_EQ(properties["writes_allowed"], true);
}

TEST_F(MouseDeviceAnalyticsTest, ResolveSecondsRoundHalvesAwayFromZero) {
    startWorld();
    for (const auto& [elapsed, seconds] : {std::pair{2.5, 3}, std::pair{2.49, 2}}) {
        SCOPED_TRACE(elapsed);
        MouseDevice device;
        device.id = "direct " + std::to_string(elapsed);
        manager->trackCapabilities(device, nullptr);
        clock.advance(elapsed);
        device.batteryPercent = 40;
        manager->trackCapabilities(device, nullptr);
        const auto reported = eventsNamed("mouse_device_capabilities");
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back().properties["resolve_seconds"], seconds);
        EXPECT_EQ(reported.back().properties["battery_available"], true);
    }
}

TEST_F(MouseDeviceAnalyticsTest, AddingAndRemovingSendTheListedMouseAndNothingForOneNotListed) {
    startWorld();
    plugMouse({{"Product", "Plain Mouse"}, {"SerialNumber", "P"}});
    settle();
    const auto id = idOf("Plain Mouse");
    const auto before = eventCount();
    manager->addDevice(id);
    manager->addDevice(id);
    manager->removeDevice(id);
    manager->addDevice("not listed");
    manager->removeDevice("not listed");
    const auto events = analytics.events();
    ASSERT_EQ(events.size(), before + 3);
    const auto expected = MouseDeviceManager::telemetryProperties(*find(id));
    EXPECT_EQ(events[before].name, "mouse_device_added");
    EXPECT_EQ(events[before + 1].name, "mouse_device_added");
    EXPECT_EQ(events[before + 2].name, "mouse_device_removed");
    for (std::size_t i = before; i < events.size(); ++i) EXPECT_EQ(events[i].properties, expected);
}

TEST_F(MouseDeviceAnalyticsTest, AVerifiedRoundTripNamesTheDriverThatMadeIt) {
    startWorld();
    plugSimRazer();
    plugMouse({{"Product", "Plain Mouse"}, {"SerialNumber", "P"}});
    settle();
    const auto& razer = *manager->driversByDeviceID().at(idOf("Razer Test Mouse"));
    const auto plain = idOf("Plain Mouse");
    const auto before = eventCount();
    manager->trackWriteVerification(MouseDriverSetting::pollingRate, plain, razer, false);
    manager->trackWriteVerification(MouseDriverSetting::dpi, "not listed", razer, true);
    const auto events = analytics.events();
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events.back().name, "mouse_device_write_verified");
    auto expected = MouseDeviceManager::telemetryProperties(*find(plain));
    expected.update(Json{{"setting", "polling_rate"}, {"succeeded", false}});
    expected["driver_id"] = "razer-vendor-90";
    EXPECT_EQ(events.back().properties, expected);
}

// Every refusal and rejection: the text the window shows and the event analytics gets.
struct WriteCase {
    const char* name;
    const char* mouse;  // product name; empty: a mouse that is not listed
    std::function<void(MouseDeviceManager&, const std::string& id)> write;
    std::string text;
    std::optional<std::string> setting;  // none: no event
    Json value;
    bool accepted;
    std::string reason;
};

std::vector<WriteCase> writeCases() {
    MouseLightingZone solid;
    solid.id = 1;
    solid.effect = MouseLightingEffect::solid;
    const auto dpi = [](std::int64_t value) {
        return [value](MouseDeviceManager& m, const std::string& id) { m.setDPI(value, id); };
    };
    const auto rate = [](std::int64_t value) {
        return
            [value](MouseDeviceManager& m, const std::string& id) { m.setPollingRate(value, id); };
    };
    const auto lighting = [solid](MouseDeviceManager& m, const std::string& id) {
        m.setLighting(solid, id);
    };
    const char* kGone = "The mouse is no longer connected.";
    const char* kNotConfirmed = "This mouse did not confirm the change.";
    return {
        {"DPI of a mouse not listed", "", dpi(800), kGone, std::nullopt, {}, false, ""},
        {"rate of a mouse not listed", "", rate(500), kGone, std::nullopt, {}, false, ""},
        {"lighting of a mouse not listed", "", lighting, kGone, std::nullopt, {}, false, ""},
        {"DPI without a driver", "Plain Mouse", dpi(800), kNotConfirmed, "dpi", 800, false,
         "writes_not_allowed"},
        {"rate without a driver", "Plain Mouse", rate(500), kNotConfirmed, "polling_rate", 500,
         false, "writes_not_allowed"},
        {"DPI before the round trip", "Razer Test Mouse", dpi(800), kNotConfirmed, "dpi", 800,
         false, "writes_not_allowed"},
        {"rate before the round trip", "Razer Test Mouse", rate(1000), kNotConfirmed,
         "polling_rate", 1000, false, "writes_not_allowed"},
        {"DPI not among the options", "SteelSeries Test Mouse", dpi(850),
         "Select a DPI stage supported by this mouse.", "dpi", 850, false, "unsupported_value"},
        {"rate of 0", "SteelSeries Test Mouse", rate(0),
         "Select a polling rate supported by this mouse.", "polling_rate", 0, false,
         "unsupported_value"},
        {"rate not among the options", "SteelSeries Test Mouse", rate(2000),
         "Select a polling rate supported by this mouse.", "polling_rate", 2000, false,
         "unsupported_value"},
        {"lighting of a zone the mouse does not have", "Razer Test Mouse", lighting,
         "Lighting changes are not supported by this mouse.", "lighting", "solid", false,
         "unsupported_value"},
        {"lighting without a driver", "Plain Mouse", lighting,
         "Lighting changes are not supported by this mouse.", "lighting", "solid", false,
         "unsupported_value"},
        {"DPI the mouse takes", "SteelSeries Test Mouse", dpi(1200), "", "dpi", 1200, true,
         "accepted"},
        {"rate the mouse takes", "SteelSeries Test Mouse", rate(500), "", "polling_rate", 500, true,
         "accepted"},
        {"DPI the mouse fails", "Failing", dpi(1200), "This mouse did not accept the DPI change.",
         "dpi", 1200, false, "device_rejected"},
        {"rate the mouse fails", "Failing", rate(500),
         "This mouse did not accept the polling-rate change.", "polling_rate", 500, false,
         "device_rejected"},
    };
}

TEST_F(MouseDeviceAnalyticsTest, EveryRefusalAndAnswerSendsItsTextWithItsReason) {
    plugMouse({{"Product", "Plain Mouse"}, {"SerialNumber", "P"}});
    plugSimRazer();
    auto steelSeriesInterface = plugSimSteelSeries();
    startWorld();
    const auto steelSeriesID = idOf("SteelSeries Test Mouse");
    // One live read confirms the SteelSeries protocol and brings its DPI options.
    watch(steelSeriesID);
    ASSERT_TRUE(find(steelSeriesID)->canChangeDPI);
    ASSERT_FALSE(find(steelSeriesID)->dpiOptions.empty());
    manager->setLiveUpdateDeviceID(std::nullopt);

    for (const auto& c : writeCases()) {
        SCOPED_TRACE(c.name);
        const std::string product = c.mouse;
        if (product == "Failing") steelSeriesInterface->failReports(platform::HidStatus::error);
        const auto id = product.empty()        ? std::string("gone")
                        : product == "Failing" ? steelSeriesID
                                               : idOf(product);
        manager->clearUpdateError();
        const auto before = eventCount();
        c.write(*manager, id);
        clock.advance(1);
        EXPECT_EQ(manager->updateError.get().value_or(""), c.text);
        const auto events = analytics.events();
        if (!c.setting) {
            EXPECT_EQ(events.size(), before);
            continue;
        }
        ASSERT_EQ(events.size(), before + 1);
        auto expected = MouseDeviceManager::telemetryProperties(*find(id));
        expected.update(Json{{"setting", *c.setting},
                             {"value", c.value},
                             {"accepted", c.accepted},
                             {"reason", c.reason}});
        EXPECT_EQ(events.back().name, "mouse_device_setting_changed");
        EXPECT_EQ(events.back().properties, expected);
    }
}

}  // namespace
}  // namespace clikora::testing
