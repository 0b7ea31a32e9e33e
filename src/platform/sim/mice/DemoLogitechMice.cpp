#include "platform/sim/mice/DemoLogitechMice.h"

#include "platform/sim/SimReportDescriptors.h"
#include "platform/sim/mice/SimHidppReceiver.h"

namespace clikora {

using platform::sim::SimHidppMouseSpec;
using platform::sim::VirtualHidDeviceDescription;

VirtualHidDeviceDescription logitechInterface(std::int64_t productID, const char* product,
                                              std::int64_t location, bool vendor) {
    // The Unifying receiver's HID++ interface is recorded; a mouse's own is not, and the
    // receiver that shows only the HID++ short and long collections stands in for it.
    const auto descriptor =
        !vendor ? platform::sim::gamingPointerReportDescriptor()
        : productID == 0xC52B
            ? platform::sim::recordedReportDescriptor("logitech-unifying-receiver-if2-hidpp-dj")
            : platform::sim::recordedReportDescriptor(
                  "logitech-c547-lightspeed-receiver-if2-hidpp");
    return platform::sim::describedSimDevice(descriptor, {
                                                             {"VendorID", 0x046D},
                                                             {"ProductID", productID},
                                                             {"Product", product},
                                                             {"Transport", "USB"},
                                                             {"LocationID", location},
                                                         });
}

SimHidppMouseSpec demoCordedLogitechMouse() {
    SimHidppMouseSpec corded;
    corded.name = "G502 HERO Gaming Mouse";
    corded.transports = 0x08;
    corded.modelIDs = {0xC08B};
    corded.features = {0x0003, 0x0005, 0x2201, 0x8060, 0x8070};
    corded.dpiRanges = {{400, 0, 0}, {800, 0, 0}, {1600, 0, 0}, {3200, 0, 0}, {6400, 0, 0}};
    corded.dpi = 1600;
    corded.defaultDpi = 1600;
    corded.rateIntervals = 0x8B;
    corded.rateIntervalMs = 1;
    // The DPI window in solid cyan and the logo breathing blue every four seconds.
    corded.ledZones = {
        platform::sim::SimLedZone{
            1, {0x0000, 0x0001, 0x0003, 0x000A}, {0x01, 0x00, 0xB4, 0xFF, 0, 0, 0, 0, 0, 0, 0}},
        platform::sim::SimLedZone{
            2, {0x0000, 0x0001, 0x000A}, {0x0A, 0x00, 0x6E, 0xFF, 0x0F, 0xA0, 0, 0, 0, 0, 0}},
    };
    return corded;
}

SimHidppMouseSpec demoWirelessLogitechMouse() {
    SimHidppMouseSpec wireless;
    wireless.name = "MX Master 3";
    wireless.transports = 0x05;
    wireless.modelIDs = {0xB023, 0x4082};
    wireless.features = {0x0003, 0x0005, 0x1004, 0x2202, 0x8061};
    wireless.dpiRanges = {{200, 50, 4000}};
    wireless.dpi = 1000;
    wireless.defaultDpi = 1000;
    wireless.batteryPercent = 75;
    wireless.rateIndexes = 0x000F;
    wireless.rateIndex = 3;
    return wireless;
}

void plugDemoLogitechMice(platform::sim::SimHidBus& bus) {
    const std::int64_t cordedLocation = 0x14600000;
    bus.plug(logitechInterface(0xC08B, "G502 HERO Gaming Mouse", cordedLocation, false));
    auto cordedInterface =
        bus.plug(logitechInterface(0xC08B, "G502 HERO Gaming Mouse", cordedLocation, true));
    cordedInterface->setModel(std::make_shared<platform::sim::SimHidppDirectModel>(
        std::make_shared<platform::sim::SimHidppMouse>(demoCordedLogitechMouse())));

    auto receiver = std::make_shared<platform::sim::SimHidppReceiver>();
    receiver->pair(1, std::make_shared<platform::sim::SimHidppMouse>(demoWirelessLogitechMouse()));
    const std::int64_t receiverLocation = 0x14700000;
    bus.plug(logitechInterface(0xC52B, "USB Receiver", receiverLocation, false));
    auto receiverInterface =
        bus.plug(logitechInterface(0xC52B, "USB Receiver", receiverLocation, true));
    receiverInterface->setModel(receiver);
}

}  // namespace clikora
