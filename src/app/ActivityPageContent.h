#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/MouseActivityButton.h"
#include "settings/MouseActivityStats.h"
#include "settings/TargetButton.h"

namespace clikora {

// The named colours the window's pages tint their symbols with.
enum class PageTint { accent, orange, blue, red, green };

// What the Activity page shows, derived from the statistics and the debounced buttons; the
// widgets only lay it out.
namespace activity {

// One row per button class of the debounced buttons, each class once, in the order of its first
// button. The debounce switch is not consulted: recorded buttons count whether it is on or off.
std::vector<MouseActivityButton> selectedButtons(const std::vector<TargetButton>& targetedButtons);

// The log entries of those classes, newest first as stored, at most as many as the log keeps
// (a stored log may hold more); they point into `stats`.
std::vector<const MouseActivityLogEntry*> selectedLogs(
    const MouseActivityStats& stats, const std::vector<MouseActivityButton>& buttons);

struct ButtonRow {
    std::string_view title;
    std::int64_t count = 0;
    std::string_view icon;
    PageTint tint = PageTint::accent;
    bool operator==(const ButtonRow&) const = default;
};
ButtonRow buttonRow(MouseActivityButton button, const MouseActivityStats& stats);

// "First click" without a gap, else the plain number and " ms" (never grouped).
std::string gapText(const std::optional<std::int64_t>& gapMs);
// "debounce 200 ms".
std::string debounceText(std::int64_t debounceTimeMs);
// The time of day "HH:mm:ss.SSS" of `date` at `utcOffsetSeconds` east of UTC.
std::string logTimeText(Date date, std::int64_t utcOffsetSeconds);
// The same in the system's current time zone.
std::string logTimeText(Date date);

PageTint logTint(MouseActivityKind kind);

}  // namespace activity
}  // namespace clikora
