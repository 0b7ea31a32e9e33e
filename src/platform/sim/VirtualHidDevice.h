#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Clock.h"
#include "platform/HidDevice.h"
#include "platform/HidInputGate.h"
#include "platform/RunLoop.h"
#include "platform/sim/HidProtocolModel.h"

namespace clikora::platform::sim {

struct SimHidElement {
    HidElement element;
    std::int64_t value = 0;
    HidStatus status = HidStatus::success;  // what reading its value answers
};

// Everything a simulated device shows the host before any report is exchanged.
struct VirtualHidDeviceDescription {
    PropertyValue::Dictionary properties;
    std::vector<SimHidElement> elements;
    // The device's own registry entry, its ancestors (nearest first) and its descendants.
    PropertyValue::Dictionary registry;
    std::vector<PropertyValue::Dictionary> registryParents;
    std::vector<PropertyValue::Dictionary> registryChildren;
    bool registryReadable = true;
};

// A report the host wrote, as the device received it.
struct SimReceivedReport {
    HidReportType type = HidReportType::output;
    std::uint32_t reportID = 0;
    Bytes bytes;
    double time = 0;  // the clock's now()
};

// A device on the simulated HID bus. Its protocol model answers the host's reports; switches
// make it refuse to open, fail reports, stay silent or answer late, all on the bus's clock.
// Reads that answer late block the calling thread on the clock, so they belong on a queue that
// the test's clock drives, as real report calls do.
class VirtualHidDevice final : public HidDevice,
                               public std::enable_shared_from_this<VirtualHidDevice> {
public:
    VirtualHidDevice(VirtualHidDeviceDescription description, RunLoop& mainLoop, Clock& clock);
    ~VirtualHidDevice() override;

    // HidDevice
    std::optional<PropertyValue> property(std::string_view key) const override;
    std::vector<HidElement> elements() const override;
    HidElementValue elementValue(const HidElement& element) override;
    std::optional<PropertyValue> registryProperty(std::string_view key,
                                                  RegistrySearch search) const override;
    std::optional<PropertyValue::Dictionary> registryProperties() const override;
    HidStatus open() override;
    void close() override;
    void scheduleWithMainRunLoop() override;
    void unscheduleFromMainRunLoop() override;
    void setInputReportCallback(InputReportCallback callback) override;
    HidStatus setReport(HidReportType type, std::uint32_t reportID, const Bytes& report) override;
    HidStatus getReport(HidReportType type, std::uint32_t reportID, Bytes& report) override;

    // The test's side.
    void setModel(std::shared_ptr<HidProtocolModel> model);
    // Opening answers `status` instead of succeeding; none lets it open again.
    void refuseOpen(std::optional<HidStatus> status);
    // Every report call answers `status`; none ends the failure.
    void failReports(std::optional<HidStatus> status);
    // A silent device takes writes without answering and answers reads with a timeout.
    void setSilent(bool silent);
    // Replies reach the host this many seconds late; reads (of reports and of element values)
    // take this long.
    void setReplyDelay(double seconds);
    void setProperty(std::string key, PropertyValue value);
    void removeProperty(std::string_view key);
    void setElementValue(std::uint32_t cookie, std::int64_t value,
                         HidStatus status = HidStatus::success);
    // An unsolicited input report, delivered like a reply.
    void sendInputReport(std::uint32_t reportID, Bytes bytes);

    std::vector<SimReceivedReport> receivedReports() const;
    int openCount() const;
    // How often the host read an element's value (on Linux each is a feature-report request).
    int elementValueReads() const;
    bool isScheduled() const;
    bool hasInputReportCallback() const;
    bool isAttached() const;

    // The bus detaches an unplugged device: from then on every call answers noDevice.
    void detach();

private:
    void deliver(std::vector<SimInputReport> replies, double delay);
    void post(SimInputReport report);

    Clock& clock_;
    mutable std::mutex mutex_;
    VirtualHidDeviceDescription description_;
    std::shared_ptr<HidProtocolModel> model_;
    std::optional<HidStatus> refuseOpen_;
    std::optional<HidStatus> failReports_;
    bool silent_ = false;
    double replyDelay_ = 0;
    HidInputGate input_;
    int elementValueReads_ = 0;
    std::vector<SimReceivedReport> received_;
    // Serialises the model, which sees one report at a time.
    std::mutex modelMutex_;
};

}  // namespace clikora::platform::sim
