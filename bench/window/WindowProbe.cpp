// The windowed program in demo mode, started as the program starts it, for looking at it and
// measuring it under a virtual display:
//   clikora_window_probe --screenshots FOLDER   the main window as FOLDER/main-window.png, each
//                                                page as FOLDER/page-<section>.png, the
//                                                devices page with each demo mouse as
//                                                FOLDER/devices-<n>.png, the tray menu as
//                                                FOLDER/tray-menu.png and the bundled
//                                                symbols as FOLDER/symbols.png
//   clikora_window_probe --measure              when the window was first exposed (wall-clock
//                                                seconds) and the resident memory 2 s later
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ProgramParts.h"
#include "app/VornellApp.h"
#include "devices/MouseDeviceManager.h"
#include "platform/SystemClock.h"
#include "platform/linux/ReleaseFeedUpdater.h"
#include "state/AppState.h"
#include "ui/ContentView.h"
#include "ui/DevicesPage.h"
#include "ui/SymbolImages.h"
#include "ui/TrayMenuBar.h"
#include "ui/WindowedProgram.h"

using namespace clikora;

namespace {

// Time for the demo mice to be listed and read once.
constexpr double kSettleSeconds = 2.0;
// Time for a chosen mouse's live values to be read.
constexpr double kMouseReadSeconds = 1.5;

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string residentMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return line.substr(6);
    }
    return "unknown";
}

// Every bundled symbol at 32 points, tinted as a template, in one row.
QImage symbolSheet(const platform::Bundle& bundle, const QPalette& palette) {
    const std::filesystem::path folder = bundle.resourcesPath() / "icons" / "symbols";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    const ui::SymbolImages symbols(folder);
    QImage sheet(int(names.size()) * 48 + 8, 56, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(palette.color(QPalette::Window));
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QIcon icon = ui::toIcon(symbols.image(names[i], 32), palette);
        painter.drawPixmap(8 + int(i) * 48, 12, icon.pixmap(QSize(40, 32)));
    }
    return sheet;
}

// Notes the moment the window is first exposed on the display.
class ExposeWatch final : public QObject {
public:
    std::optional<double> exposedAt;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!exposedAt && event->type() == QEvent::Expose &&
            static_cast<QWindow*>(watched)->isExposed()) {
            exposedAt = wallSeconds();
        }
        return false;
    }
};

