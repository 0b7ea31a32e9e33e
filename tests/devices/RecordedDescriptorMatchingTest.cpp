// Real report descriptors, described as the hidraw backend describes them, against the shipped
// catalog: the HID++ interfaces and nothing else reach the HID++ driver.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "devices/DeviceCatalog.h"
#include "platform/ScriptedHidraw.h"
#include "platform/ThreadRunLoop.h"
#include "platform/linux/HidrawDevice.h"
#include "platform/sim/VirtualClock.h"
#include "support/BoundedFile.h"

namespace clikora {
namespace {

using platform::linux::describeHidrawNode;
using platform::linux::HidrawDevice;
using test::FakeSysfs;

enum class Seat { usbInterface, behindReceiver, bluetoothLE };

struct RecordedInterface {
    const char* descriptor;
    // Vendor and product as the recording names them; the Unifying and Razer recordings leave
    // the product to their notes (c52b, 0282).
    const char* vendor;
    const char* product;
    Seat seat;
    const char* family;  // nullptr: no family
};

std::string hex8(const char* id) {
    std::string digits(id);
    return std::string(8 - digits.size(), '0') + digits;
}

class RecordedDescriptorMatchingTest : public ::testing::TestWithParam<RecordedInterface> {
protected:
    std::shared_ptr<HidrawDevice> describe(const RecordedInterface& recorded) {
        const auto bytes = test::recordedDescriptor(recorded.descriptor);
        const std::string vendor(recorded.vendor), product(recorded.product);
        const std::string name = "Recorded " + product;
        auto uevent = [&](const std::string& bus, const std::string& uniq) {
            return "DRIVER=hid-generic\nHID_ID=" + bus + ":" + hex8(recorded.vendor) + ":" +
                   hex8(recorded.product) + "\nHID_NAME=" + name + "\nHID_UNIQ=" + uniq + "\n";
        };
        const std::string instance = vendor + ":" + product + ".0007";
        std::filesystem::path node;
        switch (recorded.seat) {
            case Seat::usbInterface: {
                auto usb = sysfs_.usbDevice("3-1", {{"idVendor", vendor}, {"idProduct", product}});
                node = sysfs_.hidDevice(usb / "3-1:1.2", "0003:" + instance, uevent("0003", ""),
                                        bytes, "hidraw7");
                break;
            }
            case Seat::behindReceiver: {
                auto usb = sysfs_.usbDevice("3-1", {{"idVendor", "046d"}, {"idProduct", "c539"}});
                auto receiver = usb / "3-1:1.2" / "0003:046D:C539.0003";
                node = sysfs_.hidDevice(receiver, "0003:" + instance, uevent("0003", ""), bytes,
                                        "hidraw7");
                break;
            }
            case Seat::bluetoothLE:
                node = sysfs_.hidDevice(sysfs_.root() / "devices/virtual/misc/uhid",
                                        "0005:" + instance, uevent("0005", "d4:12:ab:cd:ef:01"),
                                        bytes, "hidraw7");
                break;
        }
        auto description = describeHidrawNode(node);
        if (!description) return nullptr;
        return std::make_shared<HidrawDevice>(
            platform::linux::HidrawNodeName{node.string(), "/dev/hidraw7"}, std::move(*description),
            nullptr, runLoop_);
    }

    static DeviceCatalog shippedCatalog() {
        const std::filesystem::path resources = CLIKORA_RESOURCES;
        auto text =
            readBoundedFile(resources / "DeviceCatalog.json", DeviceCatalog::kMaxDocumentBytes);
        if (!text) return {};
        return DeviceCatalog::load(*text).value_or(DeviceCatalog{});
    }

    FakeSysfs sysfs_;
    platform::sim::VirtualClock clock_;
    platform::ThreadRunLoop runLoop_{clock_};
};

TEST_P(RecordedDescriptorMatchingTest, ReachesItsProtocolFamilyAndNoOther) {
    const auto& recorded = GetParam();
    auto device = describe(recorded);
    ASSERT_TRUE(device);
    const auto catalog = shippedCatalog();

    const auto family = catalog.protocolFamily(*device);
    if (recorded.family) {
        ASSERT_TRUE(family);
        EXPECT_EQ(family->id, recorded.family);
    } else {
        EXPECT_FALSE(family) << (family ? family->id : "");
    }
    // The protocol HID manager hands over what its dictionaries admit; an interface it never
    // delivers gets no driver whatever the lookups would say.
    bool delivered = false;
    for (const auto& matching : catalog.protocolMatchingDictionaries()) {
        delivered = delivered || platform::hidDeviceMatches(*device, matching);
    }
    if (recorded.family) {
        EXPECT_TRUE(delivered);
    }
    const bool hidpp = family && family->driver == "logitech-hidpp";
    EXPECT_EQ(hidpp, std::string(recorded.vendor) == "046D");
}

INSTANTIATE_TEST_SUITE_P(
    Recorded, RecordedDescriptorMatchingTest,
    ::testing::Values(
        RecordedInterface{"logitech-c547-lightspeed-receiver-if2-hidpp", "046D", "C547",
                          Seat::usbInterface, "logitech-hidpp20"},
        RecordedInterface{"logitech-unifying-receiver-if2-hidpp-dj", "046D", "C52B",
                          Seat::usbInterface, "logitech-hidpp20"},
        // The kernel's child node of a receiver's mouse carries the HID++ collections too.
        RecordedInterface{"logitech-dj-child-g-pro-wireless-4079-linux", "046D", "4079",
                          Seat::behindReceiver, "logitech-hidpp20"},
        RecordedInterface{"logitech-mx-anywhere-3-ble-b025", "046D", "B025", Seat::bluetoothLE,
                          "logitech-hidpp20-ble"},
        RecordedInterface{"razer-blade17-if2-mouse-with-90byte-feature", "1532", "0282",
                          Seat::usbInterface, "razer-feature-90"},
        RecordedInterface{"steelseries-rival310-pointer-if", "1038", "1720", Seat::usbInterface,
                          nullptr},
        RecordedInterface{"pixart-093a-2510-usb-mouse", "093A", "2510", Seat::usbInterface,
                          nullptr}),
    [](const auto& info) {
        std::string name = info.param.descriptor;
        for (auto& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

}  // namespace
}  // namespace clikora
