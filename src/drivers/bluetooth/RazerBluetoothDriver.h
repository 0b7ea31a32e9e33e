#pragma once

#include <optional>
#include <string>

#include "drivers/MouseDeviceDriverFactory.h"
#include "support/Uuid.h"

namespace clikora {

class BluetoothBatteryTransport;

// A Razer mouse on Bluetooth LE, spoken to through its vendor GATT service rather than HID. The
// driver holds no state of its own beyond who the mouse is: reads and DPI changes go to the
// Bluetooth transport, which keeps one cache per mouse for every driver of it.
class RazerBluetoothDriver final : public MouseDeviceDriver {
public:
    static constexpr std::string_view kDriverID = "razer-bluetooth";

    // None without a location, a product name, or a Bluetooth transport.
    static std::shared_ptr<RazerBluetoothDriver> make(const platform::HidDeviceRef& device,
                                                      const MouseDriverEnvironment& environment);

    // Without a transport of its own the driver uses the process's installed one, and answers
    // nothing while none is installed.
    RazerBluetoothDriver(std::int64_t locationID, std::string productName,
                         std::optional<Uuid> peripheralIdentifier,
                         BluetoothBatteryTransport* transport = nullptr);

    std::string driverID() const override { return std::string(kDriverID); }
    std::int64_t locationID() const override { return locationID_; }
    bool canChangeDPI() const override;
    MouseDriverWritePolicy writePolicy() const override {
        return MouseDriverWritePolicy::runtimeCapabilities;
    }
    std::shared_ptr<ProbeLog> probeLog() const override;
    bool represents(const platform::HidDevice& device) const override;
    MouseDriverMetrics readMetrics() override { return readMetrics(MouseDriverMetricFields::all); }
    MouseDriverMetrics readMetrics(MouseDriverMetricFields fields) override;
    bool setDPI(std::int64_t dpi, const std::vector<std::int64_t>& options) override;

    const std::string& productName() const { return productName_; }
    const std::optional<Uuid>& peripheralIdentifier() const { return peripheralIdentifier_; }

private:
    BluetoothBatteryTransport* transport() const;

    std::int64_t locationID_;
    std::string productName_;
    std::optional<Uuid> peripheralIdentifier_;
    BluetoothBatteryTransport* transport_;
};

}  // namespace clikora