// The tray item's menu, a window of its own; its submenus are made the same way and are smaller.
QMenu* statusMenu() {
    QMenu* found = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(top);
        if (!menu || menu->objectName() != "statusMenu") continue;
        if (!found || menu->actions().size() > found->actions().size()) found = menu;
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (!(mode == "--measure" || (mode == "--screenshots" && argc > 2))) {
        std::fprintf(stderr, "usage: %s --screenshots FOLDER | --measure\n", argv[0]);
        return 2;
    }
    ::setenv("CLIKORA_PLATFORM", "sim", 1);
    Services services = Services::choose();
    platform::SystemClock& clock = platform::SystemClock::shared();
    ui::WindowedProgram windowed(argc, argv, clock);
    Program program(windowed.mainLoop(), clock, services);
    platform::linux::ReleaseFeedUpdater updater(program.http, windowed.mainLoop(), program.bundle);
    VornellApp app(VornellAppDependencies{program.appStateDependencies(&windowed.appearance()),
                                          program.deviceDependencies(), updater,
                                          windowed.application(), [] {}, [] {}},
                   ui::trayMenuBarMaker(
                       windowed.mainLoop(), program.bundle.resourcesPath(),
                       ui::MenuRowStyle::widgets, [] {}, [&windowed] { windowed.stop(); }));

    ExposeWatch watch;
    int status = 0;
    std::vector<std::string> mice;
    std::size_t shot = 0;
    std::function<void()> shootNextMouse;
    platform::WorkItem finish;
    platform::WorkItem openTray;
    windowed.setOnLaunched([&](QWidget& window) {
        window.windowHandle()->installEventFilter(&watch);
        if (mode == "--screenshots") {
            // The demo mice in the tray, and its menu open long enough for a live reading.
            openTray = windowed.mainLoop().postAfter(kSettleSeconds / 4, [&] {
                auto& devices = app.mouseDeviceManager();
                for (const MouseDevice& device : devices.connectedDevices.get()) {
                    devices.addDevice(device.id);
                    devices.setMenuBarDisplayMode(MenuBarDeviceDisplayMode::menu, device.id);
                    devices.setMenuBarInfoFieldVisible(MenuBarDeviceInfoField::battery, true,
                                                       device.id);
                    devices.setMenuBarInfoFieldVisible(MenuBarDeviceInfoField::dpi, true,
                                                       device.id);
                }
                openTray = windowed.mainLoop().postAfter(kSettleSeconds / 4, [] {
                    if (QMenu* menu = statusMenu()) menu->popup(QPoint(0, 0));
                });
            });
        }
        finish = windowed.mainLoop().postAfter(kSettleSeconds, [&, mode, &window = window] {
            if (mode == "--measure") {
                std::printf("exposed %.6f\nresident%s\n", watch.exposedAt.value_or(0.0),
                            residentMemory().c_str());
            } else {
                const std::string folder = argv[2];
                const std::pair<std::string, QImage> shots[] = {
                    {folder + "/main-window.png", window.grab().toImage()},
                    {folder + "/symbols.png", symbolSheet(program.bundle, window.palette())},
                };
                std::vector<std::pair<std::string, QImage>> all(std::begin(shots), std::end(shots));
                if (QMenu* menu = statusMenu()) {
                    all.emplace_back(folder + "/tray-menu.png", menu->grab().toImage());
                    menu->hide();
                }
                // Every page in the sidebar's order, as the window shows it.
                if (auto* content =
                        dynamic_cast<ui::ContentView*>(window.findChild<QWidget*>("contentView"))) {
                    for (const MainSection section : availableMainSections) {
                        content->model().selectedSection.set(section);
                        QCoreApplication::sendPostedEvents();
                        all.emplace_back(
                            folder + "/page-" + std::string(rawValue(section)) + ".png",
                            window.grab().toImage());
                    }
                    // The Features page once more with every card open, a custom preset on each
                    // slider and two recorded buttons.
                    AppState& state = app.appState();
                    state.fixDoubleClicksEnabled.set(true);
                    state.targetedButtons.set({TargetButton{1, 0, 200}, TargetButton{25, 3, 350}});
                    state.cmdScrollZoomEnabled.set(true);
                    state.cmdScrollZoomSpeed.set(CmdScrollZoomSpeed::custom);
                    state.smoothScrollEnabled.set(true);
                    state.smoothScrollSpeed.set(SmoothScrollSpeed::custom);
                    state.shiftHorizontalScrollEnabled.set(true);
                    content->model().selectedSection.set(MainSection::features);
                    QCoreApplication::sendPostedEvents();
                    auto* page = content->page(MainSection::features);
                    const QSize pageSize = page->size();
                    page->resize(pageSize.width(), 1800);  // the whole column, unscrolled
                    QCoreApplication::sendPostedEvents();
                    all.emplace_back(folder + "/page-features-on.png", page->grab().toImage());
                    page->resize(pageSize);
                }
                for (const auto& [file, image] : all) {
                    if (!image.save(QString::fromStdString(file), "PNG")) {
                        std::fprintf(stderr, "Could not write %s\n", file.c_str());
                        status = 1;
                    }
                }
                // The devices page with every demo mouse added, one card at a time, whole,
                // each once its values have been read.
                auto* content =
                    dynamic_cast<ui::ContentView*>(window.findChild<QWidget*>("contentView"));
                auto* page =
                    content ? dynamic_cast<ui::DevicesPage*>(content->page(MainSection::devices))
                            : nullptr;
                if (page) {
                    MouseDeviceManager& devices = app.mouseDeviceManager();
                    for (const auto& device : devices.connectedDevices.get()) {
                        devices.addDevice(device.id);
                    }
                    content->model().selectedSection.set(MainSection::devices);
                    for (const auto& device : devices.managedDevices()) {
                        mice.push_back(device.id);
                    }
                    shootNextMouse = [&, page, folder] {
                        if (shot > 0) {
                            const std::string file =
                                folder + "/devices-" + std::to_string(shot) + ".png";
                            if (!page->widget()->grab().toImage().save(QString::fromStdString(file),
                                                                       "PNG")) {
                                std::fprintf(stderr, "Could not write %s\n", file.c_str());
                                status = 1;
                            }
                        }
                        if (shot == mice.size()) {
                            windowed.stop();
                            return;
                        }
                        page->chooseDevice(mice[shot++]);
                        finish = windowed.mainLoop().postAfter(kMouseReadSeconds,
                                                               [&] { shootNextMouse(); });
                    };
                    shootNextMouse();
                    return;
                }
            }
            windowed.stop();
        });
    });
    const int loopStatus = windowed.run(app, program.interceptor, nullptr);
    return status != 0 ? status : loopStatus;
}
