#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Updater.h"

namespace clikora::testing {

// An updater that records the calls and lets the test play its callbacks.
class RecordingUpdater final : public platform::Updater {
public:
    void start(platform::UpdaterDelegate* delegate) override {
        delegate_ = delegate;
        record(delegate ? "start" : "stop");
    }
    void checkForUpdateInformation() override { record("silent check"); }
    void checkForUpdates() override { record("user check"); }

    platform::UpdaterDelegate* delegate() const { return delegate_; }

    std::vector<std::string> calls;
    std::function<void(const std::string&)> onCall;

private:
    void record(std::string call) {
        if (onCall) onCall(call);
        calls.push_back(std::move(call));
    }

    platform::UpdaterDelegate* delegate_ = nullptr;
};

}  // namespace clikora::testing
