#include "app/UpdateManager.h"

#include "app/MainWindowStore.h"
#include "platform/UserDefaults.h"
#include "settings/Config.h"
#include "support/DisplayText.h"

namespace clikora {

UpdateManager::UpdateManager(platform::Updater& updater, platform::UserDefaults& defaults)
    : updater_(updater), defaults_(defaults) {
    updaterController().checkForUpdateInformation();
}

UpdateManager::~UpdateManager() {
    if (started_) updater_.start(nullptr);
}

platform::Updater& UpdateManager::updaterController() {
    if (!started_) {
        started_ = true;
        updater_.start(this);
    }
    return updater_;
}

void UpdateManager::checkForUpdates() {
    updaterController().checkForUpdates();
}

void UpdateManager::didFindValidUpdate(const platform::UpdateItem& item) {
    // The version comes from the release feed, text of the network's choosing.
    availableVersion.set(displayText(item.displayVersionString));
}

void UpdateManager::updaterDidNotFindUpdate(const std::string& /*error*/) {
    availableVersion.set(std::nullopt);
}

void UpdateManager::updaterWillRelaunchApplication() {
    MainWindowStore* windowStore = MainWindowStore::shared();
    if (!windowStore || !windowStore->isWindowVisible()) return;
    defaults_.set(Config::restoreWindowAfterUpdateKey, true);
    defaults_.synchronize();
}

}  // namespace clikora
