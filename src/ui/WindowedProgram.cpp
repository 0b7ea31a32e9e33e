#include "ui/WindowedProgram.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QSocketNotifier>

#include "app/AppDelegate.h"
#include "app/MainWindowStore.h"
#include "app/UpdateManager.h"
#include "app/VornellApp.h"
#include "platform/linux/InstanceChannel.h"
#include "platform/linux/XdgUrlOpener.h"
#include "settings/Config.h"
#include "ui/AboutPage.h"
#include "ui/ActivityPage.h"
#include "ui/AppIconView.h"
#include "ui/ContentView.h"
#include "ui/DevicesPage.h"
#include "ui/FeaturesPage.h"
#include "ui/GeneralPage.h"
#include "ui/MainWindowView.h"
#include "ui/PermissionBanner.h"
#include "ui/QtAppearance.h"
#include "ui/QtRunLoop.h"
#include "ui/QtWindowApplication.h"
#include "ui/SymbolImages.h"

namespace clikora::ui {

struct WindowedProgram::Parts {
    Parts(int& argc, char** argv, platform::Clock& clock) : qt(argc, argv), mainLoop(clock) {}

    QApplication qt;
    QtRunLoop mainLoop;
    QtAppearance appearance;
    QtWindowApplication application;
};

WindowedProgram::WindowedProgram(int& argc, char** argv, platform::Clock& clock)
    : parts_(std::make_unique<Parts>(argc, argv, clock)) {
    QApplication::setApplicationName(
        QString::fromUtf8(Config::appName.data(), qsizetype(Config::appName.size())));
    // The desktop finds the installed launcher and its icon by this name (the Wayland app id),
    // not by the executable's.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(
        Config::bundleIdentifier.data(), qsizetype(Config::bundleIdentifier.size())));
    // Closing the window leaves the program running in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
}

WindowedProgram::~WindowedProgram() = default;

platform::RunLoop& WindowedProgram::mainLoop() {
    return parts_->mainLoop;
}

ApplicationAppearance& WindowedProgram::appearance() {
    return parts_->appearance;
}

WindowApplication& WindowedProgram::application() {
    return parts_->application;
}

void WindowedProgram::stop() {
    parts_->mainLoop.stop();
}

