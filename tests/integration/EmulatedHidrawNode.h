#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EmulatedNode.h"
#include "platform/sim/HidProtocolModel.h"

namespace clikora::test {

// A hidraw node as drivers/hid/hidraw.c answers: write() and HIDIOCSFEATURE hand the report
// (byte 0 its id, 0 when unnumbered) to the device, HIDIOCGFEATURE and HIDIOCGINPUT ask it,
// read() hands out one input report at a time, a node whose device went answers ENODEV. Behind
// it, a simulated device speaks its protocol from the device's side.
class EmulatedHidrawNode final : public EmulatedNode {
public:
    // What the host asked of the device.
    struct Request {
        enum class Kind { write, setFeature, getFeature, getInput } kind;
        Bytes buffer;
    };

    // `descriptor` tells whether reports are numbered; no model: a device that takes every
    // report and answers none.
    EmulatedHidrawNode(UmockdevTestbed& testbed, std::string devnode, const Bytes& descriptor,
                       std::shared_ptr<platform::sim::HidProtocolModel> model);
    ~EmulatedHidrawNode() override;

    // A device that takes every report and answers none: feature reads time out on the wire.
    void setSilent(bool silent);

    std::vector<Request> requests() const;
    std::size_t requestCount() const;

private:
    long answerIoctl(unsigned long request, _UMockdevIoctlClient* client) override;
    long answerWrite(const Bytes& buffer) override;
    // The model's answer to a report the host gave; replies go to the input queue.
    long handOver(platform::HidReportType type, const Bytes& buffer);
    long askFor(platform::HidReportType type, std::uint8_t* buffer, std::size_t size);

    const bool numbered_;
    const std::shared_ptr<platform::sim::HidProtocolModel> model_;
    bool silent_ = false;
    std::vector<Request> requests_;
};

}  // namespace clikora::test
