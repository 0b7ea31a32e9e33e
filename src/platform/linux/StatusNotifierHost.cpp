#include "platform/linux/StatusNotifierHost.h"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <string>

namespace clikora::platform::linux {

bool sessionHasStatusNotifierHost() {
    try {
        auto connection = sdbus::createSessionBusConnection();
        auto bus = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        bool owned = false;
        bus->callMethod("NameHasOwner")
            .onInterface("org.freedesktop.DBus")
            .withTimeout(std::chrono::milliseconds(500))
            .withArguments(std::string("org.kde.StatusNotifierWatcher"))
            .storeResultsTo(owned);
        return owned;
    } catch (const sdbus::Error&) {
        return false;
    }
}

}  // namespace clikora::platform::linux
