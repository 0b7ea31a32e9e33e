#pragma once

#include <optional>
#include <string>

#include "platform/Updater.h"
#include "state/Observable.h"

namespace clikora::platform {
class UserDefaults;
}

namespace clikora {

// What a check the user asked for came to, in the words the window shows.
struct UpdateCheckOutcome {
    enum class Kind { found, upToDate, failed };
    Kind kind = Kind::upToDate;
    std::string version;  // of the update found
    std::string error;    // why the check failed, readable

    std::string title() const;
    std::string message() const;
    bool operator==(const UpdateCheckOutcome&) const = default;
};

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
    // The outcome of a check the user asked for, once it is known; the updater has no window
    // of its own to tell it. Silent checks send nothing.
    Signal<UpdateCheckOutcome> userCheckFinished;

    // UpdaterDelegate
    void didFindValidUpdate(const platform::UpdateItem& item) override;
    void updaterDidNotFindUpdate(const std::string& error) override;
    // A failed check counts as one that found nothing; the user who asked is told why.
    void updaterDidAbortCheck(const std::string& error) override;
    void updaterWillRelaunchApplication() override;

private:
    platform::Updater& updaterController();
    void finishUserCheck(UpdateCheckOutcome outcome);

    platform::Updater& updater_;
    platform::UserDefaults& defaults_;
    bool started_ = false;
    bool userCheckPending_ = false;
};

}  // namespace clikora
