#include "EmulatedHidrawNode.h"

#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>

#include "platform/HidReportDescriptor.h"

namespace clikora::test {

using platform::HidReportType;
using platform::HidStatus;

namespace {

// hidraw keeps this many unread reports per opening and drops what comes on top.
constexpr std::size_t kKernelQueue = 64;

bool numberedReports(const Bytes& descriptor) {
    auto parsed = platform::parseHidReportDescriptor(descriptor.data(), descriptor.size());
    return parsed && parsed->usesReportIDs;
}

}  // namespace

EmulatedHidrawNode::EmulatedHidrawNode(UmockdevTestbed& testbed, std::string devnode,
                                       const Bytes& descriptor,
                                       std::shared_ptr<platform::sim::HidProtocolModel> model)
    : EmulatedNode(testbed, std::move(devnode), kKernelQueue),
      numbered_(numberedReports(descriptor)),
      model_(std::move(model)) {}

EmulatedHidrawNode::~EmulatedHidrawNode() {
    stopAnswering();
}

void EmulatedHidrawNode::setSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

std::vector<EmulatedHidrawNode::Request> EmulatedHidrawNode::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t EmulatedHidrawNode::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

long EmulatedHidrawNode::answerIoctl(unsigned long request, UMockdevIoctlClient* client) {
    const std::size_t size = _IOC_SIZE(request);
    const unsigned nr = _IOC_NR(request);
    if (_IOC_TYPE(request) != 'H' || (nr != 0x06 && nr != 0x07 && nr != 0x0A) || size == 0) {
        return -ENOTTY;
    }
    auto* data = argument(client, size);
    if (!data) return -EFAULT;
    using Kind = Request::Kind;
    const auto kind =
        nr == 0x06 ? Kind::setFeature : (nr == 0x07 ? Kind::getFeature : Kind::getInput);
    requests_.push_back({kind, Bytes(data->data, data->data + size)});
    if (kind == Kind::setFeature) return handOver(HidReportType::feature, requests_.back().buffer);
    // The control transfer that asks a silent device runs out of time.
    if (silent_) return -ETIMEDOUT;
    return askFor(kind == Kind::getFeature ? HidReportType::feature : HidReportType::input,
                  data->data, size);
}

long EmulatedHidrawNode::answerWrite(const Bytes& buffer) {
    requests_.push_back({Request::Kind::write, buffer});
    return handOver(HidReportType::output, buffer);
}

long EmulatedHidrawNode::handOver(HidReportType type, const Bytes& buffer) {
    if (buffer.empty()) return -EINVAL;
    if (silent_ || !model_) return static_cast<long>(buffer.size());
    // On the wire a numbered report leads with its id; hidraw strips the 0 of an unnumbered one.
    const Bytes wire = numbered_ ? buffer : Bytes(buffer.begin() + 1, buffer.end());
    std::vector<platform::sim::SimInputReport> replies;
    if (model_->reportWritten(type, buffer[0], wire, replies) != HidStatus::success) return -EIO;
    for (auto& reply : replies) {
        if (numbered_) reply.bytes.insert(reply.bytes.begin(), std::uint8_t(reply.reportID));
        queueLocked(std::move(reply.bytes));
    }
    return static_cast<long>(buffer.size());
}

long EmulatedHidrawNode::askFor(HidReportType type, std::uint8_t* buffer, std::size_t size) {
    Bytes report(size - 1);
    if (!model_ || model_->reportRead(type, buffer[0], report) != HidStatus::success) {
        return -EPIPE;
    }
    std::copy(report.begin(), report.end(), buffer + 1);
    return static_cast<long>(report.size() + 1);
}

}  // namespace clikora::test
