#pragma once

// The parts both programs (with and without a window) and the window tools are made of, chosen
// for the real platform or, with CLIKORA_PLATFORM=sim, for the demo.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "analytics/PostHogTracker.h"
#include "app/DemoDevices.h"
#include "app/HeadlessApplication.h"
#include "app/SettingsFileNotice.h"
#include "drivers/bluetooth/BluetoothBatteryTransport.h"
#include "input/MouseInterceptor.h"
#include "input/SmoothScrollEngine.h"
#include "platform/Console.h"
#include "platform/linux/BluezBluetoothStack.h"
#include "platform/linux/BluezBusLoader.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/EvdevEventServices.h"
#include "platform/linux/FileUserDefaults.h"
#include "platform/linux/GlibcStackTrace.h"
#include "platform/linux/HidrawHidService.h"
#include "platform/linux/InputDeviceAccessibility.h"
#include "platform/linux/ProcessBundle.h"
#include "platform/linux/ProgramFiles.h"
#include "platform/linux/ThreadFrameClock.h"
#include "platform/linux/XdgLoginItem.h"
#include "platform/linux/XdgPaths.h"
#include "platform/sim/MemoryUserDefaults.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimBluetoothWorld.h"
#include "platform/sim/SimHidBus.h"
#include "platform/sim/SimLoginItem.h"
#include "platform/sim/SimWindowServer.h"
#include "settings/Config.h"
#include "state/AppState.h"

namespace clikora {

// The services the program runs on. CLIKORA_PLATFORM=sim chooses the simulated ones throughout
// (settings in memory, permission granted, events from the simulated window server, the demo mice
// on a simulated HID bus and in a simulated Bluetooth world); otherwise the real ones: input
// events from the mice through evdev and out through uinput, HID devices through hidraw,
// Bluetooth LE through BlueZ.
struct Services {
    bool simulated = false;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<platform::Accessibility> accessibility;
    std::unique_ptr<platform::LoginItem> loginItem;
    std::string settingsLocation;
    // What the start found wrong with the settings file, for the window to tell.
    std::optional<SettingsFileNotice> settingsFileNotice;

    static Services choose() {
        Services s;
        const char* choice = std::getenv("CLIKORA_PLATFORM");
        s.simulated = choice && std::string(choice) == "sim";
        if (s.simulated) {
            s.defaults = std::make_unique<platform::sim::MemoryUserDefaults>();
            s.accessibility = std::make_unique<platform::sim::SimAccessibility>(true);
            s.loginItem = std::make_unique<platform::sim::SimLoginItem>();
            s.settingsLocation = "memory (simulated platform)";
        } else {
            auto file = std::make_unique<platform::linux::FileUserDefaults>(
                platform::linux::FileUserDefaults::defaultPath(
                    std::string(Config::bundleIdentifier)),
                platform::linux::FileUserDefaults::Options{{}, nullptr, Config::isOwnSettingsKey});
            // The caller holds the single-instance lock: no other writer is at work.
            file->removeStaleTemporaries();
            s.settingsLocation = platform::linux::homeRelative(file->path());
            s.settingsFileNotice = SettingsFileNotice::of(*file);
            s.defaults = std::move(file);
            s.accessibility = std::make_unique<platform::linux::InputDeviceAccessibility>(
                &platform::StandardOutputConsole::shared(), "/dev/uinput", nullptr,
                platform::linux::ProgramFiles::current().grantAccessCommand());
            s.loginItem = std::make_unique<platform::linux::XdgLoginItem>(
                platform::linux::XdgLoginItem::defaultAutostartFolder(),
                std::string(Config::bundleIdentifier), std::string(Config::appName),
                // Either program registers the launcher, which hands windowed starts on.
                platform::linux::ProgramFiles::current().launcher);
        }
        return s;
    }

