#include "drivers/bluetooth/RazerBluetoothDriver.h"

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
                                           std::optional<Uuid> peripheralIdentifier)
    : locationID_(locationID),
      productName_(std::move(productName)),
      peripheralIdentifier_(peripheralIdentifier) {}

bool RazerBluetoothDriver::represents(const platform::HidDevice& device) const {
    return device.integerProperty("LocationID") == locationID_;
}

// The vendor GATT service is reached through the Bluetooth LE transport, which comes with the
// Bluetooth driver; until then nothing is read.
MouseDriverMetrics RazerBluetoothDriver::readMetrics(MouseDriverMetricFields) {
    return {};
}

}  // namespace clikora
