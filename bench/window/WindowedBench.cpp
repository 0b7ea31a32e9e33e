// The windowed program in demo mode, built as the program builds it, on Qt's offscreen platform
// (unless QT_QPA_PLATFORM says otherwise), each figure beside its baseline in the same run:
//   BM_Click             a click recorded by the settings store, Qt's posted work included: in
//                        the headless program, and in the windowed one on the Features page
//                        (the Activity page hidden) and on the Activity page
//   BM_WindowedStart     the stores made, the window and the tray built, the window shown, with
//                        1 and 1,000 stored profiles
//   BM_ActivityShown     the same start, then the Activity page brought up, with a stored log of
//                        60 entries (as the program writes it) and of 10,000
//   BM_SettingChange_Windowed
//                        a setting of the active profile changed, a smoothness value or the
//                        debounce switch, with the work it left for the views (the profile menu,
//                        the tray's menu, the profile manager once made), with 1 and 1,000
//                        stored profiles
//   BM_EvdevFrame...     a mouse's frame from the reader thread's read to the virtual device's
//                        write, through Qt's loop, with the allocations of the whole process
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "BenchDoubles.h"
#include "StoredSettings.h"
#include "app/ProgramParts.h"
#include "app/VornellApp.h"
#include "fakes/FedEvdevKernel.h"
#include "platform/SystemClock.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/ReleaseFeedUpdater.h"
#include "settings/Config.h"
#include "ui/ContentView.h"
#include "ui/TrayMenuBar.h"
#include "ui/WindowedProgram.h"

