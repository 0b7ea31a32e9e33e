#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Updater.h"

namespace clikora::platform {
class Bundle;
class HttpClient;
class RunLoop;
}  // namespace clikora::platform

namespace clikora::platform::linux {

// Updates on Linux: a check reads the release feed whose address the bundle's "UpdateFeedURL"
// names and reports a release newer than the bundle's "CFBundleVersion". It tells; it never
// downloads or runs anything, so it never relaunches the program. Without a feed address every
// check fails, as one whose feed cannot be reached does. Outcomes reach the delegate on the main
// loop.
class ReleaseFeedUpdater final : public Updater {
public:
    static constexpr const char* feedUrlKey = "UpdateFeedURL";
    static constexpr double timeout = 30.0;

    ReleaseFeedUpdater(HttpClient& http, RunLoop& mainLoop, const Bundle& bundle);
    ~ReleaseFeedUpdater() override;

    void start(UpdaterDelegate* delegate) override;
    void checkForUpdateInformation() override;
    void checkForUpdates() override;

private:
    void check();
    enum class Outcome { found, noneNewer, failed };
    void finish(Outcome outcome, const UpdateItem& found, const std::string& error);

    HttpClient& http_;
    RunLoop& mainLoop_;
    std::string feedUrl_;
    std::string currentVersion_;
    UpdaterDelegate* delegate_ = nullptr;
    // Answers that come after the updater is gone find nothing.
    std::shared_ptr<ReleaseFeedUpdater*> self_;
};

}  // namespace clikora::platform::linux
