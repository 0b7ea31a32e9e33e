#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "EmulatedNode.h"
#include "platform/linux/EvdevKernel.h"

namespace clikora::test {

using platform::linux::RawEvent;

// An evdev node of a mouse as drivers/input/evdev.c answers libevdev: its name, ids and event
// bits, its key state, grabbing, and frames of events to read.
class EmulatedEvdevMouse final : public EmulatedNode {
public:
    EmulatedEvdevMouse(UmockdevTestbed& testbed, std::string devnode, std::string name);
    ~EmulatedEvdevMouse() override;

    // One frame of events, closed by the kernel's SYN_REPORT; keeps the key state.
    void send(std::vector<RawEvent> events);
    bool grabbed() const;
    int grabCount() const;

private:
    long answerIoctl(unsigned long request, _UMockdevIoctlClient* client) override;
    long answerWrite(const Bytes&) override { return -EINVAL; }

    const std::string name_;
    std::vector<std::uint8_t> keyState_;
    bool grabbed_ = false;
    int grabs_ = 0;
};

// /dev/uinput as drivers/input/misc/uinput.c answers libevdev: the device's setup, its creation
// and removal, and the events written to it. Creation can be refused, as where the module
// denies it.
class EmulatedUinput final : public EmulatedNode {
public:
    EmulatedUinput(UmockdevTestbed& testbed, bool refuseCreation = false);
    ~EmulatedUinput() override;

    bool created() const;
    int creationsRefused() const;
    std::string name() const;
    // Everything written while the device existed, SYN_REPORTs left out.
    std::vector<RawEvent> events() const;

private:
    long answerIoctl(unsigned long request, _UMockdevIoctlClient* client) override;
    long answerWrite(const Bytes& buffer) override;

    const bool refuseCreation_;
    bool created_ = false;
    int refused_ = 0;
    std::string name_;
    std::vector<RawEvent> events_;
};

}  // namespace clikora::test
