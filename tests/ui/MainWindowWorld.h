#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/MouseDeviceManager.h"
#include "fakes/RecordingAnalytics.h"
#include "fakes/RecordingInterceptor.h"
#include "fakes/RecordingUserDefaults.h"
#include "platform/Console.h"
#include "platform/UrlOpener.h"
#include "platform/sim/MemoryBundle.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimHidBus.h"
#include "platform/sim/SimLoginItem.h"
#include "platform/sim/VirtualClock.h"
#include "state/AppState.h"
#include "ui/ContentView.h"
#include "ui/FeaturesPage.h"
#include "ui/QtRunLoop.h"

namespace clikora::testing {

// The update controller's published version, which the sidebar follows.
struct VersionStore : ObservableStore {
    Property<std::optional<std::string>> availableVersion{*this, std::nullopt};
};

struct RecordingUrlOpener final : platform::UrlOpener {
    bool open(std::string_view url) override {
        opened.emplace_back(url);
        return opens;
    }
    std::vector<std::string> opened;
    bool opens = true;
};

// The real settings and device stores on simulated services, Qt's loop as the main loop, and
// a main window around the root view, as the program has them.
struct MainWindowWorld {
    platform::sim::VirtualClock clock;
    ui::QtRunLoop loop{clock};
    RecordingUserDefaults defaults;
    RecordingInterceptor interceptor;
    RecordingAnalytics analytics;
    platform::sim::SimAccessibility accessibility{true};
    platform::sim::SimLoginItem loginItem;
    platform::RecordingConsole console;
    platform::sim::MemoryBundle bundle;
    platform::sim::SimHidBus bus{loop, clock};
    VersionStore updates;
    RecordingUrlOpener opener;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<MouseDeviceManager> devices;
    std::vector<QWidget*> reportedWindows;
    int showSidebarCalls = 0;
    int toggleSidebarCalls = 0;
    std::unique_ptr<QMainWindow> window;
    ui::ContentView* view = nullptr;

    ~MainWindowWorld() {
        window.reset();
        devices.reset();
        appState.reset();
        clock.settle();
    }

    void makeStores() {
        appState = std::make_unique<AppState>(AppStateDependencies{
            defaults, loop, interceptor, analytics, accessibility, loginItem, console, nullptr});
        devices = std::make_unique<MouseDeviceManager>(
            MouseDeviceManagerDependencies{&bus, loop, clock, defaults, DeviceCatalog{}});
        clock.settle();
    }

    // The pages the program builds itself; others are placeholders unless a test gives them.
    ui::ContentView::Pages withOwnPages(ui::ContentView::Pages pages) {
        if (!pages.features) {
            pages.features = [this](ui::ContentView& view) {
                return new ui::FeaturesPage({*appState, interceptor, loop, opener}, view);
            };
        }
        return pages;
    }

    // The window is made but not shown.
    ui::ContentView& makeWindow(const ui::ContentView::Pages& pages = {}) {
        if (!appState) makeStores();
        window = std::make_unique<QMainWindow>();
        window->setObjectName("testMainWindow");
        view = new ui::ContentView(
            ui::ContentViewDependencies{
                *appState, *devices, updates.availableVersion, analytics, bundle, loop,
                [this](QWidget& host) { reportedWindows.push_back(&host); },
                [this] { ++showSidebarCalls; }, [this] { ++toggleSidebarCalls; }},
            withOwnPages(pages));
        window->setCentralWidget(view);
        return *view;
    }

    ui::ContentView& showWindow(const ui::ContentView::Pages& pages = {}) {
        if (!view) makeWindow(pages);
        window->show();
        clock.settle();
        return *view;
    }

    std::vector<std::string> screenNames() const {
        std::vector<std::string> names;
        for (const auto& event : analytics.events()) {
            if (event.name == "$screen")
                names.push_back(event.properties.value("$screen_name", ""));
        }
        return names;
    }

    std::size_t count(const std::string& name) const {
        std::size_t n = 0;
        for (const auto& event : analytics.eventNames()) n += event == name;
        return n;
    }

    static void press(QWidget* target, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &down);
    }

    // Lets the device manager's live refresh of the shown mouse run to its end.
    void finishLivePass() {
        clock.settle();
        for (int step = 0; step < 100 && devices->liveRefreshInProgress(); ++step) {
            clock.advance(0.05);
        }
        clock.settle();
    }

    // Runs Qt's deferred deletions, so that a closed alert is gone.
    void flushDeletions() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clock.settle();
    }
};

}  // namespace clikora::testing
