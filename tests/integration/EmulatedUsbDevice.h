#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EmulatedHidrawNode.h"
#include "UmockdevTestbed.h"
#include "platform/ScriptedHidraw.h"

namespace clikora::test {

// Numbers the kernel hands out as devices come: HID device instances and hidraw minors. A node
// name is never used twice in one test bed, as umockdev keeps each node's terminal.
struct KernelNumbers {
    int nextHid = 1;
    int nextHidraw = 0;
};

// One USB device as the kernel lays it out in sysfs: the device ("1-2", with its ids and
// strings), its interfaces, a HID device on each HID interface with its uevent and report
// descriptor, and that HID device's hidraw node; HID devices of a receiver's paired devices
// hang below the receiver's HID device, as hid-logitech-dj makes them.
class EmulatedUsbDevice {
public:
    struct Identity {
        std::string port;  // bus and port path, "1-2"
        std::uint16_t vendor = 0;
        std::uint16_t product = 0;
        std::string manufacturer;
        std::string name{};
        std::uint16_t bcdDevice = 0x0100;
        std::string serial{};
    };
    // A HID device: its ids (the USB device's unless a paired device's), name, descriptor and
    // the device speaking behind its node (none: a node that takes reports and answers none).
    struct Hid {
        Bytes descriptor;
        std::shared_ptr<platform::sim::HidProtocolModel> model{};
        std::uint16_t vendor = 0;
        std::uint16_t product = 0;
        std::string name{};
        // Replaces the HID_ID line the kernel would write.
        std::string rawHidID{};
    };

    EmulatedUsbDevice(UmockdevTestbed& testbed, KernelNumbers& numbers, Identity identity);
    // Unplugs what is still plugged.
    ~EmulatedUsbDevice();
    EmulatedUsbDevice(const EmulatedUsbDevice&) = delete;
    EmulatedUsbDevice& operator=(const EmulatedUsbDevice&) = delete;

    // A HID interface with its HID device and node; answers the node's index.
    std::size_t addInterface(int number, Hid hid);
    // A paired device's HID device and node below interface `parent`'s HID device.
    std::size_t addPaired(std::size_t parent, Hid hid);

    EmulatedHidrawNode& node(std::size_t index) { return *nodes_.at(index).node; }
    const std::string& syspath() const { return syspath_; }

    // The kernel's removals, children before their parents.
    void unplug();

private:
    struct Node {
        std::string hidPath;  // under /sys/devices, without that prefix
        std::string syspath;
        std::unique_ptr<EmulatedHidrawNode> node;
    };
    std::size_t addHid(const std::string& parentPath, const std::string& phys, Hid hid);

    UmockdevTestbed& testbed_;
    KernelNumbers& numbers_;
    Identity identity_;
    std::string path_;
    std::string syspath_;
    std::vector<Node> nodes_;
    // Every device added below the USB device, in the order added.
    std::vector<std::string> below_;
    bool plugged_ = true;
};

}  // namespace clikora::test
