#include "drivers/MouseDeviceDriverFactory.h"

#include <array>
#include <functional>

#include "drivers/bluetooth/RazerBluetoothDriver.h"
#include "drivers/logitech/LogitechHIDPPInterface.h"
#include "drivers/razer/RazerMouseDriver.h"
#include "drivers/steelseries/SteelSeriesMouseDriver.h"

namespace clikora {

namespace {

struct Registration {
    std::string_view id;
    MouseDriverAttachment attachment;
    std::shared_ptr<MouseDeviceDriver> (*make)(const platform::HidDeviceRef&,
                                               const MouseDriverEnvironment&,
                                               const MouseDriverConfiguration&);
};

// Each registration hands its constructor only the part of the configuration it takes.
constexpr std::array<Registration, 4> kRegistrations{{
    {"logitech-hidpp", MouseDriverAttachment::protocolInterface,
     [](const platform::HidDeviceRef& device, const MouseDriverEnvironment& environment,
        const MouseDriverConfiguration& configuration) -> std::shared_ptr<MouseDeviceDriver> {
         return LogitechHIDPPInterface::make(device, configuration.featureBlacklist, environment);
     }},
    {"razer-vendor-90", MouseDriverAttachment::protocolInterface,
     [](const platform::HidDeviceRef& device, const MouseDriverEnvironment& environment,
        const MouseDriverConfiguration& configuration) -> std::shared_ptr<MouseDeviceDriver> {
         return RazerMouseDriver::make(device, configuration.pollingRateOptions,
                                       configuration.transactionID, environment);
     }},
    {"razer-bluetooth", MouseDriverAttachment::logicalDevice,
     [](const platform::HidDeviceRef& device, const MouseDriverEnvironment& environment,
        const MouseDriverConfiguration&) -> std::shared_ptr<MouseDeviceDriver> {
         return RazerBluetoothDriver::make(device, environment);
     }},
    {"steelseries", MouseDriverAttachment::protocolInterface,
     [](const platform::HidDeviceRef& device, const MouseDriverEnvironment& environment,
        const MouseDriverConfiguration& configuration) -> std::shared_ptr<MouseDeviceDriver> {
         return SteelSeriesMouseDriver::make(device, configuration, environment);
     }},
}};

const Registration* registration(std::string_view driverID) {
    for (const auto& entry : kRegistrations) {
        if (entry.id == driverID) return &entry;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<MouseDeviceDriver> MouseDeviceDriverFactory::make(
    std::string_view driverID, const platform::HidDeviceRef& device,
    const MouseDriverEnvironment& environment, const MouseDriverConfiguration& configuration) {
    const auto* entry = registration(driverID);
    if (!entry || !device) return nullptr;
    return entry->make(device, environment, configuration);
}

std::optional<MouseDriverAttachment> MouseDeviceDriverFactory::attachment(
    std::string_view driverID) {
    const auto* entry = registration(driverID);
    if (!entry) return std::nullopt;
    return entry->attachment;
}

}  // namespace clikora
