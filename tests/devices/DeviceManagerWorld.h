#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/MouseDeviceManager.h"
#include "fakes/RecordingAnalytics.h"
#include "fakes/RecordingUserDefaults.h"
#include "fakes/SimHidWorld.h"
#include "platform/sim/SimReportDescriptors.h"

namespace clikora::testing {

// A device manager on the simulated bus, with a small catalog: a Razer family served through
// its 90-byte vendor interface, a Razer Bluetooth family served as the mouse itself, and four
// Razer models: one plain, one whose match needs a vendor usage page, one on any bus and one
// naming a driver that does not exist.
struct DeviceManagerWorld : SimHidWorld {
    RecordingUserDefaults defaults;
    RecordingAnalytics analytics;
    std::unique_ptr<MouseDeviceManager> manager;
    int publishes = 0;
    Subscription listSubscription;

    static DeviceCatalog catalog() {
        auto catalog = DeviceCatalog::load(R"({
          "schemaVersion": 2,
          "protocolFamilies": [
            {"id": "razer-feature-90", "driver": "razer-vendor-90",
             "match": {"bus": "usb", "vendorID": "0x1532", "featureReportSize": 90}},
            {"id": "razer-ble", "driver": "razer-bluetooth",
             "match": {"bus": "bluetooth", "vendorID": "0x1532"}}
          ],
          "devices": [
            {"id": "razer-test-84", "name": "Razer Test Mouse", "driver": "razer-vendor-90",
             "match": {"bus": "usb", "vendorID": "0x1532", "productID": "0x0084"}},
            {"id": "razer-vendor-page-85", "name": "Razer Vendor Page", "driver": "razer-vendor-90",
             "match": {"bus": "usb", "vendorID": "0x1532", "productID": "0x0085",
                       "primaryUsagePage": "0xFF00"}},
            {"id": "razer-any-bus-8b", "name": "Razer Any Bus", "driver": "razer-vendor-90",
             "match": {"vendorID": "0x1532", "productID": "0x008B"}},
            {"id": "razer-unknown-driver-99", "driver": "no-such-driver",
             "match": {"bus": "usb", "vendorID": "0x1532", "productID": "0x0099"}}
          ]
        })");
        return catalog.value();
    }

    // Only the shipped HID++ 2.0 family: Logitech mice served through their HID++ interface.
    static DeviceCatalog hidppCatalog() {
        return DeviceCatalog::load(R"({
          "schemaVersion": 2,
          "protocolFamilies": [
            {"id": "logitech-hidpp20", "driver": "logitech-hidpp",
             "match": {"vendorID": "0x046D", "primaryUsagePage": "0xFF00",
                       "primaryUsage": "0x0001", "minimumOutputReportSize": 20}}
          ],
          "devices": []
        })")
            .value();
    }

    void start(platform::HidService* hid, DeviceCatalog devices = catalog()) {
        manager = std::make_unique<MouseDeviceManager>(MouseDeviceManagerDependencies{
            hid, loop, clock, defaults, std::move(devices), &analytics});
        listSubscription =
            manager->connectedDevices.subscribe([this](const auto&) { ++publishes; });
        publishes = 0;  // the subscription's first delivery is the current value
    }
    void start() { start(&bus); }

    // Runs the queued passes and the readings they started.
    void settle() { clock.settle(); }

    // A plain three-button mouse, as recorded, with the given properties added; `elements`,
    // when given, stand for the descriptor's.
    std::shared_ptr<platform::sim::VirtualHidDevice> plugMouse(
        platform::PropertyValue::Dictionary properties,
        std::vector<platform::sim::SimHidElement> elements = {}) {
        auto description = platform::sim::describedSimDevice(
            platform::sim::recordedReportDescriptor("pixart-093a-2510-usb-mouse"),
            std::move(properties));
        if (!elements.empty()) description.elements = std::move(elements);
        return bus.plug(std::move(description));
    }

    // A USB Razer mouse identified by its serial number.
    std::shared_ptr<platform::sim::VirtualHidDevice> plugRazerMouse(
        std::string serial, std::int64_t product, std::int64_t location,
        std::string name = "Razer Mouse") {
        return plugMouse({{"Product", std::move(name)},
                          {"SerialNumber", std::move(serial)},
                          {"Transport", "USB"},
                          {"VendorID", 0x1532},
                          {"ProductID", product},
                          {"LocationID", location}});
    }

    // A Razer vendor interface at `location`, which the protocol HID manager finds.
    std::shared_ptr<platform::sim::VirtualHidDevice> plugRazerInterface(std::int64_t location,
                                                                        std::int64_t product) {
        platform::sim::VirtualHidDeviceDescription description;
        description.properties = {{"Transport", "USB"},         {"VendorID", 0x1532},
                                  {"ProductID", product},       {"LocationID", location},
                                  {"MaxFeatureReportSize", 90}, {"PrimaryUsagePage", 1},
                                  {"PrimaryUsage", 6}};
        return bus.plug(std::move(description));
    }

    const std::vector<MouseDevice>& devices() const { return manager->connectedDevices.get(); }
    std::vector<std::string> ids() const {
        std::vector<std::string> list;
        for (const auto& device : devices()) list.push_back(device.id);
        return list;
    }
    const MouseDevice* find(const std::string& id) const {
        for (const auto& device : devices()) {
            if (device.id == id) return &device;
        }
        return nullptr;
    }
};

}  // namespace clikora::testing
