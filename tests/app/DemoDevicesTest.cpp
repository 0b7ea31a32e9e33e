// The demo's mice show the host what real ones show: a report descriptor and the properties
// that follow from it, derived as the hidraw backend derives them.
#include "app/DemoDevices.h"

#include <gtest/gtest.h>

#include "fakes/SimHidWorld.h"
#include "platform/HidDescriptorProperties.h"
#include "platform/sim/SimBluetoothWorld.h"

namespace clikora {
namespace {

TEST(DemoDevices, EveryDemoInterfaceAgreesWithItsReportDescriptor) {
    testing::SimHidWorld world;
    platform::sim::SimBluetoothWorld bluetooth{world.clock};
    plugDemoMice(world.bus, bluetooth);
    const auto devices = world.bus.devices();
    ASSERT_GE(devices.size(), 8u);
    int mice = 0;
    for (const auto& device : devices) {
        const auto name = device->textProperty("Product").value_or("?");
        const auto raw = device->property("ReportDescriptor");
        ASSERT_TRUE(raw && raw->asData()) << name;
        const auto facts = platform::describeHidReportDescriptor(*raw->asData());
        ASSERT_TRUE(facts) << name;
        for (const auto& [key, value] : facts->properties) {
            EXPECT_EQ(device->property(key), value) << name << " " << key;
        }
        EXPECT_EQ(device->elements().size(), facts->descriptor.elements.size()) << name;
        if (platform::hidDeviceMatches(*device, {{"DeviceUsagePage", 1}, {"DeviceUsage", 2}})) {
            ++mice;
        }
    }
    // The generic mouse, two Logitech pointers, the Razer, the SteelSeries pointer and the two
    // Bluetooth mice; the vendor interfaces are no mice.
    EXPECT_EQ(mice, 7);
}

}  // namespace
}  // namespace clikora
