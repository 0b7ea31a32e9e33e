#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "devices/DeviceManagerWorld.h"
#include "platform/sim/mice/SimRazerMouse.h"

namespace clikora::testing {

// Commands of the Razer protocol, as (class, id), for faults aimed at one of them.

using Setting = MouseDriverSetting;

inline constexpr std::pair<std::uint8_t, std::uint8_t> kPollingQuery{0x00, 0x85};
inline constexpr std::pair<std::uint8_t, std::uint8_t> kPollingWrite{0x00, 0x05};
inline constexpr std::pair<std::uint8_t, std::uint8_t> kStageTableWrite{0x04, 0x06};

// A USB Razer mouse whose polling rates the catalog names, so that the polling rate needs a
// round trip before the mouse has answered anything; the DPI needs one once a devices-page read
// has found the mouse's stages.
struct RazerVerificationWorld : DeviceManagerWorld {
    using Razer = platform::sim::SimRazerMouse;

    explicit RazerVerificationWorld(Razer::Setup setup = {})
        : mouse(std::make_shared<Razer>(std::move(setup))) {
        interface = plugRazerInterface(0x100, 0x84);
        interface->setModel(mouse);
        mousePointer = plugRazerMouse("R1", 0x84, 0x100);
        auto loaded = DeviceCatalog::load(R"({
          "schemaVersion": 2,
          "protocolFamilies": [
            {"id": "razer-feature-90", "driver": "razer-vendor-90",
             "pollingRateOptions": [125, 500, 1000],
             "match": {"bus": "usb", "vendorID": "0x1532", "featureReportSize": 90}}
          ],
          "devices": [
            {"id": "razer-test-84", "name": "Razer Test Mouse", "driver": "razer-vendor-90",
             "match": {"bus": "usb", "vendorID": "0x1532", "productID": "0x0084"}}
          ]
        })");
        manager = std::make_unique<MouseDeviceManager>(
            MouseDeviceManagerDependencies{&bus, loop, clock, defaults, loaded.value()});
        settle();
        manager->addDevice(id);
    }

    // Work still waiting on the mouse would keep the manager's queue from ever draining.
    ~RazerVerificationWorld() {
        if (!manager) return;
        manager->setMenuBarUpdateDeviceIDs({});
        manager->setLiveUpdateDeviceID(std::nullopt);
        clock.advance(5);
    }

    WriteVerificationState state() const {
        const auto entry = manager->writeVerifications().find(id);
        return entry == manager->writeVerifications().end() ? WriteVerificationState{}
                                                            : entry->second;
    }
    std::optional<bool> result(Setting setting) const {
        const auto results = state().results;
        const auto entry = results.find(setting);
        if (entry == results.end()) return std::nullopt;
        return entry->second;
    }
    int attempts(Setting setting) const {
        const auto attempts = state().attempts;
        const auto entry = attempts.find(setting);
        return entry == attempts.end() ? 0 : entry->second;
    }
    std::shared_ptr<MouseDeviceDriver> driver() const {
        const auto entry = manager->driversByDeviceID().find(id);
        return entry == manager->driversByDeviceID().end() ? nullptr : entry->second;
    }
    // Round trips the mouse's current driver has begun for the setting since `since` (seconds
    // of the clock's absolute time).
    int roundTrips(Setting setting, double since = 0) const {
        return roundTripsOf(*driver(), setting, since);
    }
    static int roundTripsOf(const MouseDeviceDriver& driver, Setting setting, double since = 0) {
        const auto log = driver.probeLog()->entries();
        const std::string note =
            setting == Setting::dpi ? "verify dpi round trip" : "verify polling rate round trip";
        return int(std::count_if(log.begin(), log.end(), [&](const ProbeLog::Entry& entry) {
            return entry.label == note && entry.date.timeIntervalSinceReferenceDate >= since;
        }));
    }
    // The menu bar shows the mouse's name only: live reads then hardly talk to the mouse.
    void watchNameOnly() {
        for (auto field : {MenuBarDeviceInfoField::battery, MenuBarDeviceInfoField::dpi,
                           MenuBarDeviceInfoField::pollingRate}) {
            manager->setMenuBarInfoFieldVisible(field, false, id);
        }
        manager->setMenuBarUpdateDeviceIDs({id});
    }

    // The mouse's answers to the round trips of the polling rate from now on.
    void answerPollingRoundTrips(MouseDriverVerificationResult outcome) {
        using Outcome = MouseDriverVerificationResult;
        mouse->clearFaults();
        if (outcome == Outcome::unavailable) {
            mouse->inject(Razer::Fault::failure, Razer::kAlways, kPollingQuery);
        } else if (outcome == Outcome::rejected) {
            mouse->inject(Razer::Fault::failure, Razer::kAlways, kPollingWrite);
        }
    }
    // Lets the devices page find the stages and both round trips confirm, then looks away.
    void confirmWrites() {
        manager->setLiveUpdateDeviceID(id);
        for (int step = 0; step < 100; ++step) {
            if (result(Setting::dpi) == true && result(Setting::pollingRate) == true) break;
            clock.advance(0.1);
        }
        manager->setLiveUpdateDeviceID(std::nullopt);
        clock.advance(1);
    }
    // Lets time pass in live-pass steps until a batch has started and its completion has been
    // applied; false when none came within `limit` seconds.
    bool runOneBatch(double limit = 15) {
        const auto before = state();
        bool started = false;
        for (double waited = 0; waited < limit; waited += 0.25) {
            clock.advance(0.25);
            started = started || state().inProgress;
            if (started && !state().inProgress && state() != before) return true;
        }
        return false;
    }
    // Advances in small steps until a batch is on the device I/O queue, its completion not yet
    // applied.
    bool untilBatchInFlight() {
        for (int step = 0; step < 300 && !state().inProgress; ++step) clock.advance(0.01);
        return state().inProgress;
    }

    std::shared_ptr<Razer> mouse;
    std::shared_ptr<platform::sim::VirtualHidDevice> interface;
    std::shared_ptr<platform::sim::VirtualHidDevice> mousePointer;
    const std::string id = "serial|5426|132|R1";
};

}  // namespace clikora::testing
