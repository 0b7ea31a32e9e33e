#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "drivers/ProbeLog.h"
#include "platform/Clock.h"
#include "platform/HidDevice.h"

namespace clikora {

// Output reports to a SteelSeries mouse and the input reports it answers with. Frames are
// paced before they leave; replies are queued as they arrive on the main run loop and a
// request takes the first one whose length fits. Replies are told apart by length alone.
//
// Requests block on the clock and belong on the device I/O queue: on the main thread a reply
// could never arrive. The caller serialises whole exchanges.
class SteelSeriesTransport {
public:
    static constexpr std::size_t kQueuedReportsKept = 32;
    static constexpr double kReplyTimeout = 0.6;

    // `inputBufferSize` bounds how much of one input report is kept, as the platform's buffer
    // would.
    SteelSeriesTransport(platform::HidDevice& device, ProbeLog& log, platform::Clock& clock,
                         std::size_t inputBufferSize);

    // Writes a frame (at least 2 bytes) after its pacing; true when the device took it.
    bool send(const platform::Bytes& frame);
    // Drops what is queued, sends a frame carrying only `command`, and waits for a fitting reply.
    std::optional<platform::Bytes> requestUnlocked(std::uint8_t command, std::size_t reportSize,
                                                   std::size_t minimumResponseSize,
                                                   std::optional<std::size_t> maximumResponseSize);
    // Takes the oldest queued report whose length fits, waiting up to `timeout` seconds.
    std::optional<platform::Bytes> awaitResponse(std::size_t minimumSize,
                                                 std::optional<std::size_t> maximumSize,
                                                 double timeout);
    // The input path, on the main thread.
    void receive(std::uint8_t reportID, const platform::Bytes& report);

    // A report as it is queued: a report id that the bytes do not already start with goes in
    // front.
    static platform::Bytes queuedForm(std::uint8_t reportID, const platform::Bytes& report);

private:
    platform::HidDevice& device_;
    ProbeLog& log_;
    platform::Clock& clock_;
    const std::size_t inputBufferSize_;
    std::mutex pendingMutex_;
    std::condition_variable pendingCondition_;
    std::deque<platform::Bytes> pendingReports_;
};

}  // namespace clikora
