#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "EmulatedNode.h"
#include "platform/linux/EvdevKernel.h"

namespace clikora::test {

using platform::linux::DeviceCapabilities;
using platform::linux::RawEvent;

// An evdev node as drivers/input/evdev.c answers libevdev: the device's name, phys, ids, input
// properties, event bits and absolute axes as described, its key state (keys may be held from
// the start), grabbing, and frames of events to read.
class EmulatedEvdevMouse final : public EmulatedNode {
public:
    EmulatedEvdevMouse(UmockdevTestbed& testbed, std::string devnode,
                       DeviceCapabilities description, std::vector<std::uint16_t> switches = {},
                       std::set<std::uint16_t> heldFromStart = {});
    ~EmulatedEvdevMouse() override;

    // One frame of events, closed by the kernel's SYN_REPORT; keeps the key state.
    void send(std::vector<RawEvent> events);
    bool grabbed() const;
    int grabCount() const;

private:
    long answerIoctl(unsigned long request, _UMockdevIoctlClient* client) override;
    long answerWrite(const Bytes&) override { return -EINVAL; }
    void fillBits(unsigned type, std::uint8_t* bits, std::size_t size) const;

    const DeviceCapabilities description_;
    const std::vector<std::uint16_t> switches_;
    std::vector<std::uint8_t> keyState_;
    bool grabbed_ = false;
    int grabs_ = 0;
};

// /dev/uinput as drivers/input/misc/uinput.c answers libevdev, for any number of openings: each
// device's setup (name, phys, ids, properties, event bits, absolute axes), its creation and
// removal, and what is written to it, write by write. Creation can be refused, as where the module
// denies it.
class EmulatedUinput final : public EmulatedNode {
public:
    struct Device {
        DeviceCapabilities description;
        // UI_GET_SYSNAME's answer: where the kernel would show it under /sys/devices/virtual/input.
        std::string sysname;
        bool exists = false;
        // Each write, SYN_REPORTs kept.
        std::vector<std::vector<RawEvent>> writes;
    };

    EmulatedUinput(UmockdevTestbed& testbed, bool refuseCreation = false);
    ~EmulatedUinput() override;

    // Some device exists.
    bool created() const;
    int creationsRefused() const;
    // The name of the device made last.
    std::string name() const;
    // Everything written while a device existed, SYN_REPORTs left out.
    std::vector<RawEvent> events() const;
    // Every device made, in order.
    std::vector<Device> devices() const;

private:
    struct Opening {
        Device device;
        bool made = false;
        int order = 0;
    };
    long answerIoctl(unsigned long request, _UMockdevIoctlClient* client) override;
    long answerWrite(const Bytes& buffer) override;
    Opening& opening();

    const bool refuseCreation_;
    int refused_ = 0;
    int made_ = 0;
    std::vector<std::pair<_UMockdevIoctlClient*, Opening>> openings_;
    std::vector<RawEvent> events_;
};

}  // namespace clikora::test
