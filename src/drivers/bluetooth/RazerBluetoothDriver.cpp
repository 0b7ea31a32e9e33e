#include "drivers/bluetooth/RazerBluetoothDriver.h"

#include "drivers/bluetooth/BluetoothBatteryTransport.h"

namespace clikora {

std::shared_ptr<RazerBluetoothDriver> RazerBluetoothDriver::make(
    const platform::HidDeviceRef& device, const MouseDriverEnvironment&) {
    if (!device) return nullptr;
    const auto location = device->integerProperty("LocationID");
    const auto product = device->textProperty("Product");
    const auto transport = device->textProperty("Transport");
    if (!location || !product || !transport || !platform::isBluetoothTransport(*transport)) {
        return nullptr;
    }
    std::optional<Uuid> peripheral;
    if (auto text = device->textProperty("PhysicalDeviceUniqueID")) peripheral = Uuid::parse(*text);
    return std::make_shared<RazerBluetoothDriver>(*location, *product, peripheral);
}

RazerBluetoothDriver::RazerBluetoothDriver(std::int64_t locationID, std::string productName,
                                           std::optional<Uuid> peripheralIdentifier,
                                           BluetoothBatteryTransport* transport)
    : locationID_(locationID),
      productName_(std::move(productName)),
      peripheralIdentifier_(peripheralIdentifier),
      transport_(transport) {}

BluetoothBatteryTransport* RazerBluetoothDriver::transport() const {
    return transport_ ? transport_ : BluetoothBatteryTransport::installed();
}

bool RazerBluetoothDriver::represents(const platform::HidDevice& device) const {
    return device.integerProperty("LocationID") == locationID_;
}

bool RazerBluetoothDriver::canChangeDPI() const {
    auto* bluetooth = transport();
    return bluetooth && bluetooth->hasValidatedDPI(peripheralIdentifier_, productName_);
}

std::shared_ptr<ProbeLog> RazerBluetoothDriver::probeLog() const {
    auto* bluetooth = transport();
    return bluetooth ? bluetooth->probeLog() : nullptr;
}

MouseDriverMetrics RazerBluetoothDriver::readMetrics(MouseDriverMetricFields fields) {
    auto* bluetooth = transport();
    if (!bluetooth) return {};
    const auto result = bluetooth->readMetrics(peripheralIdentifier_, productName_, fields, true);
    MouseDriverMetrics metrics;
    if (!result) return metrics;
    if (fields.contains(MouseDriverMetricFields::battery))
        metrics.batteryPercent = result->batteryPercent;
    if (fields.contains(MouseDriverMetricFields::dpi)) metrics.dpi = result->dpi;
    if (fields.contains(MouseDriverMetricFields::capabilities) && !result->dpiOptions.empty()) {
        metrics.dpiOptions = result->dpiOptions;
    }
    return metrics;
}

bool RazerBluetoothDriver::setDPI(std::int64_t dpi, const std::vector<std::int64_t>& options) {
    auto* bluetooth = transport();
    return bluetooth && bluetooth->setDPI(dpi, options, peripheralIdentifier_, productName_);
}

}  // namespace clikora