    std::unique_ptr<platform::EventServices> makeEventServices(platform::RunLoop& mainLoop,
                                                               platform::Clock& clock) const {
        if (!simulated) {
            return std::make_unique<platform::linux::EvdevEventServices>(
                mainLoop, clock, platform::linux::makeSystemEvdevKernel(),
                &platform::StandardOutputConsole::shared());
        }
        auto server = std::make_unique<platform::sim::SimWindowServer>(mainLoop, clock);
        // A long run must not keep every event, and glides need frames that really tick.
        server->setRecording(false);
        server->setFrameClock(std::make_shared<platform::linux::ThreadFrameClock>(clock));
        return server;
    }
};

inline std::string summary(const AppState& state, const platform::Bundle& bundle,
                           const Services& s) {
    const auto& profiles = state.mouseProfiles.get();
    const auto& stats = state.mouseActivityStats.get();
    std::string line = std::string(Config::appName) + " " + Config::appVersion(bundle) + ": " +
                       std::to_string(profiles.size()) +
                       (profiles.size() == 1 ? " profile" : " profiles") + ", active \"" +
                       state.activeMouseProfileName() + "\", " +
                       std::to_string(stats.protectedClicks) + " protected clicks, " +
                       std::to_string(stats.preventedDoubleClicks) + " prevented repeats, " +
                       "settings in " + s.settingsLocation;
    return line;
}

// What both programs run on, around the main loop they are given.
struct Program {
    Program(platform::RunLoop& loop, platform::Clock& clockIn, Services& servicesIn)
        : mainLoop(loop),
          clock(clockIn),
          services(servicesIn),
          tracker(clock, *services.defaults, bundle, http, stackTrace),
          events(services.makeEventServices(mainLoop, clock)),
          engine(*events, clock),
          interceptor(*events, mainLoop, engine, tracker, clock, console) {
        PostHogTracker::setShared(&tracker);
        SmoothScrollEngine::setShared(&engine);
        MouseInterceptor::setShared(&interceptor);
        // HID devices through hidraw and Bluetooth LE through BlueZ on the system bus, or the
        // demo mice. The system bus is opened by the transport's first request, on its own queue.
        if (services.simulated) {
            auto bus = std::make_unique<platform::sim::SimHidBus>(mainLoop, clock);
            auto world = std::make_unique<platform::sim::SimBluetoothWorld>(clock);
            plugDemoMice(*bus, *world);
            bluetooth = std::move(world);
            hid = std::move(bus);
        } else {
            bluetooth = std::make_unique<platform::linux::BluezBluetoothStack>(
                [] { return platform::linux::loadSystemBluezBus(); });
            hid = std::make_unique<platform::linux::HidrawHidService>(mainLoop);
        }
        bluetoothTransport = std::make_unique<BluetoothBatteryTransport>(clock, *bluetooth);
        BluetoothBatteryTransport::setShared(bluetoothTransport.get());
    }

    AppStateDependencies appStateDependencies(ApplicationAppearance* appearance) {
        return AppStateDependencies{
            *services.defaults,  mainLoop, interceptor, tracker, *services.accessibility,
            *services.loginItem, console,  appearance};
    }
    DeviceManagementDependencies deviceDependencies() {
        return DeviceManagementDependencies{hid.get(), clock, bundle};
    }

    platform::RunLoop& mainLoop;
    platform::Clock& clock;
    Services& services;
    platform::linux::ProcessBundle bundle;
    platform::Console& console = platform::StandardOutputConsole::shared();
    platform::linux::CurlHttpClient http;
    platform::linux::GlibcStackTrace stackTrace;
    PostHogTracker tracker;
    std::unique_ptr<platform::EventServices> events;
    SmoothScrollEngine engine;
    MouseInterceptor interceptor;
    std::unique_ptr<platform::HidService> hid;
    std::unique_ptr<platform::BluetoothStack> bluetooth;
    std::unique_ptr<BluetoothBatteryTransport> bluetoothTransport;
};

}  // namespace clikora
