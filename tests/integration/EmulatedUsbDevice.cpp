#include "EmulatedUsbDevice.h"

#include <cstdio>

namespace clikora::test {

namespace {

std::string hex4(unsigned value, bool upper = false) {
    char text[8];
    std::snprintf(text, sizeof text, upper ? "%04X" : "%04x", value & 0xFFFF);
    return text;
}

// The kernel's major for hidraw is dynamic; one that is free on typical machines.
constexpr int kHidrawMajor = 241;

}  // namespace

EmulatedUsbDevice::EmulatedUsbDevice(UmockdevTestbed& testbed, KernelNumbers& numbers,
                                     Identity identity)
    : testbed_(testbed), numbers_(numbers), identity_(std::move(identity)) {
    const auto bus = identity_.port.substr(0, identity_.port.find('-'));
    path_ = "pci0000:00/0000:00:14.0/usb" + bus + "/" + identity_.port;
    UmockdevTestbed::Device usb;
    usb.path = path_;
    usb.subsystem = "usb";
    usb.attributes = {{"idVendor", hex4(identity_.vendor)},
                      {"idProduct", hex4(identity_.product)},
                      {"bcdDevice", hex4(identity_.bcdDevice)},
                      {"busnum", bus},
                      {"devnum", "7"},
                      {"devpath", identity_.port.substr(identity_.port.find('-') + 1)},
                      {"manufacturer", identity_.manufacturer},
                      {"product", identity_.name},
                      {"speed", "12"}};
    if (!identity_.serial.empty()) usb.attributes.emplace("serial", identity_.serial);
    usb.properties = {{"DEVTYPE", "usb_device"},
                      {"PRODUCT", hex4(identity_.vendor) + "/" + hex4(identity_.product) + "/" +
                                      hex4(identity_.bcdDevice)}};
    syspath_ = testbed_.add(usb);
}

EmulatedUsbDevice::~EmulatedUsbDevice() {
    unplug();
}

std::size_t EmulatedUsbDevice::addInterface(int number, Hid hid) {
    const auto name = identity_.port + ":1." + std::to_string(number);
    UmockdevTestbed::Device interface;
    interface.path = path_ + "/" + name;
    interface.subsystem = "usb";
    interface.attributes = {{"bInterfaceNumber", "0" + std::to_string(number)},
                            {"bInterfaceClass", "03"}};
    interface.properties = {{"DEVTYPE", "usb_interface"}, {"INTERFACE", "3/0/0"}};
    below_.push_back(testbed_.add(interface));
    if (!hid.vendor) hid.vendor = identity_.vendor;
    if (!hid.product) hid.product = identity_.product;
    if (hid.name.empty()) hid.name = identity_.manufacturer + " " + identity_.name;
    return addHid(interface.path,
                  "usb-0000:00:14.0-" + identity_.port.substr(identity_.port.find('-') + 1) +
                      "/input" + std::to_string(number),
                  std::move(hid));
}

std::size_t EmulatedUsbDevice::addPaired(std::size_t parent, Hid hid) {
    const auto& receiver = nodes_.at(parent);
    if (!hid.vendor) hid.vendor = identity_.vendor;
    return addHid(receiver.hidPath, "paired", std::move(hid));
}

std::size_t EmulatedUsbDevice::addHid(const std::string& parentPath, const std::string& phys,
                                      Hid hid) {
    char instance[32];
    std::snprintf(instance, sizeof instance, "0003:%04X:%04X.%04X", hid.vendor, hid.product,
                  numbers_.nextHid++);
    UmockdevTestbed::Device device;
    device.path = parentPath + "/" + instance;
    device.subsystem = "hid";
    device.properties = {{"HID_ID", hid.rawHidID.empty() ? "0003:0000" + hex4(hid.vendor, true) +
                                                               ":0000" + hex4(hid.product, true)
                                                         : hid.rawHidID},
                         {"HID_NAME", hid.name},
                         {"HID_PHYS", phys},
                         {"DRIVER", "hid-generic"}};
    device.binaryAttributes = {{"report_descriptor", hid.descriptor}};
    below_.push_back(testbed_.add(device));

    const int minor = numbers_.nextHidraw++;
    UmockdevTestbed::Device raw;
    const auto node = "hidraw" + std::to_string(minor);
    raw.path = device.path + "/hidraw/" + node;
    raw.subsystem = "hidraw";
    raw.node = node;
    raw.majorMinor = std::to_string(kHidrawMajor) + ":" + std::to_string(minor);
    // The node is answered before udev announces it, as the real kernel's is.
    Node entry{device.path, "",
               std::make_unique<EmulatedHidrawNode>(testbed_, "/dev/" + node, hid.descriptor,
                                                    std::move(hid.model))};
    entry.syspath = testbed_.add(raw);
    below_.push_back(entry.syspath);
    entry.node->nodeCreated();
    nodes_.push_back(std::move(entry));
    return nodes_.size() - 1;
}

void EmulatedUsbDevice::unplug() {
    if (!plugged_) return;
    plugged_ = false;
    for (auto& entry : nodes_) entry.node->unplug();
    for (auto it = below_.rbegin(); it != below_.rend(); ++it) testbed_.remove(*it);
    testbed_.remove(syspath_);
}

}  // namespace clikora::test
