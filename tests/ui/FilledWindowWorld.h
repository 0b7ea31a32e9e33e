#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <memory>

#include "app/DemoDevices.h"
#include "platform/sim/SimBluetoothWorld.h"
#include "ui/AboutPage.h"
#include "ui/ActivityPage.h"
#include "ui/AppIconView.h"
#include "ui/DevicesPage.h"
#include "ui/GeneralPage.h"
#include "ui/MainWindowWorld.h"
#include "ui/PageTestSupport.h"
#include "ui/PermissionBanner.h"
#include "ui/QtAppearance.h"

namespace clikora::testing {

// The window as the program builds it, every page made and with something on it: the demo mice
// added, features on, buttons recorded, clicks counted, an update known, the first mouse's
// technical details open.
struct FilledWindowWorld : MainWindowWorld {
    platform::sim::SimBluetoothWorld bluetooth{clock};

    FilledWindowWorld() { bundle.setResourcesPath(CLIKORA_RESOURCES); }
    ~FilledWindowWorld() {
        window.reset();
        // What the device queue still waits for (a live read, a write's verification) runs out.
        if (devices) finishLivePass();
        for (int step = 0; step < 200 && clock.pendingTimerCount() > 0; ++step) {
            clock.advance(0.05);
        }
        QApplication::setPalette(QPalette());
        devices.reset();
    }

    // The pages as the program builds them, with something on each of them.
    void start() {
        plugDemoMice(bus, bluetooth);
        appState = std::make_unique<AppState>(AppStateDependencies{
            defaults, loop, interceptor, analytics, accessibility, loginItem, console, nullptr});
        devices = std::make_unique<MouseDeviceManager>(MouseDeviceManagerDependencies{
            &bus, loop, clock, defaults, DeviceCatalog::bundled(bundle), &analytics});
        clock.settle();
        for (const auto& device : devices->connectedDevices.get()) devices->addDevice(device.id);
        devices->setMenuBarDisplayMode(MenuBarDeviceDisplayMode::menu,
                                       devices->managedDevices().at(0).id);
        appState->fixDoubleClicksEnabled.set(true);
        appState->cmdScrollZoomEnabled.set(true);
        appState->targetedButtons.set({TargetButton{1, 0, 200}, TargetButton{25, 3, 300}});
        MouseActivityStats stats;
        stats.protectedClicks = 3;
        stats.leftClicks = 3;
        MouseActivityLogEntry entry;
        entry.id = Uuid::random();
        entry.button = MouseActivityButton::left;
        entry.debounceTimeMs = 200;
        stats.logs = {entry};
        appState->mouseActivityStats.set(stats);
        updates.availableVersion.set("3.0");

        applyTheme(Appearance::aqua);
        ui::ContentView::Pages pages;
        pages.general = [this](ui::ContentView& view) {
            return new ui::GeneralPage(*appState, view.permissionBanner(nullptr));
        };
        pages.devices = [this](ui::ContentView& view) {
            return new ui::DevicesPage(
                view, ui::DevicesPageDependencies{*devices, *appState, defaults, bundle, loop,
                                                  [](const std::string&) {}});
        };
        pages.activity = [this](ui::ContentView&) { return new ui::ActivityPage(*appState); };
        pages.about = [this](ui::ContentView&) {
            return new ui::AboutPage(ui::AboutPageDependencies{bundle,
                                                               opener,
                                                               updates.availableVersion,
                                                               [] {},
                                                               new ui::AppIconView(bundle, 72),
                                                               {}});
        };
        showWindow(pages);
        for (const MainSection section : availableMainSections) show(section);
        // The mouse card with its technical details open, values and all.
        show(MainSection::devices);
        if (auto* details = child<QAbstractButton>(view->currentPage(), "technicalDetailsToggle")) {
            details->click();
            clock.settle();
            QCoreApplication::processEvents();
        }
    }

    // As the program switches: the window's palette at once, the application's on the next
    // turn (the store applies the theme there).
    void applyTheme(Appearance appearance) {
        const QPalette palette = ui::QtAppearance::palette(appearance);
        if (window) window->setPalette(palette);
        QCoreApplication::processEvents();
        QApplication::setPalette(palette);
        clock.settle();
        QCoreApplication::processEvents();
    }

    void show(MainSection section) {
        view->model().selectedSection.set(section);
        clock.settle();
        QCoreApplication::processEvents();
    }
};

}  // namespace clikora::testing
