#pragma once

#include <optional>
#include <string>

#include "drivers/MouseDeviceDriverFactory.h"
#include "support/Uuid.h"

namespace clikora {

// A Razer mouse on Bluetooth LE, spoken to through its vendor GATT service rather than HID.
class RazerBluetoothDriver final : public MouseDeviceDriver {
public:
    static constexpr std::string_view kDriverID = "razer-bluetooth";

    // None without a location, a product name, or a Bluetooth transport.
    static std::shared_ptr<RazerBluetoothDriver> make(const platform::HidDeviceRef& device,
                                                      const MouseDriverEnvironment& environment);

    RazerBluetoothDriver(std::int64_t locationID, std::string productName,
                         std::optional<Uuid> peripheralIdentifier);

    std::string driverID() const override { return std::string(kDriverID); }
    std::int64_t locationID() const override { return locationID_; }
    MouseDriverWritePolicy writePolicy() const override {
        return MouseDriverWritePolicy::runtimeCapabilities;
    }
    bool represents(const platform::HidDevice& device) const override;
    MouseDriverMetrics readMetrics() override { return readMetrics(MouseDriverMetricFields::all); }
    MouseDriverMetrics readMetrics(MouseDriverMetricFields fields) override;

    const std::string& productName() const { return productName_; }
    const std::optional<Uuid>& peripheralIdentifier() const { return peripheralIdentifier_; }

private:
    std::int64_t locationID_;
    std::string productName_;
    std::optional<Uuid> peripheralIdentifier_;
};

}  // namespace clikora
