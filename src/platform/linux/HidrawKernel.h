#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/PropertyValue.h"

namespace clikora::platform::linux {

// A hidraw node as udev names it: its sysfs path and its device file.
struct HidrawNodeName {
    std::string syspath;
    std::string devnode;
    bool operator==(const HidrawNodeName&) const = default;
};

struct HidrawHotplug {
    bool added = false;
    HidrawNodeName node;
};

// What a kernel call answered: the bytes it moved, or the errno it failed with.
struct KernelResult {
    int error = 0;
    std::size_t count = 0;
    bool ok() const { return error == 0; }
};

// One open hidraw node. Report calls may come from several threads at once; the reader thread
// alone waits and reads.
class HidrawNode {
public:
    enum class Wait { readable, woken, gone };

    // Closes the node.
    virtual ~HidrawNode() = default;

    // An output report; byte 0 is the report id, 0 for unnumbered reports.
    virtual KernelResult write(const Bytes& buffer) = 0;
    // HIDIOCSFEATURE, with byte 0 the report id.
    virtual KernelResult setFeature(const Bytes& buffer) = 0;
    // HIDIOCGFEATURE and HIDIOCGINPUT: byte 0 holds the report id on entry; the count answered
    // includes it.
    virtual KernelResult getFeature(Bytes& buffer) = 0;
    virtual KernelResult getInput(Bytes& buffer) = 0;

    // Blocks until a report can be read, the device is gone, or `wake` was called.
    virtual Wait waitForInput() = 0;
    // From any thread: every wait from now on answers woken at once.
    virtual void wake() = 0;
    // Reads one report without blocking.
    virtual KernelResult read(Bytes& buffer) = 0;
};

// The kernel's side of the hidraw backend: udev's list of nodes and its hot-plug events, and the
// nodes themselves. Sysfs attributes are read as files at the paths udev gives.
class HidrawKernel {
public:
    virtual ~HidrawKernel() = default;

    // The hidraw nodes present now. Nodes that appear meanwhile are also announced as hot-plug
    // events, so a caller keeps the first of each.
    virtual std::vector<HidrawNodeName> enumerate() = 0;
    // Blocks until a node comes or goes; none once `stopHotplug` was called.
    virtual std::optional<HidrawHotplug> waitForHotplug() = 0;
    virtual void stopHotplug() = 0;

    // Opens a node for reading and writing; none with `error` set when it cannot.
    virtual std::unique_ptr<HidrawNode> open(const std::string& devnode, int& error) = 0;
};

}  // namespace clikora::platform::linux
