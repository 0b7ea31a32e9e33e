#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "platform/linux/BluezBus.h"

namespace clikora::platform::linux {

// What the BlueZ module exports: the system bus, or none when there is none to connect to.
using OpenSystemBluezBus = BluezBus* (*)();

// Loads the module at `module` (never unloaded: buses it made may outlive any caller); its entry,
// or why it could not be loaded.
std::variant<OpenSystemBluezBus, std::string> loadBluezModule(const std::filesystem::path& module);

// The system bus through the module that goes with the program (ProgramFiles), loaded on the
// first call; none when there is no system bus, or when the module cannot be loaded (said once
// on stderr).
std::unique_ptr<BluezBus> loadSystemBluezBus();

}  // namespace clikora::platform::linux
