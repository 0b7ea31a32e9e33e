#pragma once

#include <functional>
#include <memory>

#include "platform/BluetoothCentral.h"

namespace clikora::platform::linux {

class BluezBus;

// Bluetooth LE centrals over BlueZ's D-Bus objects: its first adapter, the devices it knows,
// a discovery session for scans, and the GATT services and characteristics it resolved. Each
// central opens a bus of its own and mirrors BlueZ's objects on its queue, from which it answers
// every question; bus answers and signals reach the delegate through that queue. Without a bus,
// or without BlueZ or an adapter on it, the radio is reported as unsupported.
class BluezBluetoothStack final : public BluetoothStack {
public:
    // Opens the bus for a new central; none when there is no bus.
    using BusOpener = std::function<std::unique_ptr<BluezBus>()>;

    explicit BluezBluetoothStack(BusOpener openBus);

    std::unique_ptr<BluetoothCentralManager> makeCentralManager(
        BluetoothCentralManagerDelegate& delegate, SerialQueue& queue) override;

private:
    BusOpener openBus_;
};

}  // namespace clikora::platform::linux