int WindowedProgram::run(VornellApp& app, InputInterception& interceptor,
                         platform::linux::InstanceChannel* channel) {
    app.setUpOwnedObjects();

    MainWindowView window(parts_->mainLoop,
                          {[&app] { app.updateManager().checkForUpdates(); },
                           [] {
                               if (MainWindowStore* store = MainWindowStore::shared()) {
                                   store->toggleSidebar();
                               }
                           },
                           [this] { stop(); }});
    // The root view hands its window to the store once on screen, re-reads the permission and
    // reports its page each time it appears.
    QApplication::setWindowIcon(QIcon(
        QString::fromStdString((app.bundle().resourcesPath() / "icons" / "AppIcon.svg").string())));
    // Pages, frame and tray draw from the one set of pictures.
    SymbolLibrary::use(app.bundle().resourcesPath());
    platform::linux::SpawnProgramLauncher launcher;
    platform::linux::XdgUrlOpener urlOpener(launcher);
    ContentView::Pages pages;
    pages.features = [&app, &interceptor, &urlOpener, this](ContentView& view) {
        return new FeaturesPage(
            FeaturesPageDependencies{app.appState(), interceptor, parts_->mainLoop, urlOpener},
            view);
    };
    pages.general = [&app](ContentView& view) {
        return new GeneralPage(app.appState(), view.permissionBanner(nullptr));
    };
    pages.devices = [&app, this](ContentView& view) {
        return new DevicesPage(
            view, DevicesPageDependencies{
                      app.mouseDeviceManager(), app.appState(), app.appState().userDefaults(),
                      app.bundle(), parts_->mainLoop, [](const std::string& text) {
                          QGuiApplication::clipboard()->setText(QString::fromStdString(text));
                      }});
    };
    pages.activity = [&app](ContentView&) { return new ActivityPage(app.appState()); };
    pages.about = [&app, &urlOpener](ContentView& view) {
        return new AboutPage(AboutPageDependencies{
            app.bundle(), urlOpener, app.updateManager().availableVersion,
            [&app] { app.updateManager().checkForUpdates(); }, new AppIconView(app.bundle(), 72),
            [&view](std::string_view title, const std::string& message) {
                view.presentAlert(title, message)->setObjectName("linkFailedAlert");
            }});
    };
    auto* content = new ContentView(
        ContentViewDependencies{app.appState(), app.mouseDeviceManager(),
                                app.updateManager().availableVersion, app.analytics(), app.bundle(),
                                parts_->mainLoop,
                                [&app](QWidget& host) {
                                    if (auto* shown = dynamic_cast<Window*>(&host)) {
                                        app.mainWindowStore().setWindow(shown);
                                    }
                                },
                                [] {
                                    if (MainWindowStore* store = MainWindowStore::shared()) {
                                        store->showSidebar();
                                    }
                                },
                                [] {
                                    if (MainWindowStore* store = MainWindowStore::shared()) {
                                        store->toggleSidebar();
                                    }
                                }},
        std::move(pages));
    window.setContentView(content, *content->splitter());
    if (settingsFileNotice_) {
        content->presentOnceShown(settingsFileNotice_->title, settingsFileNotice_->message,
                                  "settingsFileAlert");
    }
    // The updater has no window of its own: what a check the user asked for found is told here.
    const Subscription updateCheck = app.updateManager().userCheckFinished.subscribe(
        [content](const UpdateCheckOutcome& outcome) {
            content->presentAlert(outcome.title(), outcome.message())
                ->setObjectName("updateCheckAlert");
        });
    // The window's colour scheme follows the theme.
    const Subscription theme = app.appState().appTheme.subscribe([&window](const AppTheme& value) {
        const auto scheme = colorScheme(value);
        window.setPalette(!scheme ? QPalette()
                          : *scheme == ColorScheme::dark
                              ? QtAppearance::palette(Appearance::darkAqua)
                              : QtAppearance::palette(Appearance::aqua));
    });

    QtWindowApplication& application = parts_->application;
    AppDelegate& delegate = app.appDelegate();
    QObject::connect(&parts_->qt, &QGuiApplication::applicationStateChanged, &window,
                     [&application, &delegate](Qt::ApplicationState state) {
                         const bool hidden = state == Qt::ApplicationHidden;
                         if (hidden == application.isHidden()) return;
                         application.setHidden(hidden);
                         if (hidden) {
                             delegate.applicationDidHide();
                         } else {
                             delegate.applicationDidUnhide();
                         }
                     });

    // A later start of the program asks for the window instead of running a second copy.
    std::unique_ptr<QSocketNotifier> reopen;
    if (channel && channel->isListening()) {
        reopen = std::make_unique<QSocketNotifier>(channel->fd(), QSocketNotifier::Read);
        QObject::connect(reopen.get(), &QSocketNotifier::activated, &window,
                         [channel, &delegate, &application] {
                             if (channel->receiveShowRequests() == 0) return;
                             bool anyVisible = false;
                             for (Window* shown : application.windows()) {
                                 anyVisible = anyVisible || shown->isVisible();
                             }
                             delegate.applicationShouldHandleReopen(anyVisible);
                         });
    }

    window.show();
    parts_->mainLoop.post([&delegate] { delegate.applicationDidFinishLaunching(); });
    if (onLaunched_) onLaunched_(window);
    const int status = parts_->mainLoop.run();
    delegate.applicationWillTerminate();

    reopen.reset();
    // The store lets go of the window before it goes.
    window.setDelegate(nullptr);
    app.mainWindowStore().window = nullptr;
    return status;
}

}  // namespace clikora::ui
