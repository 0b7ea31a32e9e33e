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
    : mainLoop_(mainLoop), clock_(clock), description_(std::move(description)) {}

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
        if (!attached_) return {HidStatus::noDevice, 0};
        ++elementValueReads_;
        delay = replyDelay_;
    }
    if (delay > 0) clock_.sleepFor(delay);
    std::lock_guard lock(mutex_);
    if (!attached_) return {HidStatus::noDevice, 0};  // pulled out while answering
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
    if (!attached_ || !description_.registryReadable) return std::nullopt;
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
    if (!attached_ || !description_.registryReadable) return std::nullopt;
    return description_.registry;
}

HidStatus VirtualHidDevice::open() {
    std::lock_guard lock(mutex_);
    if (!attached_) return HidStatus::noDevice;
    if (refuseOpen_) return *refuseOpen_;
    ++openCount_;
    return HidStatus::success;
}

void VirtualHidDevice::close() {
    std::lock_guard lock(mutex_);
    if (openCount_ > 0) --openCount_;
}

void VirtualHidDevice::scheduleWithMainRunLoop() {
    std::lock_guard lock(mutex_);
    scheduled_ = true;
}

void VirtualHidDevice::unscheduleFromMainRunLoop() {
    std::lock_guard lock(mutex_);
    scheduled_ = false;
}

void VirtualHidDevice::setInputReportCallback(InputReportCallback callback) {
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
}

HidStatus VirtualHidDevice::setReport(HidReportType type, std::uint32_t reportID,
                                      const Bytes& report) {
    std::shared_ptr<HidProtocolModel> model;
    double delay = 0;
    {
        std::lock_guard lock(mutex_);
        if (!attached_) return HidStatus::noDevice;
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
        if (!attached_) return HidStatus::noDevice;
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
    std::weak_ptr<VirtualHidDevice> weak = weak_from_this();
    mainLoop_.post([weak, report = std::move(report)] {
        auto self = weak.lock();
        if (!self) return;
        InputReportCallback callback;
        {
            std::lock_guard lock(self->mutex_);
            // Checked when the report arrives, so that a driver that unscheduled and let go
            // of the device meanwhile hears nothing.
            if (!self->attached_ || self->openCount_ == 0 || !self->scheduled_) return;
            callback = self->callback_;
        }
        if (callback) callback(HidStatus::success, report.reportID, report.bytes);
    });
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
        if (!attached_) return;
        delay = replyDelay_;
    }
    deliver({SimInputReport{reportID, std::move(bytes)}}, delay);
}

std::vector<SimReceivedReport> VirtualHidDevice::receivedReports() const {
    std::lock_guard lock(mutex_);
    return received_;
}

int VirtualHidDevice::openCount() const {
    std::lock_guard lock(mutex_);
    return openCount_;
}

int VirtualHidDevice::elementValueReads() const {
    std::lock_guard lock(mutex_);
    return elementValueReads_;
}

bool VirtualHidDevice::isScheduled() const {
    std::lock_guard lock(mutex_);
    return scheduled_;
}

bool VirtualHidDevice::hasInputReportCallback() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(callback_);
}

bool VirtualHidDevice::isAttached() const {
    std::lock_guard lock(mutex_);
    return attached_;
}

void VirtualHidDevice::detach() {
    std::lock_guard lock(mutex_);
    attached_ = false;
}

}  // namespace clikora::platform::sim
