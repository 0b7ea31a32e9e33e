#pragma once

#include <map>
#include <string>

namespace clikora::test {

using UdevProperties = std::map<std::string, std::string>;

// udev's own builtins run on a device of the test bed, as udev would run them from its rules:
// `udevadm test-builtin` in a child process, which sees the test bed's /sys as this process
// does. `builtin` is the builtin with its arguments ("input_id", "hwdb 'mouse:...'"); the answer
// is the properties it would set, empty when udevadm fails.
UdevProperties runUdevBuiltin(const std::string& builtin, const std::string& syspath);

// The argument of the first hwdb lookup on a line of `rulesFile` that contains `marker`, as it
// stands there ("mouse:$env{ID_BUS}:v$attr{id/vendor}..."); empty when there is none.
std::string hwdbLookupInRules(const std::string& rulesFile, const std::string& marker);

// `pattern` with $env{KEY} and $attr{KEY} replaced from the maps; unknown keys become empty.
std::string expandUdevPattern(const std::string& pattern, const UdevProperties& env,
                              const std::map<std::string, std::string>& attributes);

}  // namespace clikora::test
