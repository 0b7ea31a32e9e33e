#include "drivers/logitech/LogitechHIDPPInterface.h"

namespace clikora {

namespace {
constexpr std::int64_t kLogitechVendorID = 0x046D;
// A HID++ long report: the report id and 19 bytes.
constexpr std::int64_t kLongReportSize = 20;
}  // namespace

std::shared_ptr<LogitechHIDPPInterface> LogitechHIDPPInterface::make(
    const platform::HidDeviceRef& device, std::set<std::uint16_t> featureBlacklist,
    const MouseDriverEnvironment& environment) {
    if (!device) return nullptr;
    const auto location = device->integerProperty("LocationID");
    const auto outputSize = device->integerProperty("MaxOutputReportSize");
    if (!location || !outputSize || *outputSize < kLongReportSize) return nullptr;
    auto driver = std::make_shared<LogitechHIDPPInterface>(
        Token{}, device, *location, std::move(featureBlacklist), environment.clock);
    std::weak_ptr<LogitechHIDPPInterface> weak = driver;
    driver->opened_ = OpenedHidDevice::open(
        device, [weak](platform::HidStatus status, std::uint32_t id, const platform::Bytes& bytes) {
            if (auto self = weak.lock()) self->inputReport(status, id, bytes);
        });
    if (!driver->opened_) return nullptr;
    return driver;
}

LogitechHIDPPInterface::LogitechHIDPPInterface(Token, platform::HidDeviceRef device,
                                               std::int64_t locationID,
                                               std::set<std::uint16_t> featureBlacklist,
                                               platform::Clock& clock)
    : device_(std::move(device)),
      locationID_(locationID),
      featureBlacklist_(std::move(featureBlacklist)),
      log_(std::make_shared<ProbeLog>(clock)) {}

LogitechHIDPPInterface::~LogitechHIDPPInterface() = default;

bool LogitechHIDPPInterface::represents(const platform::HidDevice& device) const {
    return &device == device_.get();
}

std::int64_t LogitechHIDPPInterface::bindingScore(const MouseDeviceTarget& target) const {
    if (target.locationID != locationID_ || target.vendorID != kLogitechVendorID) return 0;
    return target.device && represents(*target.device) ? 100 : 80;
}

std::shared_ptr<MouseDeviceDriver> LogitechHIDPPInterface::makeSession(
    const MouseDeviceTarget& target) {
    if (bindingScore(target) < 1) return nullptr;
    std::lock_guard lock(mutex_);
    auto& session = sessions_[target.identifier];
    if (!session) {
        session = std::make_shared<LogitechHIDPPSession>(
            std::static_pointer_cast<LogitechHIDPPInterface>(shared_from_this()), target);
    }
    return session;
}

// The HID++ transport and its feature handling come with the HID++ driver; until then the
// interface reads nothing from the mouse.
MouseDriverMetrics LogitechHIDPPInterface::readMetrics(MouseDriverMetricFields) {
    return {};
}

void LogitechHIDPPInterface::inputReport(platform::HidStatus, std::uint32_t,
                                         const platform::Bytes&) {}

LogitechHIDPPSession::LogitechHIDPPSession(std::weak_ptr<LogitechHIDPPInterface> interface,
                                           MouseDeviceTarget target)
    : interface_(std::move(interface)), target_(std::move(target)) {}

std::int64_t LogitechHIDPPSession::locationID() const {
    if (auto interface = interface_.lock()) return interface->locationID();
    return target_.locationID.value_or(0);
}

std::string LogitechHIDPPSession::sessionKey() const {
    return driverID() + "|" + std::to_string(locationID()) + "|" + target_.identifier;
}

std::shared_ptr<ProbeLog> LogitechHIDPPSession::probeLog() const {
    if (auto interface = interface_.lock()) return interface->probeLog();
    return nullptr;
}

bool LogitechHIDPPSession::represents(const platform::HidDevice& device) const {
    return &device == target_.device.get();
}

MouseDriverMetrics LogitechHIDPPSession::readMetrics(MouseDriverMetricFields) {
    return {};
}

}  // namespace clikora
