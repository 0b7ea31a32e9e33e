#include "platform/linux/HidrawDevice.h"

#include <algorithm>
#include <cerrno>

#include "platform/linux/HidrawFraming.h"

namespace clikora::platform::linux {

namespace {

// Larger than any report the kernel hands out.
constexpr std::size_t kReadBufferSize = kHidMaxReportBytes;

HidStatus statusForError(int error) {
    switch (error) {
        case ENODEV:
        case ENXIO:
        case ENOENT:
        case ESHUTDOWN:
            return HidStatus::noDevice;
        case EACCES:
        case EPERM:
            return HidStatus::notPermitted;
        case EBUSY:
            return HidStatus::exclusiveAccess;
        case ETIMEDOUT:
            return HidStatus::timeout;
        case EINVAL:
        case ENOTTY:
        case EOPNOTSUPP:
        case ENOSYS:
            return HidStatus::unsupported;
        default:
            return HidStatus::error;
    }
}

}  // namespace

HidrawDevice::HidrawDevice(HidrawNodeName name, HidrawDescription description,
                           std::shared_ptr<HidrawKernel> kernel, RunLoop& mainLoop)
    : name_(std::move(name)),
      description_(std::move(description)),
      kernel_(std::move(kernel)),
      input_(mainLoop) {}

HidrawDevice::~HidrawDevice() {
    if (node_) node_->wake();
    if (reader_.joinable()) reader_.join();
}

std::optional<PropertyValue> HidrawDevice::property(std::string_view key) const {
    auto it = description_.properties.find(std::string(key));
    if (it == description_.properties.end()) return std::nullopt;
    return it->second;
}

std::vector<HidElement> HidrawDevice::elements() const {
    std::vector<HidElement> list;
    list.reserve(description_.descriptor.elements.size());
    for (const auto& field : description_.descriptor.elements) list.push_back(field.element);
    return list;
}

HidElementValue HidrawDevice::elementValue(const HidElement& element) {
    for (const auto& field : description_.descriptor.elements) {
        if (field.element.cookie != element.cookie) continue;
        if (field.type == HidReportType::output) return {HidStatus::unsupported, 0};
        const auto size = description_.descriptor.reportSize(field.type, field.reportID);
        Bytes report(field.reportID != 0 ? size - 1 : size);
        const auto status = getReport(field.type, field.reportID, report);
        if (status != HidStatus::success) return {status, 0};
        auto value =
            hidFieldValue(report, field.bitOffset, field.bitSize, field.element.logicalMinimum < 0);
        if (!value) return {HidStatus::error, 0};
        return {HidStatus::success, *value};
    }
    return {HidStatus::error, 0};
}

std::optional<PropertyValue> HidrawDevice::registryProperty(std::string_view key,
                                                            RegistrySearch) const {
    // The device's own entry is the whole of what this backend shows of the registry.
    auto entry = registryProperties();
    if (!entry) return std::nullopt;
    auto it = entry->find(std::string(key));
    if (it == entry->end()) return std::nullopt;
    return it->second;
}

std::optional<PropertyValue::Dictionary> HidrawDevice::registryProperties() const {
    if (!input_.isAttached()) return std::nullopt;
    auto entry = description_.properties;
    if (auto battery = readHidBatteryPercent(description_.hidDevice)) {
        entry.insert_or_assign("BatteryPercent", *battery);
    }
    return entry;
}

HidStatus HidrawDevice::open() {
    std::lock_guard lock(mutex_);
    HidStatus status = HidStatus::success;
    auto node = nodeLocked(status);
    if (!node) return status;
    if (input_.opened()) {
        // A reader left from an earlier opening was woken and ends by itself.
        if (reader_.joinable()) reader_.join();
        reader_ = std::thread([this, node] { readInput(node); });
    }
    return HidStatus::success;
}

void HidrawDevice::close() {
    std::shared_ptr<HidrawNode> node;
    std::thread reader;
    {
        std::lock_guard lock(mutex_);
        if (!input_.closed()) return;
        node = std::move(node_);
        node_.reset();
        reader = std::move(reader_);
    }
    if (node) node->wake();
    if (reader.joinable()) reader.join();
}

void HidrawDevice::scheduleWithMainRunLoop() {
    input_.setScheduled(true);
}

void HidrawDevice::unscheduleFromMainRunLoop() {
    input_.setScheduled(false);
}

void HidrawDevice::setInputReportCallback(InputReportCallback callback) {
    input_.setCallback(std::move(callback));
}

std::shared_ptr<HidrawNode> HidrawDevice::nodeLocked(HidStatus& status) {
    if (!input_.isAttached()) {
        status = HidStatus::noDevice;
        return nullptr;
    }
    if (!node_) {
        int error = 0;
        node_ = kernel_->open(name_.devnode, error);
        if (!node_) status = statusForError(error);
    }
    return node_;
}

std::shared_ptr<HidrawNode> HidrawDevice::reportNode(HidStatus& status) {
    std::lock_guard lock(mutex_);
    return nodeLocked(status);
}

HidStatus HidrawDevice::answer(const KernelResult& result) const {
    // Whatever the kernel said, a device that left meanwhile is gone.
    if (!input_.isAttached()) return HidStatus::noDevice;
    return result.ok() ? HidStatus::success : statusForError(result.error);
}

HidStatus HidrawDevice::setReport(HidReportType type, std::uint32_t reportID, const Bytes& report) {
    if (type == HidReportType::input) return HidStatus::unsupported;
    HidStatus status = HidStatus::success;
    auto node = reportNode(status);
    if (!node) return status;
    auto buffer = hidrawOutgoing(description_.descriptor, type, reportID, report);
    if (!buffer) return HidStatus::unsupported;
    const auto result =
        type == HidReportType::output ? node->write(*buffer) : node->setFeature(*buffer);
    status = answer(result);
    if (status == HidStatus::success && type == HidReportType::output &&
        result.count != buffer->size()) {
        return HidStatus::error;
    }
    return status;
}

HidStatus HidrawDevice::getReport(HidReportType type, std::uint32_t reportID, Bytes& report) {
    if (type == HidReportType::output || reportID > 0xFF) return HidStatus::unsupported;
    HidStatus status = HidStatus::success;
    auto node = reportNode(status);
    if (!node) return status;
    auto buffer = hidrawGetBuffer(reportID, report.size());
    const auto result =
        type == HidReportType::feature ? node->getFeature(buffer) : node->getInput(buffer);
    status = answer(result);
    if (status == HidStatus::success) report = hidrawGotReport(buffer, result.count);
    return status;
}

void HidrawDevice::detach() {
    std::shared_ptr<HidrawNode> node;
    {
        std::lock_guard lock(mutex_);
        input_.detach();
        node = node_;
    }
    if (node) node->wake();
}

void HidrawDevice::readInput(const std::shared_ptr<HidrawNode>& node) {
    Bytes buffer(kReadBufferSize);
    for (;;) {
        if (node->waitForInput() != HidrawNode::Wait::readable) return;
        const auto result = node->read(buffer);
        if (!result.ok()) {
            if (result.error == EAGAIN || result.error == EINTR) continue;
            return;
        }
        // Reports are never empty: a node that reads nothing is no longer a hidraw node.
        if (result.count == 0) return;
        auto report = hidrawIncoming(description_.descriptor, buffer.data(),
                                     std::min(result.count, buffer.size()));
        input_.deliver(report.reportID, std::move(report.bytes));
    }
}

}  // namespace clikora::platform::linux