namespace {

using namespace clikora;

ui::WindowedProgram* gWindowed = nullptr;

platform::Clock& systemClock() {
    return platform::SystemClock::shared();
}

// The windowed program's parts on `services`; `launched` runs once the window is on screen,
// before the loop turns, and the program ends when it returns.
void runWindowed(Services& services,
                 const std::function<void(VornellApp&, ui::ContentView&)>& launched,
                 std::chrono::steady_clock::time_point* started = nullptr) {
    ui::WindowedProgram& windowed = *gWindowed;
    Program program(windowed.mainLoop(), systemClock(), services);
    platform::linux::ReleaseFeedUpdater updater(program.http, windowed.mainLoop(), program.bundle);
    if (started) *started = std::chrono::steady_clock::now();
    VornellApp app(VornellAppDependencies{program.appStateDependencies(&windowed.appearance()),
                                          program.deviceDependencies(), updater,
                                          windowed.application(), [] {}, [] {}},
                   ui::trayMenuBarMaker(
                       windowed.mainLoop(), program.bundle.resourcesPath(),
                       ui::MenuRowStyle::widgets, [] {}, [] {}));
    windowed.setOnLaunched([&](QWidget& window) {
        auto* content = dynamic_cast<ui::ContentView*>(window.findChild<QWidget*>("contentView"));
        if (content) launched(app, *content);
        windowed.stop();
    });
    windowed.run(app, program.interceptor, nullptr);
    windowed.setOnLaunched({});
}

const MouseActivityEvent kClick =
    MouseActivityEvent::protectedClick(MouseActivityButton::left, 250, 200);

// Clicks with a full log, each followed by the work it left on the loop (`settle`).
void clicks(benchmark::State& state, AppState& store, const std::function<void()>& settle) {
    for (std::size_t i = 0; i < MouseActivityStats::maxLogEntries; ++i) {
        store.recordMouseActivity(kClick);
    }
    settle();
    const auto allocations = tAllocations;
    for (auto _ : state) {
        store.recordMouseActivity(kClick);
        settle();
    }
    perOperation(state, tAllocations - allocations);
}

void BM_Click_Headless(benchmark::State& state) {
    Services services = Services::choose();
    bench::storeProfiles(*services.defaults, 1);
    platform::ThreadRunLoop loop(systemClock());
    Program program(loop, systemClock(), services);
    HeadlessApplication application(program.appStateDependencies(nullptr));
    clicks(state, application.state(), [&] { loop.runPending(); });
}
BENCHMARK(BM_Click_Headless);

// Argument: the page shown, 0 Features (the Activity page hidden), 1 Activity.
void BM_Click_Windowed(benchmark::State& state) {
    Services services = Services::choose();
    bench::storeProfiles(*services.defaults, 1);
    runWindowed(services, [&](VornellApp& app, ui::ContentView& content) {
        content.model().selectedSection.set(state.range(0) ? MainSection::activity
                                                           : MainSection::features);
        QCoreApplication::sendPostedEvents();
        clicks(state, app.appState(), [] { QCoreApplication::sendPostedEvents(); });
    });
}
BENCHMARK(BM_Click_Windowed)->ArgName("activityShown")->Arg(0)->Arg(1);

// One windowed start per iteration, timed from the program's start until `shown` has run on the
// built window and the posted work it caused is done. `store` fills the settings first.
template <class Store, class Shown>
void timeWindowedStarts(benchmark::State& state, Store store, Shown shown) {
    for (auto _ : state) {
        Services services = Services::choose();
        store(*services.defaults);
        std::chrono::steady_clock::time_point start, end;
        runWindowed(
            services,
            [&](VornellApp&, ui::ContentView& content) {
                shown(content);
                QCoreApplication::sendPostedEvents();
                end = std::chrono::steady_clock::now();
            },
            &start);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_WindowedStart(benchmark::State& state) {
    timeWindowedStarts(
        state, [&](auto& defaults) { bench::storeProfiles(defaults, std::size_t(state.range(0))); },
        [](ui::ContentView&) {});
}
BENCHMARK(BM_WindowedStart)
    ->ArgName("profiles")
    ->Arg(1)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ActivityShown(benchmark::State& state) {
    timeWindowedStarts(
        state,
        [&](auto& defaults) {
            bench::storeProfiles(defaults, 1);
            bench::storeLog(defaults, std::size_t(state.range(0)));
        },
        [](ui::ContentView& content) {
            content.model().selectedSection.set(MainSection::activity);
        });
}
BENCHMARK(BM_ActivityShown)
    ->ArgName("stored")
    ->Arg(60)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Arguments: the stored profiles; the setting: 0 the custom smoothness, 1 the debounce switch;
// and whether the profile manager was opened (and closed) before, which keeps it made.
void BM_SettingChange_Windowed(benchmark::State& state) {
    Services services = Services::choose();
    bench::storeProfiles(*services.defaults, std::size_t(state.range(0)));
    const auto settle = [] {
        QCoreApplication::sendPostedEvents();
        // Replaced menu items go in deferred deletes, which are part of the change's cost.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    runWindowed(services, [&](VornellApp& app, ui::ContentView& content) {
        AppState& store = app.appState();
        store.smoothScrollSmoothness.set(SmoothScrollSmoothness::custom);
        content.model().selectedSection.set(MainSection::features);
        settle();
        if (state.range(2)) {
            auto* manage = content.findChild<QAction*>("manageProfiles");
            if (!manage) return state.SkipWithError("no Manage Profiles item");
            manage->trigger();
            settle();
            auto* sheet = content.findChild<QDialog*>("profileManagerSheet");
            if (!sheet) return state.SkipWithError("no profile manager");
            sheet->reject();
            settle();
        }
        const bool smoothness = state.range(1) == 0;
        bool flip = false;
        const auto allocations = tAllocations;
        for (auto _ : state) {
            flip = !flip;
            if (smoothness) {
                store.smoothScrollCustomSmoothness.set(flip ? 0.4 : 0.6);
            } else {
                store.fixDoubleClicksEnabled.set(!store.fixDoubleClicksEnabled.get());
            }
            settle();
        }
        perOperation(state, tAllocations - allocations);
    });
}
BENCHMARK(BM_SettingChange_Windowed)
    ->ArgNames({"profiles", "debounceSwitch", "managerMade"})
    ->ArgsProduct({{1, 1000}, {0, 1}, {0, 1}});

// A debounced button pressed and released a second apart, as in the evdev benchmark of the
// thread's own loop, here waited for in Qt's event wait.
void BM_EvdevFrameThroughQtLoop(benchmark::State& state) {
    constexpr std::array<platform::linux::RawEvent, 2> press = {
        {{EV_KEY, BTN_LEFT, 1}, {EV_SYN, SYN_REPORT, 0}}};
    constexpr std::array<platform::linux::RawEvent, 2> release = {
        {{EV_KEY, BTN_LEFT, 0}, {EV_SYN, SYN_REPORT, 0}}};
    testing::FedEvdevKernel::Feed feed;
    bench::HandClock handClock;
    platform::RunLoop& mainLoop = gWindowed->mainLoop();
    auto services = std::make_unique<platform::linux::EvdevEventServices>(
        mainLoop, handClock, std::make_unique<testing::FedEvdevKernel>(feed));
    SmoothScrollEngine engine{*services, handClock};
    bench::NullAnalytics analytics;
    bench::NullConsole console;
    MouseInterceptor interceptor{*services, mainLoop, engine, analytics, handClock, console};
    interceptor.start({.buttons = {TargetButton{1, 0, 200}}});
    feed.awaitGrab();
    bool down = false;
    std::size_t written = feed.writeCount();
    const auto allocations = gAllocations.load();
    for (auto _ : state) {
        down = !down;
        if (down) handClock.wall += 1.0;
        feed.feed(down ? press : release);
        ++written;
        while (feed.writeCount() < written) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    perOperation(state, gAllocations.load() - allocations);
    interceptor.stop();
    QCoreApplication::sendPostedEvents();
}
BENCHMARK(BM_EvdevFrameThroughQtLoop)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("CLIKORA_PLATFORM", "sim", 1);
    ::setenv("CLIKORA_RESOURCES_DIR", CLIKORA_RESOURCES, 0);
    benchmark::Initialize(&argc, argv);
    ui::WindowedProgram windowed(argc, argv, systemClock());
    gWindowed = &windowed;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gWindowed = nullptr;
    return 0;
}
