#include "drivers/steelseries/SteelSeriesTransport.h"

#include <cstdio>
#include <string>

namespace clikora {

namespace {

constexpr double kFramePacing = 0.01;
constexpr double kSaveFramePacing = 0.02;
constexpr double kRequestPacing = 0.01;

bool isSaveCommand(std::uint8_t command) {
    return command == 0x09 || command == 0x59;
}

bool fits(const platform::Bytes& report, std::size_t minimumSize,
          std::optional<std::size_t> maximumSize) {
    return report.size() >= minimumSize && (!maximumSize || report.size() <= *maximumSize);
}

}  // namespace

SteelSeriesTransport::SteelSeriesTransport(platform::HidDevice& device, ProbeLog& log,
                                           platform::Clock& clock, std::size_t inputBufferSize)
    : device_(device), log_(log), clock_(clock), inputBufferSize_(inputBufferSize) {}

bool SteelSeriesTransport::send(const platform::Bytes& frame) {
    const std::uint8_t command = frame.size() > 1 ? frame[1] : 0;
    // The mouse needs a moment between frames, and longer before it commits to memory.
    clock_.sleepFor(isSaveCommand(command) ? kSaveFramePacing : kFramePacing);
    char label[64];
    std::snprintf(label, sizeof label, "output %zu bytes command 0x%02X", frame.size(), command);
    log_.append(ProbeLog::Direction::sent, label, frame);
    const auto status = device_.setReport(platform::HidReportType::output, 0, frame);
    if (status != platform::HidStatus::success) {
        char note[96];
        std::snprintf(note, sizeof note, "%s failed 0x%08X", label, platform::returnCode(status));
        log_.append(ProbeLog::Direction::note, note);
        return false;
    }
    return true;
}

std::optional<platform::Bytes> SteelSeriesTransport::requestUnlocked(
    std::uint8_t command, std::size_t reportSize, std::size_t minimumResponseSize,
    std::optional<std::size_t> maximumResponseSize) {
    {
        // A reply is only ever to the request just sent.
        std::lock_guard lock(pendingMutex_);
        pendingReports_.clear();
    }
    platform::Bytes frame(std::max<std::size_t>(reportSize, 2), 0);
    frame[1] = command;
    clock_.sleepFor(kRequestPacing);
    if (!send(frame)) return std::nullopt;
    return awaitResponse(minimumResponseSize, maximumResponseSize, kReplyTimeout);
}

std::optional<platform::Bytes> SteelSeriesTransport::awaitResponse(
    std::size_t minimumSize, std::optional<std::size_t> maximumSize, double timeout) {
    std::unique_lock lock(pendingMutex_);
    auto firstFitting = [&] {
        for (auto it = pendingReports_.begin(); it != pendingReports_.end(); ++it) {
            if (fits(*it, minimumSize, maximumSize)) return it;
        }
        return pendingReports_.end();
    };
    clock_.waitFor(lock, pendingCondition_, timeout,
                   [&] { return firstFitting() != pendingReports_.end(); });
    const auto found = firstFitting();
    if (found == pendingReports_.end()) return std::nullopt;
    auto report = std::move(*found);
    pendingReports_.erase(found);
    return report;
}

platform::Bytes SteelSeriesTransport::queuedForm(std::uint8_t reportID,
                                                 const platform::Bytes& report) {
    platform::Bytes queued = report;
    if (reportID != 0 && (queued.empty() || queued.front() != reportID)) {
        queued.insert(queued.begin(), reportID);
    }
    return queued;
}

void SteelSeriesTransport::receive(std::uint8_t reportID, const platform::Bytes& report) {
    // The platform's buffer holds no more than its size of one report.
    auto queued =
        report.size() > inputBufferSize_
            ? queuedForm(
                  reportID,
                  platform::Bytes(report.begin(),
                                  report.begin() + static_cast<std::ptrdiff_t>(inputBufferSize_)))
            : queuedForm(reportID, report);
    log_.append(ProbeLog::Direction::received, "input " + std::to_string(queued.size()) + " bytes",
                queued);
    {
        std::lock_guard lock(pendingMutex_);
        pendingReports_.push_back(std::move(queued));
        while (pendingReports_.size() > kQueuedReportsKept) pendingReports_.pop_front();
    }
    pendingCondition_.notify_all();
}

}  // namespace clikora
