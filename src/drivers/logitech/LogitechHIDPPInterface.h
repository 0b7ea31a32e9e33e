#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "drivers/MouseDeviceDriverFactory.h"
#include "drivers/OpenedHidDevice.h"

namespace clikora {

class LogitechHIDPPSession;

// The HID++ vendor interface of a Logitech receiver or mouse. It serves each mouse at its
// location through a session of its own.
class LogitechHIDPPInterface final : public MouseDeviceDriver {
public:
    static constexpr std::string_view kDriverID = "logitech-hidpp";

    // None when the device has no location, cannot take long reports, or does not open.
    static std::shared_ptr<LogitechHIDPPInterface> make(const platform::HidDeviceRef& device,
                                                        std::set<std::uint16_t> featureBlacklist,
                                                        const MouseDriverEnvironment& environment);
    ~LogitechHIDPPInterface() override;

    std::string driverID() const override { return std::string(kDriverID); }
    std::int64_t locationID() const override { return locationID_; }
    bool reportsConnectionState() const override { return true; }
    std::shared_ptr<ProbeLog> probeLog() const override { return log_; }
    bool represents(const platform::HidDevice& device) const override;
    std::int64_t bindingScore(const MouseDeviceTarget& target) const override;
    std::shared_ptr<MouseDeviceDriver> makeSession(const MouseDeviceTarget& target) override;
    MouseDriverMetrics readMetrics() override { return readMetrics(MouseDriverMetricFields::all); }
    MouseDriverMetrics readMetrics(MouseDriverMetricFields fields) override;

    const std::set<std::uint16_t>& featureBlacklist() const { return featureBlacklist_; }

private:
    struct Token {};

public:
    LogitechHIDPPInterface(Token, platform::HidDeviceRef device, std::int64_t locationID,
                           std::set<std::uint16_t> featureBlacklist, platform::Clock& clock);

private:
    void inputReport(platform::HidStatus status, std::uint32_t reportID,
                     const platform::Bytes& report);

    platform::HidDeviceRef device_;
    std::int64_t locationID_;
    std::set<std::uint16_t> featureBlacklist_;
    std::shared_ptr<ProbeLog> log_;
    std::unique_ptr<OpenedHidDevice> opened_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<LogitechHIDPPSession>> sessions_;
};

// One mouse served through a HID++ interface, with a session key of its own.
class LogitechHIDPPSession final : public MouseDeviceDriver {
public:
    LogitechHIDPPSession(std::weak_ptr<LogitechHIDPPInterface> interface, MouseDeviceTarget target);

    std::string driverID() const override { return std::string(LogitechHIDPPInterface::kDriverID); }
    std::int64_t locationID() const override;
    bool reportsConnectionState() const override { return true; }
    std::string sessionKey() const override;
    std::shared_ptr<ProbeLog> probeLog() const override;
    bool represents(const platform::HidDevice& device) const override;
    MouseDriverMetrics readMetrics() override { return readMetrics(MouseDriverMetricFields::all); }
    MouseDriverMetrics readMetrics(MouseDriverMetricFields fields) override;

    const MouseDeviceTarget& target() const { return target_; }

private:
    std::weak_ptr<LogitechHIDPPInterface> interface_;
    MouseDeviceTarget target_;
};

}  // namespace clikora
