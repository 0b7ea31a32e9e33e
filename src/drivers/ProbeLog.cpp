#include "drivers/ProbeLog.h"

#include <cmath>
#include <cstdio>

namespace clikora {

ProbeLog::ProbeLog(platform::Clock& clock, std::int64_t capacity)
    : clock_(clock), capacity_(capacity > 0 ? static_cast<std::size_t>(capacity) : 0) {}

void ProbeLog::append(Direction direction, std::string_view label, const platform::Bytes& bytes) {
    std::lock_guard lock(mutex_);
    // Stamped under the lock, so that the entries' times follow their order.
    buffer_.push_back(Entry{Date{clock_.absoluteSeconds()}, direction, std::string(label), bytes});
    while (buffer_.size() > capacity_) buffer_.pop_front();
}

std::vector<ProbeLog::Entry> ProbeLog::entries() const {
    std::lock_guard lock(mutex_);
    return {buffer_.begin(), buffer_.end()};
}

std::string ProbeLog::hex(const platform::Bytes& bytes) {
    std::size_t kept = bytes.size();
    while (kept > 0 && bytes[kept - 1] == 0) --kept;
    std::string body;
    body.reserve(kept * 3);
    char digits[4];
    for (std::size_t i = 0; i < kept; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        if (i > 0) body += ' ';
        body += digits;
    }
    if (kept == bytes.size()) return body;
    const std::size_t zeros = bytes.size() - kept;
    if (!body.empty()) return body + " (+" + std::to_string(zeros) + " zero bytes)";
    return "(" + std::to_string(zeros) + " zero bytes)";
}

namespace {

// "HH:MM:SS.mmm" in UTC, rounded to the millisecond.
std::string timeOfDay(Date date) {
    constexpr std::int64_t kDayMs = 86'400'000;
    const double unixSeconds =
        date.timeIntervalSinceReferenceDate + platform::kAbsoluteTimeOffsetFrom1970;
    std::int64_t ms = std::llround(unixSeconds * 1000.0) % kDayMs;
    if (ms < 0) ms += kDayMs;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", int(ms / 3'600'000),
                  int(ms / 60'000 % 60), int(ms / 1000 % 60), int(ms % 1000));
    return text;
}

}  // namespace

std::string ProbeLog::formatted() const {
    std::string text;
    for (const auto& entry : entries()) {
        if (!text.empty()) text += '\n';
        text += timeOfDay(entry.date);
        text += ' ';
        text += rawValue(entry.direction);
        text += ' ';
        text += entry.label;
        const auto bytes = hex(entry.bytes);
        if (!bytes.empty()) {
            text += ' ';
            text += bytes;
        }
    }
    return text;
}

}  // namespace clikora
