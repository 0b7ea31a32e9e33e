#include "app/ActivityPageContent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace clikora::activity {

namespace {
// Seconds from 1 January 1970 to 1 January 2001.
constexpr double kReferenceDateOffset = 978307200.0;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kMillisecondsPerDay = kSecondsPerDay * 1000;

// Stored statistics may carry any double; beyond some thirty thousand years, and for a value
// that is no number, the clock face shows midnight of 1970.
std::int64_t unixMilliseconds(Date date) {
    constexpr double kLimit = 1e15;
    const double ms =
        std::floor((date.timeIntervalSinceReferenceDate + kReferenceDateOffset) * 1000.0);
    return std::fabs(ms) < kLimit ? static_cast<std::int64_t>(ms) : 0;
}
}  // namespace

std::vector<MouseActivityButton> selectedButtons(const std::vector<TargetButton>& targetedButtons) {
    std::vector<MouseActivityButton> result;
    for (const auto& target : targetedButtons) {
        const auto button = resolveActivityButton(target);
        if (!button || std::find(result.begin(), result.end(), *button) != result.end()) continue;
        result.push_back(*button);
    }
    return result;
}

std::vector<const MouseActivityLogEntry*> selectedLogs(
    const MouseActivityStats& stats, const std::vector<MouseActivityButton>& buttons) {
    std::vector<const MouseActivityLogEntry*> result;
    for (const auto& entry : stats.logs) {
        if (result.size() == MouseActivityStats::maxLogEntries) break;
        if (std::find(buttons.begin(), buttons.end(), entry.button) != buttons.end()) {
            result.push_back(&entry);
        }
    }
    return result;
}

ButtonRow buttonRow(MouseActivityButton button, const MouseActivityStats& stats) {
    switch (button) {
        case MouseActivityButton::left:
            return {"Left button", stats.leftClicks, "l.circle.fill", PageTint::blue};
        case MouseActivityButton::right:
            return {"Right button", stats.rightClicks, "r.circle.fill", PageTint::red};
        case MouseActivityButton::middle:
            return {"Middle button", stats.middleClicks, "m.circle.fill", PageTint::green};
        case MouseActivityButton::side:
            return {"Side buttons", stats.sideClicks, "plus.circle", PageTint::orange};
    }
    return {};
}

std::string gapText(const std::optional<std::int64_t>& gapMs) {
    if (!gapMs) return "First click";
    return std::to_string(*gapMs) + " ms";
}

std::string debounceText(std::int64_t debounceTimeMs) {
    return "debounce " + std::to_string(debounceTimeMs) + " ms";
}

std::string logTimeText(Date date, std::int64_t utcOffsetSeconds) {
    std::int64_t ms = (unixMilliseconds(date) + utcOffsetSeconds * 1000) % kMillisecondsPerDay;
    if (ms < 0) ms += kMillisecondsPerDay;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000));
    return text;
}

std::string logTimeText(Date date) {
    const std::time_t seconds =
        static_cast<std::time_t>(std::floor(unixMilliseconds(date) / 1000.0));
    std::tm local{};
    const std::int64_t offset = ::localtime_r(&seconds, &local) ? local.tm_gmtoff : 0;
    return logTimeText(date, offset);
}

PageTint logTint(MouseActivityKind kind) {
    return kind == MouseActivityKind::preventedDoubleClick ? PageTint::orange : PageTint::accent;
}

}  // namespace clikora::activity
