#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/VornellApp.h"
#include "fakes/FakeWindowSystem.h"
#include "fakes/RecordingUpdater.h"
#include "platform/HidManager.h"
#include "platform/sim/MemoryBundle.h"
#include "platform/sim/SimHidBus.h"
#include "state/AppStateTestSupport.h"

namespace clikora::testing {

// The windowed program's services over simulated backends, each noting in `log` when the
// start-up first reaches it.
struct ShellWorld : AppStateWorld {
    class LoggedAccessibility final : public platform::Accessibility {
    public:
        explicit LoggedAccessibility(ShellWorld& world) : world_(world) {}
        bool isProcessTrusted(bool prompt) override {
            world_.note("settings store");
            return world_.accessibility.isProcessTrusted(prompt);
        }

    private:
        ShellWorld& world_;
    };

    class LoggedHid final : public platform::HidService {
    public:
        explicit LoggedHid(ShellWorld& world) : world_(world) {}
        std::unique_ptr<platform::HidManager> makeManager() override {
            world_.note("device store");
            return world_.bus.makeManager();
        }

    private:
        ShellWorld& world_;
    };

    void note(const std::string& step) {
        if (log.empty() || log.back() != step) log.push_back(step);
    }

    std::unique_ptr<VornellApp> start(MenuBarManagerMaker maker = {}) {
        updater.onCall = [this](const std::string&) { note("update controller"); };
        return std::make_unique<VornellApp>(
            VornellAppDependencies{
                AppStateDependencies{defaults, loop, interceptor, analytics, loggedAccessibility,
                                     loginItem, console, &appearance},
                DeviceManagementDependencies{&hid, clock, bundle}, updater, application,
                [this] { note("analytics"); }, [this] { ++flushes; }},
            std::move(maker));
    }

    platform::sim::MemoryBundle bundle;
    platform::sim::SimHidBus bus{loop, clock};
    LoggedHid hid{*this};
    LoggedAccessibility loggedAccessibility{*this};
    RecordingUpdater updater;
    FakeWindowApplication application;
    std::vector<std::string> log;
    int flushes = 0;
};

}  // namespace clikora::testing
