#include "app/AppDelegate.h"

#include "app/MainWindowStore.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "settings/Config.h"

namespace clikora {

namespace {
void withWindowStore(void (*action)(MainWindowStore&)) {
    if (MainWindowStore* store = MainWindowStore::shared()) action(*store);
}
}  // namespace

AppDelegate::AppDelegate(platform::UserDefaults& defaults, platform::RunLoop& mainLoop,
                         std::function<void()> flushAnalytics)
    : defaults_(defaults), mainLoop_(mainLoop), flushAnalytics_(std::move(flushAnalytics)) {}

void AppDelegate::applicationDidFinishLaunching() {
    if (!defaults_.boolValue(Config::restoreWindowAfterUpdateKey)) return;
    defaults_.remove(Config::restoreWindowAfterUpdateKey);
    mainLoop_.postAfter(restoreWindowDelay, [] {
        withWindowStore([](MainWindowStore& store) { store.showWindow(); });
    });
}

bool AppDelegate::applicationShouldHandleReopen(bool /*hasVisibleWindows*/) {
    withWindowStore([](MainWindowStore& store) { store.showWindow(); });
    return true;
}

void AppDelegate::applicationDidHide() {
    withWindowStore([](MainWindowStore& store) { store.syncDeviceUpdateVisibility(); });
}

void AppDelegate::applicationDidUnhide() {
    withWindowStore([](MainWindowStore& store) { store.syncDeviceUpdateVisibility(); });
}

void AppDelegate::applicationWillTerminate() {
    if (flushAnalytics_) flushAnalytics_();
}

}  // namespace clikora
