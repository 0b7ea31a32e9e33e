#include "platform/sim/VirtualHidDevice.h"

#include <algorithm>

namespace clikora::platform::sim {

namespace {

// The demo mode runs for hours; keep the record of written reports bounded.
constexpr std::size_t kReceivedKept = 4096;

const PropertyValue* find(const PropertyValue::Dictionary& entry, std::string_view key) {
    auto it = entry.find(std::string(key));
    return it == entry.end() ? nullptr : &it->second;
}

}  // namespace

VirtualHidDevice::VirtualHidDevice(VirtualHidDeviceDescription description, RunLoop& mainLoop,
                                   Clock& clock)
    : clock_(clock), description_(std::move(description)), input_(mainLoop) {}

VirtualHidDevice::~VirtualHidDevice() = default;

std::optional<PropertyValue> VirtualHidDevice::property(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (const auto* value = find(description_.properties, key)) return *value;
    return std::nullopt;
}

std::vector<HidElement> VirtualHidDevice::elements() const {
    std::lock_guard lock(mutex_);
    std::vector<HidElement> list;
    list.reserve(description_.elements.size());
    for (const auto& element : description_.elements) list.push_back(element.element);
    return list;
}

HidElementValue VirtualHidDevice::elementValue(const HidElement& element) {
    double delay;
    {
        std::lock_guard lock(mutex_);
        if (!input_.isAttached()) return {HidStatus::noDevice, 0};
        ++elementValueReads_;
        delay = replyDelay_;
    }
    if (delay > 0) clock_.sleepFor(delay);
    std::lock_guard lock(mutex_);
    if (!input_.isAttached()) return {HidStatus::noDevice, 0};  // pulled out while answering
    for (const auto& candidate : description_.elements) {
        if (candidate.element.cookie == element.cookie) {
            return {candidate.status, candidate.status == HidStatus::success ? candidate.value : 0};
        }
    }
    return {HidStatus::error, 0};
}

std::optional<PropertyValue> VirtualHidDevice::registryProperty(std::string_view key,
                                                                RegistrySearch search) const {
    std::lock_guard lock(mutex_);
    if (!input_.isAttached() || !description_.registryReadable) return std::nullopt;
    if (const auto* value = find(description_.registry, key)) return *value;
    const auto& further = search == RegistrySearch::towardParents ? description_.registryParents
                                                                  : description_.registryChildren;
    for (const auto& entry : further) {
        if (const auto* value = find(entry, key)) return *value;
    }
    return std::nullopt;
}

std::optional<PropertyValue::Dictionary> VirtualHidDevice::registryProperties() const {
    std::lock_guard lock(mutex_);
    if (!input_.isAttached() || !description_.registryReadable) return std::nullopt;
    return description_.registry;
}

HidStatus VirtualHidDevice::open() {
    std::lock_guard lock(mutex_);
    if (!input_.isAttached()) return HidStatus::noDevice;
    if (refuseOpen_) return *refuseOpen_;
    input_.opened();
    return HidStatus::success;
}

void VirtualHidDevice::close() {
    input_.closed();
}

void VirtualHidDevice::scheduleWithMainRunLoop() {
    input_.setScheduled(true);
}

void VirtualHidDevice::unscheduleFromMainRunLoop() {
    input_.setScheduled(false);
}

void VirtualHidDevice::setInputReportCallback(InputReportCallback callback) {
    input_.setCallback(std::move(callback));
}

HidStatus VirtualHidDevice::setReport(HidReportType type, std::uint32_t reportID,
                                      const Bytes& report) {
    std::shared_ptr<HidProtocolModel> model;
    double delay = 0;
    {
        std::lock_guard lock(mutex_);
        if (!input_.isAttached()) return HidStatus::noDevice;
        if (type == HidReportType::input) return HidStatus::unsupported;
        if (received_.size() == kReceivedKept) received_.erase(received_.begin());
        received_.push_back({type, reportID, report, clock_.now()});
        if (failReports_) return *failReports_;
        if (silent_ || !model_) return HidStatus::success;
        model = model_;
        delay = replyDelay_;
    }
    std::vector<SimInputReport> replies;
    HidStatus status;
    {
        std::lock_guard lock(modelMutex_);
        status = model->reportWritten(type, reportID, report, replies);
    }
    deliver(std::move(replies), delay);
    return status;
}

HidStatus VirtualHidDevice::getReport(HidReportType type, std::uint32_t reportID, Bytes& report) {
    std::shared_ptr<HidProtocolModel> model;
    double delay = 0;
    bool silent = false;
    {
        std::lock_guard lock(mutex_);
        if (!input_.isAttached()) return HidStatus::noDevice;
        if (failReports_) return *failReports_;
        model = model_;
        delay = replyDelay_;
        silent = silent_;
    }
    if (delay > 0) clock_.sleepFor(delay);
    if (!isAttached()) return HidStatus::noDevice;  // pulled out while answering
    if (silent) return HidStatus::timeout;
    if (!model) return HidStatus::unsupported;
    std::lock_guard lock(modelMutex_);
    return model->reportRead(type, reportID, report);
}

void VirtualHidDevice::deliver(std::vector<SimInputReport> replies, double delay) {
    if (replies.empty()) return;
    if (delay <= 0) {
        for (auto& reply : replies) post(std::move(reply));
        return;
    }
    std::weak_ptr<VirtualHidDevice> weak = weak_from_this();
    clock_.schedule(clock_.now() + delay, [weak, replies = std::move(replies)]() mutable {
        if (auto self = weak.lock()) {
            for (auto& reply : replies) self->post(std::move(reply));
        }
    });
}

void VirtualHidDevice::post(SimInputReport report) {
    input_.deliver(report.reportID, std::move(report.bytes));
}

void VirtualHidDevice::setModel(std::shared_ptr<HidProtocolModel> model) {
    std::lock_guard lock(mutex_);
    model_ = std::move(model);
}

void VirtualHidDevice::refuseOpen(std::optional<HidStatus> status) {
    std::lock_guard lock(mutex_);
    refuseOpen_ = status;
}

void VirtualHidDevice::failReports(std::optional<HidStatus> status) {
    std::lock_guard lock(mutex_);
    failReports_ = status;
}

void VirtualHidDevice::setSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

void VirtualHidDevice::setReplyDelay(double seconds) {
    std::lock_guard lock(mutex_);
    replyDelay_ = std::max(0.0, seconds);
}

void VirtualHidDevice::setProperty(std::string key, PropertyValue value) {
    std::lock_guard lock(mutex_);
    description_.properties.insert_or_assign(std::move(key), std::move(value));
}

void VirtualHidDevice::removeProperty(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = description_.properties.find(std::string(key));
    if (it != description_.properties.end()) description_.properties.erase(it);
}

void VirtualHidDevice::setElementValue(std::uint32_t cookie, std::int64_t value, HidStatus status) {
    std::lock_guard lock(mutex_);
    for (auto& element : description_.elements) {
        if (element.element.cookie == cookie) {
            element.value = value;
            element.status = status;
        }
    }
}

void VirtualHidDevice::sendInputReport(std::uint32_t reportID, Bytes bytes) {
    double delay;
    {
        std::lock_guard lock(mutex_);
        if (!input_.isAttached()) return;
        delay = replyDelay_;
    }
    deliver({SimInputReport{reportID, std::move(bytes)}}, delay);
}

std::vector<SimReceivedReport> VirtualHidDevice::receivedReports() const {
    std::lock_guard lock(mutex_);
    return received_;
}

int VirtualHidDevice::openCount() const {
    return input_.openCount();
}

int VirtualHidDevice::elementValueReads() const {
    std::lock_guard lock(mutex_);
    return elementValueReads_;
}

bool VirtualHidDevice::isScheduled() const {
    return input_.isScheduled();
}

bool VirtualHidDevice::hasInputReportCallback() const {
    return input_.hasCallback();
}

bool VirtualHidDevice::isAttached() const {
    return input_.isAttached();
}

void VirtualHidDevice::detach() {
    std::lock_guard lock(mutex_);
    input_.detach();
}

}  // namespace clikora::platform::sim
