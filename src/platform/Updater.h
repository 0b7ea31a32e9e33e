#pragma once

#include <string>

namespace clikora::platform {

// An update that a check found.
struct UpdateItem {
    std::string displayVersionString;
};

// What an updater tells the application, always on the main thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual void didFindValidUpdate(const UpdateItem& item) = 0;
    // `error` says why, readable; the application does not use it.
    virtual void updaterDidNotFindUpdate(const std::string& error) = 0;
    virtual void updaterWillRelaunchApplication() = 0;
};

// The software-update service: started once with its delegate, then checks on request. Checks
// return at once; the outcome arrives through the delegate.
class Updater {
public:
    virtual ~Updater() = default;
    // Starts the updater; `delegate` outlives it or calls start(nullptr) first.
    virtual void start(UpdaterDelegate* delegate) = 0;
    // A check without any user interface.
    virtual void checkForUpdateInformation() = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;
};

}  // namespace clikora::platform
