// The windowed program in demo mode, started as the program starts it, for looking at it and
// measuring it under a virtual display:
//   clikora_window_probe --screenshots FOLDER   in the light and then the dark theme (files
//                                                ending -light.png and -dark.png): the main
//                                                window, each page, the Features page with
//                                                every card open, a filled Activity page, the
//                                                four sheets, the devices page with each demo
//                                                mouse, the tray menu and the bundled symbols
//   clikora_window_probe --measure              when the window was first exposed (wall-clock
//                                                seconds) and the resident memory 2 s later
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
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
#include "ui/ProfileHeaderMenu.h"
#include "ui/SymbolImages.h"
#include "ui/TrayMenuBar.h"
#include "ui/WindowedProgram.h"

using namespace clikora;

namespace {

// Time for the demo mice to be listed and read once.
constexpr double kSettleSeconds = 2.0;
// Time for a chosen mouse's live values to be read.
constexpr double kMouseReadSeconds = 1.5;
// The demo mice the devices page is shot with, one card each.
constexpr std::size_t kDemoMice = 4;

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

// Clicks of the four button classes, some swallowed, as a log would show them.
MouseActivityStats demoActivity() {
    MouseActivityStats stats;
    const MouseActivityButton buttons[] = {MouseActivityButton::left, MouseActivityButton::right,
                                           MouseActivityButton::middle, MouseActivityButton::side};
    for (int i = 0; i < 8; ++i) {
        MouseActivityLogEntry entry;
        entry.id = Uuid::random();
        entry.button = buttons[i % 4];
        entry.kind = i % 3 == 0 ? MouseActivityKind::preventedDoubleClick
                                : MouseActivityKind::protectedClick;
        entry.gapMs = i == 7 ? std::nullopt : std::optional<std::int64_t>(40 + 13 * i);
        entry.debounceTimeMs = 200;
        // Seconds apart, newest first, on the reference clock of stored dates (2001).
        entry.date = Date{wallSeconds() - 978307200.0 - 2.5 * i};
        stats.logs.push_back(entry);
        (entry.kind == MouseActivityKind::protectedClick ? stats.protectedClicks
                                                         : stats.preventedDoubleClicks) += 1;
    }
    stats.protectedClicks += 1200;
    stats.leftClicks = 820;
    stats.rightClicks = 240;
    stats.middleClicks = 97;
    stats.sideClicks = 51;
    return stats;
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
    platform::WorkItem next;
    platform::WorkItem openTray;
    // The shots run as steps, each on a later turn of the main loop: a new theme is applied on
    // the next turn, and a chosen mouse needs its values read.
    std::vector<std::pair<double, std::function<void()>>> steps;
    std::size_t step = 0;
    std::function<void()> runNext = [&] {
        if (step == steps.size()) {
            windowed.stop();
            return;
        }
        auto [delay, work] = steps[step++];
        next = windowed.mainLoop().postAfter(delay, [&, work = std::move(work)] {
            work();
            runNext();
        });
    };
    auto save = [&](const std::string& file, const QImage& image) {
        if (!image.save(QString::fromStdString(file), "PNG")) {
            std::fprintf(stderr, "Could not write %s\n", file.c_str());
            status = 1;
        }
    };
    windowed.setOnLaunched([&](QWidget& window) {
        window.windowHandle()->installEventFilter(&watch);
        if (mode == "--measure") {
            next = windowed.mainLoop().postAfter(kSettleSeconds, [&] {
                std::printf("exposed %.6f\nresident%s\n", watch.exposedAt.value_or(0.0),
                            residentMemory().c_str());
                windowed.stop();
            });
            return;
        }
        // The demo mice in the tray, and its menu open long enough for a live reading.
        openTray = windowed.mainLoop().postAfter(kSettleSeconds / 4, [&] {
            auto& devices = app.mouseDeviceManager();
            for (const MouseDevice& device : devices.connectedDevices.get()) {
                devices.addDevice(device.id);
                devices.setMenuBarDisplayMode(MenuBarDeviceDisplayMode::menu, device.id);
                devices.setMenuBarInfoFieldVisible(MenuBarDeviceInfoField::battery, true,
                                                   device.id);
                devices.setMenuBarInfoFieldVisible(MenuBarDeviceInfoField::dpi, true, device.id);
            }
            openTray = windowed.mainLoop().postAfter(kSettleSeconds / 4, [] {
                if (QMenu* menu = statusMenu()) menu->popup(QPoint(0, 0));
            });
        });
        const std::string folder = argv[2];
        auto* content = dynamic_cast<ui::ContentView*>(window.findChild<QWidget*>("contentView"));
        if (!content) {
            std::fprintf(stderr, "No content view\n");
            status = 1;
            return;
        }
        AppState& state = app.appState();
        MouseDeviceManager& devices = app.mouseDeviceManager();
        auto show = [content](MainSection section) {
            content->model().selectedSection.set(section);
            QCoreApplication::sendPostedEvents();
        };
        // Everything once per theme, the theme's name ending each file's name.
        for (const AppTheme theme : {AppTheme::light, AppTheme::dark}) {
            const std::string suffix = "-" + std::string(rawValue(theme));
            auto shot = [folder, suffix](const std::string& name) {
                return folder + "/" + name + suffix + ".png";
            };
            steps.emplace_back(theme == AppTheme::light ? kSettleSeconds : 0.1,
                               [&state, theme] { state.appTheme.set(theme); });
            steps.emplace_back(0.1, [&, shot, show, &window = window] {
                save(shot("main-window"), window.grab().toImage());
                save(shot("symbols"), symbolSheet(program.bundle, window.palette()));
                if (QMenu* menu = statusMenu()) {
                    menu->popup(QPoint(0, 0));
                    QCoreApplication::sendPostedEvents();
                    save(shot("tray-menu"), menu->grab().toImage());
                    menu->hide();
                }
                // Every page in the sidebar's order, as the window shows it.
                for (const MainSection section : availableMainSections) {
                    show(section);
                    save(shot("page-" + std::string(rawValue(section))), window.grab().toImage());
                }
            });
            // The Features page with every card open, a custom preset on each slider and two
            // recorded buttons; the Activity page with counters and a log.
            steps.emplace_back(0.1, [&, shot, show, content] {
                state.fixDoubleClicksEnabled.set(true);
                state.targetedButtons.set({TargetButton{1, 0, 200}, TargetButton{3, 0, 200},
                                           TargetButton{25, 2, 200}, TargetButton{25, 3, 350}});
                state.cmdScrollZoomEnabled.set(true);
                state.cmdScrollZoomSpeed.set(CmdScrollZoomSpeed::custom);
                state.smoothScrollEnabled.set(true);
                state.smoothScrollSpeed.set(SmoothScrollSpeed::custom);
                state.shiftHorizontalScrollEnabled.set(true);
                state.mouseActivityStats.set(demoActivity());
                show(MainSection::features);
                auto* page = content->page(MainSection::features);
                const QSize pageSize = page->size();
                page->resize(pageSize.width(), 1800);  // the whole column, unscrolled
                QCoreApplication::sendPostedEvents();
                save(shot("page-features-on"), page->grab().toImage());
                page->resize(pageSize);
                show(MainSection::activity);
                auto* activity = content->page(MainSection::activity);
                activity->resize(pageSize.width(), 1800);
                QCoreApplication::sendPostedEvents();
                save(shot("page-activity-filled"), activity->grab().toImage());
                activity->resize(pageSize);
            });
            // The sheets: the profile manager, then the devices page's three.
            steps.emplace_back(0.1, [&, shot, show, content] {
                show(MainSection::features);
                // The header menu has no meta-object of its own: found by name.
                if (auto* menu = dynamic_cast<ui::ProfileHeaderMenu*>(
                        content->findChild<QWidget*>(QStringLiteral("profileHeaderMenu")))) {
                    menu->profileMenu()->actions().constLast()->trigger();
                    QCoreApplication::sendPostedEvents();
                    if (auto* sheet = content->window()->findChild<QDialog*>(
                            QStringLiteral("profileManagerSheet"))) {
                        save(shot("sheet-profiles"), sheet->grab().toImage());
                        sheet->close();
                    }
                }
                for (const auto& device : devices.connectedDevices.get()) {
                    devices.addDevice(device.id);
                }
                show(MainSection::devices);
                auto* page = dynamic_cast<ui::DevicesPage*>(content->page(MainSection::devices));
                if (!page) return;
                page->render();
                page->openAddDeviceSheet();
                if (QDialog* sheet = page->addDeviceSheet()) {
                    save(shot("sheet-add-mouse"), sheet->grab().toImage());
                    sheet->close();
                }
                if (const auto device = page->selectedDevice()) {
                    page->openRenameDeviceSheet(*device);
                    if (QDialog* sheet = page->renameDeviceSheet()) {
                        save(shot("sheet-rename-mouse"), sheet->grab().toImage());
                        sheet->close();
                    }
                    page->beginCustomDPI(*device);
                    if (QDialog* sheet = page->customDPISheet()) {
                        save(shot("sheet-custom-dpi"), sheet->grab().toImage());
                        sheet->close();
                    }
                }
            });
            // The devices page with each demo mouse, one card at a time, whole, each once its
            // values have been read.
            for (std::size_t index = 0; index < kDemoMice; ++index) {
                steps.emplace_back(0.1, [&, index, content] {
                    const auto managed = devices.managedDevices();
                    auto* page =
                        dynamic_cast<ui::DevicesPage*>(content->page(MainSection::devices));
                    if (page && index < managed.size()) page->chooseDevice(managed[index].id);
                });
                steps.emplace_back(kMouseReadSeconds, [&, index, shot, content] {
                    auto* page =
                        dynamic_cast<ui::DevicesPage*>(content->page(MainSection::devices));
                    if (!page || index >= devices.managedDevices().size()) return;
                    page->render();
                    page->widget()->adjustSize();
                    save(shot("devices-" + std::to_string(index + 1)),
                         page->widget()->grab().toImage());
                });
            }
        }
        runNext();
    });
    const int loopStatus = windowed.run(app, program.interceptor, nullptr);
    return status != 0 ? status : loopStatus;
}
