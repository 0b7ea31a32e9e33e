#pragma once

namespace clikora::platform::linux {

// Whether the session's desktop hosts tray items over D-Bus (a StatusNotifierWatcher owns its
// name). Such a desktop draws the tray menu itself, from plain entries only. Bounded to half a
// second; no session bus answers false.
bool sessionHasStatusNotifierHost();

}  // namespace clikora::platform::linux
