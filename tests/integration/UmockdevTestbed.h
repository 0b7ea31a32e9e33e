#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PropertyValue.h"

struct _UMockdevTestbed;
struct _UMockdevIoctlBase;

namespace clikora::test {

using platform::Bytes;

// A umockdev test bed for one test: from its creation on, this process sees its sysfs, its udev
// database and uevents, and its /dev nodes instead of the machine's (the program runs under
// umockdev-wrapper). Devices are added as the kernel would show them, parents first.
class UmockdevTestbed {
public:
    UmockdevTestbed();
    ~UmockdevTestbed();
    UmockdevTestbed(const UmockdevTestbed&) = delete;
    UmockdevTestbed& operator=(const UmockdevTestbed&) = delete;

    struct Device {
        // Under /sys/devices, without that prefix; the parent must have been added.
        std::string path;
        std::string subsystem;
        std::map<std::string, std::string> attributes;
        std::map<std::string, Bytes> binaryAttributes;
        // udev properties (DEVTYPE, HID_ID, DEVNAME, ...), also the device's uevent file.
        std::map<std::string, std::string> properties;
        // A character device node under /dev ("hidraw0", "input/event5") with its major:minor.
        std::string node;
        std::string majorMinor;
    };

    // Adds the device and announces it with an "add" uevent; answers its sysfs path.
    std::string add(const Device& device);
    // Announces the device's removal and takes it and its children away.
    void remove(const std::string& syspath);
    // Lets `handler` answer the opens, reads, writes and ioctls of a node added before.
    void attach(const std::string& devnode, _UMockdevIoctlBase* handler);
    void detach(const std::string& devnode);
    // The master side of the pseudo-terminal behind a node; what is written there, the node
    // reads.
    int masterFd(const std::string& devnode);
    // Where the test bed keeps /sys and /dev.
    std::string rootDir() const;

    // Called, from the test bed's thread, whenever an emulated device saw something; a test
    // waiting on its run loop for the device's state wakes up through it.
    void setChangeListener(std::function<void()> listener);
    void changed() const;

private:
    _UMockdevTestbed* testbed_;
    mutable std::mutex mutex_;
    std::function<void()> listener_;
};

}  // namespace clikora::test
