// Headless start: reads the configuration and the stored settings and reports them.
#include <cstdio>
#include <string>

#include "platform/linux/FileUserDefaults.h"
#include "platform/linux/ProcessBundle.h"
#include "settings/Config.h"
#include "settings/MouseActivityStats.h"
#include "settings/MouseProfile.h"
#include "support/JsonCoding.h"

using namespace clikora;

namespace {

std::string_view asText(const platform::Bytes& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace

int main() {
    platform::linux::ProcessBundle bundle;
    platform::linux::FileUserDefaults defaults(
        platform::linux::FileUserDefaults::defaultPath(std::string(Config::bundleIdentifier)));

    std::string profiles = "no stored profiles";
    if (auto data = defaults.data(Config::mouseProfilesKey)) {
        if (auto list = json::decodeList<MouseProfile>(asText(*data))) {
            profiles = std::to_string(list->size()) + (list->size() == 1 ? " profile" : " profiles");
        } else {
            profiles = "stored profiles unreadable";
        }
    }
    MouseActivityStats stats;
    if (auto data = defaults.data("mouseActivityStats")) {
        stats = json::decode<MouseActivityStats>(asText(*data)).value_or(MouseActivityStats{});
    }
    std::printf("%s %s: %s, %lld protected clicks, %lld prevented repeats, settings in %s\n",
                std::string(Config::appName).c_str(), Config::appVersion(bundle).c_str(),
                profiles.c_str(), static_cast<long long>(stats.protectedClicks),
                static_cast<long long>(stats.preventedDoubleClicks), defaults.path().c_str());
    return 0;
}
