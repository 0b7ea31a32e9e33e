#include "app/UpdateManager.h"

#include <utility>

#include "app/MainWindowStore.h"
#include "platform/UserDefaults.h"
#include "settings/Config.h"
#include "support/DisplayText.h"

namespace clikora {

std::string UpdateCheckOutcome::title() const {
    switch (kind) {
        case Kind::found:
            return "Update Available";
        case Kind::upToDate:
            return "You\u2019re Up to Date";
        case Kind::failed:
            return "Couldn\u2019t Check for Updates";
    }
    return {};
}

std::string UpdateCheckOutcome::message() const {
    const std::string app(Config::appName);
    switch (kind) {
        case Kind::found:
            return app + " " + version + " is available.";
        case Kind::upToDate:
            return "No newer version of " + app + " is available.";
        case Kind::failed:
            return error.empty() ? "The update information could not be read." : error;
    }
    return {};
}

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
    userCheckPending_ = true;
    updaterController().checkForUpdates();
}

void UpdateManager::finishUserCheck(UpdateCheckOutcome outcome) {
    if (!std::exchange(userCheckPending_, false)) return;
    userCheckFinished.send(outcome);
}

void UpdateManager::didFindValidUpdate(const platform::UpdateItem& item) {
    // The version comes from the release feed, text of the network's choosing.
    const std::string version = displayText(item.displayVersionString);
    availableVersion.set(version);
    finishUserCheck({UpdateCheckOutcome::Kind::found, version, {}});
}

void UpdateManager::updaterDidNotFindUpdate(const std::string& /*error*/) {
    availableVersion.set(std::nullopt);
    finishUserCheck({UpdateCheckOutcome::Kind::upToDate, {}, {}});
}

void UpdateManager::updaterDidAbortCheck(const std::string& error) {
    availableVersion.set(std::nullopt);
    finishUserCheck({UpdateCheckOutcome::Kind::failed, {}, error});
}

void UpdateManager::updaterWillRelaunchApplication() {
    MainWindowStore* windowStore = MainWindowStore::shared();
    if (!windowStore || !windowStore->isWindowVisible()) return;
    defaults_.set(Config::restoreWindowAfterUpdateKey, true);
    defaults_.synchronize();
}

}  // namespace clikora
