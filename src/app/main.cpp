// The headless program: loads the stored settings, starts interception as they say, and runs
// until it is asked to stop (SIGINT, SIGTERM or SIGHUP).
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "analytics/PostHogTracker.h"
#include "input/MouseInterceptor.h"
#include "input/SmoothScrollEngine.h"
#include "platform/Console.h"
#include "platform/SystemClock.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/EvdevEventServices.h"
#include "platform/linux/FileUserDefaults.h"
#include "platform/linux/GlibcStackTrace.h"
#include "platform/linux/InputDeviceAccessibility.h"
#include "platform/linux/ProcessBundle.h"
#include "platform/linux/ThreadFrameClock.h"
#include "platform/linux/XdgLoginItem.h"
#include "platform/sim/MemoryUserDefaults.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimLoginItem.h"
#include "platform/sim/SimWindowServer.h"
#include "settings/Config.h"
#include "state/AppState.h"

using namespace clikora;

namespace {

// The services the program runs on. CLIKORA_PLATFORM=sim chooses the simulated ones throughout
// (settings in memory, permission granted, events from the simulated window server); otherwise
// the real ones: input events come from the mice through evdev and go out through uinput.
struct Services {
    bool simulated = false;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<platform::Accessibility> accessibility;
    std::unique_ptr<platform::LoginItem> loginItem;
    std::string settingsLocation;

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
                    std::string(Config::bundleIdentifier)));
            s.settingsLocation = file->path().string();
            s.defaults = std::move(file);
            s.accessibility = std::make_unique<platform::linux::InputDeviceAccessibility>(
                &platform::StandardOutputConsole::shared());
            s.loginItem = std::make_unique<platform::linux::XdgLoginItem>(
                platform::linux::XdgLoginItem::defaultAutostartFolder(),
                std::string(Config::bundleIdentifier), std::string(Config::appName),
                platform::linux::XdgLoginItem::currentExecutable());
        }
        return s;
    }

    std::unique_ptr<platform::EventServices> makeEventServices(platform::RunLoop& mainLoop,
                                                               platform::Clock& clock) const {
        if (!simulated) {
            return std::make_unique<platform::linux::EvdevEventServices>(
                mainLoop, clock, platform::linux::makeSystemEvdevKernel());
        }
        auto server = std::make_unique<platform::sim::SimWindowServer>(mainLoop, clock);
        // A long run must not keep every event, and glides need frames that really tick.
        server->setRecording(false);
        server->setFrameClock(std::make_shared<platform::linux::ThreadFrameClock>(clock));
        return server;
    }
};

std::string summary(const AppState& state, const platform::Bundle& bundle, const Services& s) {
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

}  // namespace

int main() {
    // Stop requests are taken by one thread with sigwait; every other thread, created after this,
    // inherits the blocked set, so no handler runs at an arbitrary point.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    platform::SystemClock& clock = platform::SystemClock::shared();
    platform::ThreadRunLoop mainLoop(clock);
    platform::linux::ProcessBundle bundle;
    platform::Console& console = platform::StandardOutputConsole::shared();
    Services services = Services::choose();

    platform::linux::CurlHttpClient http;
    platform::linux::GlibcStackTrace stackTrace;
    PostHogTracker tracker(clock, *services.defaults, bundle, http, stackTrace);
    PostHogTracker::setShared(&tracker);
    tracker.setup();

    const std::unique_ptr<platform::EventServices> events =
        services.makeEventServices(mainLoop, clock);
    SmoothScrollEngine engine(*events, clock);
    SmoothScrollEngine::setShared(&engine);
    MouseInterceptor interceptor(*events, mainLoop, engine, tracker, clock, console);
    MouseInterceptor::setShared(&interceptor);

    {
        AppState state(AppStateDependencies{*services.defaults, mainLoop, interceptor, tracker,
                                            *services.accessibility, *services.loginItem, console,
                                            nullptr});
        console.print(summary(state, bundle, services));

        std::thread signalWaiter([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            mainLoop.post([&] { mainLoop.stop(); });
        });
        mainLoop.run();
        signalWaiter.join();

        interceptor.stop();
    }
    tracker.flush();
    services.defaults->synchronize();
    return 0;
}
