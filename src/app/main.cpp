// The program: with a window and the tray by default, or, with --headless, without any (for
// sessions without a display). Either loads the stored settings, starts interception as they
// say, and runs until it is asked to stop (the Quit command, SIGINT, SIGTERM or SIGHUP).
//
// Built twice: as `clikora`, which users start, without the window's libraries, so that a
// headless start does not load them, and as `clikora-window` (CLIKORA_WINDOW_PROGRAM), which
// `clikora` turns into for a windowed start.
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/CommandLine.h"
#include "app/HeadlessApplication.h"
#include "app/ProgramParts.h"
#include "platform/SystemClock.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/InstanceChannel.h"
#include "platform/linux/ProgramFiles.h"
#include "platform/linux/SingleInstanceLock.h"
#include "platform/linux/StopSignals.h"
#if CLIKORA_WINDOW_PROGRAM
#include "app/MainWindowStore.h"
#include "app/VornellApp.h"
#include "platform/linux/ReleaseFeedUpdater.h"
#include "platform/linux/StatusNotifierHost.h"
#include "ui/PointerInput.h"
#include "ui/TrayMenuBar.h"
#include "ui/WindowedProgram.h"
#endif

using namespace clikora;

namespace {

int runHeadless(platform::linux::StopSignals& stopSignals, Services& services) {
    platform::SystemClock& clock = platform::SystemClock::shared();
    platform::ThreadRunLoop mainLoop(clock);
    Program program(mainLoop, clock, services);
    program.tracker.setup();
    int status = 0;
    {
        HeadlessApplication application(program.appStateDependencies(nullptr));
        // Loaded: from here on a stop saves first. A request that comes before the loop runs
        // stops it before it runs anything.
        stopSignals.onRequest([&mainLoop] { mainLoop.stop(); });
        program.console.print(summary(application.state(), program.bundle, services));
        application.askForMissingPermission();
        application.startDeviceManagement(program.deviceDependencies());
        mainLoop.run();
        status = application.finish();
    }
    program.tracker.flush();
    return status;
}

// --help, --version and usage errors, answered before anything starts: the exit status.
int answer(const CommandLine& command) {
    const auto usage = [] {
        return usageText(
            platform::linux::homeRelative(platform::linux::FileUserDefaults::defaultPath(
                std::string(Config::bundleIdentifier))),
            platform::linux::homeRelative(platform::linux::XdgLoginItem::defaultAutostartFolder()));
    };
    switch (command.action) {
        case CommandLine::Action::help:
            std::fputs(usage().c_str(), stdout);
            return 0;
        case CommandLine::Action::version: {
            const platform::linux::ProcessBundle bundle;
            std::printf("%s %s\n", std::string(Config::appName).c_str(),
                        Config::appVersion(bundle).c_str());
            return 0;
        }
        case CommandLine::Action::usageError:
            std::fprintf(stderr, "clikora: unknown option \"%s\"\n\n%s",
                         command.unknownArgument.c_str(), usage().c_str());
            return 2;
        case CommandLine::Action::run:
            break;
    }
    return 0;
}

// The running program makes its channel just after it takes the lock: a start that comes in
// between gives it a moment rather than giving up at once. Tries where a running program of any
// session listens: its socket file, or the name it takes where it can make none.
bool askRunningProgramToShow(const std::string& name) {
    constexpr int kAttempts = 100;
    constexpr int kPauseMilliseconds = 10;
    const std::filesystem::path places[] = {platform::linux::InstanceChannel::defaultPath(name),
                                            platform::linux::InstanceChannel::fallbackPath(name)};
    for (int attempt = 1;; ++attempt) {
        for (const auto& place : places) {
            if (platform::linux::InstanceChannel::askToShow(place)) return true;
        }
        if (attempt == kAttempts) return false;
        ::poll(nullptr, 0, kPauseMilliseconds);
    }
}

#if CLIKORA_WINDOW_PROGRAM
std::unique_ptr<platform::linux::InstanceChannel> listenForShowRequests(const std::string& name) {
    auto channel = std::make_unique<platform::linux::InstanceChannel>(
        platform::linux::InstanceChannel::defaultPath(name));
    if (channel->isListening()) return channel;
    auto named = std::make_unique<platform::linux::InstanceChannel>(
        platform::linux::InstanceChannel::fallbackPath(name));
    if (named->isListening()) return named;
    // The program runs all the same; a second start then only says it is running.
    std::fprintf(stderr, "%s\n", channel->failure().value_or("").c_str());
    return channel;
}
#endif

#if !CLIKORA_WINDOW_PROGRAM
// Becomes the window program with the same arguments; returns only when that cannot start.
int startWindowProgram(char** argv) {
    const auto program = platform::linux::ProgramFiles::current().windowProgram;
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "Cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}
#endif

#if CLIKORA_WINDOW_PROGRAM
int runWindowed(int argc, char** argv, platform::linux::StopSignals& stopSignals,
                Services& services, platform::linux::InstanceChannel& channel) {
    platform::SystemClock& clock = platform::SystemClock::shared();
    ui::WindowedProgram windowed(argc, argv, clock);
    windowed.setSettingsFileNotice(services.settingsFileNotice);
    Program program(windowed.mainLoop(), clock, services);
    // In the demo the window's own presses are the simulated window server's hardware.
    std::unique_ptr<ui::SimulatedPointerFeed> demoPointer;
    if (services.simulated) {
        demoPointer = std::make_unique<ui::SimulatedPointerFeed>(
            static_cast<platform::sim::SimWindowServer&>(*program.events));
    }
    platform::linux::ReleaseFeedUpdater updater(program.http, windowed.mainLoop(), program.bundle);
    // The tray's desktop draws the menu itself where it hosts tray items over D-Bus.
    const auto rowStyle = platform::linux::sessionHasStatusNotifierHost()
                              ? ui::MenuRowStyle::plainActions
                              : ui::MenuRowStyle::widgets;
    VornellApp* shownApp = nullptr;
    auto makeTray = ui::trayMenuBarMaker(
        windowed.mainLoop(), program.bundle.resourcesPath(), rowStyle,
        [&shownApp] {
            if (shownApp) shownApp->mainWindowStore().showWindow();
        },
        [&windowed] { windowed.stop(); });
    int status = 0;
    {
        VornellApp app(
            VornellAppDependencies{program.appStateDependencies(&windowed.appearance()),
                                   program.deviceDependencies(), updater, windowed.application(),
                                   [&program] { program.tracker.setup(); },
                                   [&program] { program.tracker.flush(); }},
            std::move(makeTray));
        shownApp = &app;
        // Loaded: from here on a stop saves first. The request may come at any time, from the
        // signals' own thread, also before the loop runs (it is kept) and once it is gone.
        std::mutex stopping;
        ui::WindowedProgram* running = &windowed;
        stopSignals.onRequest([&] {
            std::lock_guard guard(stopping);
            if (running) running->stop();
        });
        program.console.print(summary(app.appState(), program.bundle, services));
        status = windowed.run(app, program.interceptor, &channel);
        {
            std::lock_guard guard(stopping);
            running = nullptr;
        }
        status = std::max(status,
                          finishProgram(program.interceptor, *services.defaults, program.console));
    }
    return status;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#if CLIKORA_WINDOW_PROGRAM
    // Started by `clikora`, which passes on its own name: the process keeps it (pgrep -x,
    // killall, top), rather than showing this file's name.
    if (argc > 0 && argv[0][0] != '\0') {
        ::prctl(PR_SET_NAME, std::filesystem::path(argv[0]).filename().c_str(), 0, 0, 0);
    }
#endif
    const CommandLine command = CommandLine::parse(argc, argv);
    if (command.action != CommandLine::Action::run) return answer(command);
    const bool headless = command.headless;
#if !CLIKORA_WINDOW_PROGRAM
    // Before the signals are taken over and the lock is taken: the window program does both.
    if (!headless) return startWindowProgram(argv);
#endif

    // First, before any other thread exists: from here on a stop request is taken at any point,
    // and until the program hands it on to its main loop it ends the process at once.
    platform::linux::StopSignals stopSignals(
        platform::linux::StopSignals::BeforeHandler::endProcess);

    // Before anything touches the settings: two programs would each rewrite the file from their
    // own memory.
    const std::string name(Config::bundleIdentifier);
    const platform::linux::SingleInstanceLock instance(
        platform::linux::SingleInstanceLock::defaultPath(name));
    if (!instance.isHeld()) {
        if (instance.isHeldElsewhere()) {
            // A second start brings the running program's window forward instead.
            if (!headless && askRunningProgramToShow(name)) return 0;
            std::fprintf(stderr, "%s is already running.\n", std::string(Config::appName).c_str());
        } else {
            std::fprintf(stderr, "%s\n", instance.failure().value_or("").c_str());
        }
        return 1;
    }

#if CLIKORA_WINDOW_PROGRAM
    std::unique_ptr<platform::linux::InstanceChannel> channel;
    if (!headless) {
        // Without a display Qt can only give up; say what to do instead.
        const auto set = [](const char* name) {
            const char* value = std::getenv(name);
            return value && *value;
        };
        if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
            std::fprintf(stderr, "No display to show the window on; start %s with --headless.\n",
                         std::string(Config::appName).c_str());
            return 1;
        }
        // Right after the lock: a second start that finds the lock taken looks for it next.
        channel = listenForShowRequests(name);
    }
#endif

    Services services = Services::choose();
    if (instance.folderProblem() && !services.simulated) {
        // Said in the window too: a program started from the desktop has no one reading stderr.
        auto notice = SettingsFileNotice::unsaved(*instance.folderProblem());
        std::fprintf(stderr, "%s\n", notice.message.c_str());
        if (!services.settingsFileNotice) services.settingsFileNotice = std::move(notice);
    }
    if (stopSignals.requested()) return 0;  // nothing has changed yet
    if (headless) return runHeadless(stopSignals, services);
#if CLIKORA_WINDOW_PROGRAM
    return runWindowed(argc, argv, stopSignals, services, *channel);
#else
    return 1;  // windowed starts were handed on above
#endif
}
