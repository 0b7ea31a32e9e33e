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
    // The check worked and found nothing newer; `error` says so, readable.
    virtual void updaterDidNotFindUpdate(const std::string& error) = 0;
    // The check itself failed (no feed to ask, no answer, an answer that cannot be read);
    // `error` says why, readable.
    virtual void updaterDidAbortCheck(const std::string& error) = 0;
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
