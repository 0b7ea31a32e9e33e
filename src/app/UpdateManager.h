#pragma once

#include <optional>
#include <string>

#include "platform/Updater.h"
#include "state/Observable.h"

namespace clikora::platform {
class UserDefaults;
}

namespace clikora {

// The update controller: starts the updater with itself as its delegate, makes one silent check,
// checks again when the user asks, publishes the version of an update found, and before the
// updater relaunches the program leaves a flag so that a visible window comes back afterwards.
// Main thread only.
class UpdateManager final : public ObservableStore, public platform::UpdaterDelegate {
public:
    UpdateManager(platform::Updater& updater, platform::UserDefaults& defaults);
    ~UpdateManager() override;
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    Property<std::optional<std::string>> availableVersion{*this, std::nullopt};

    void checkForUpdates();

    // UpdaterDelegate
    void didFindValidUpdate(const platform::UpdateItem& item) override;
    void updaterDidNotFindUpdate(const std::string& error) override;
    void updaterWillRelaunchApplication() override;

private:
    platform::Updater& updaterController();

    platform::Updater& updater_;
    platform::UserDefaults& defaults_;
    bool started_ = false;
};

}  // namespace clikora
