#include "drivers/razer/RazerMouseDriver.h"

namespace clikora {

namespace {
constexpr std::int64_t kRazerVendorID = 0x1532;
constexpr std::int64_t kFeatureReportSize = 90;
}  // namespace

std::shared_ptr<RazerMouseDriver> RazerMouseDriver::make(
    const platform::HidDeviceRef& device,
    std::optional<std::vector<std::int64_t>> pollingRateOverride,
    std::optional<std::uint8_t> transactionID, const MouseDriverEnvironment& environment) {
    if (!device) return nullptr;
    const auto location = device->integerProperty("LocationID");
    if (!location || device->integerProperty("MaxFeatureReportSize") != kFeatureReportSize) {
        return nullptr;
    }
    return std::make_shared<RazerMouseDriver>(
        Made{device, *location, std::move(pollingRateOverride), transactionID,
             device->integerProperty("ProductID"), device->textProperty("Transport")},
        environment.clock);
}

RazerMouseDriver::RazerMouseDriver(Made made, platform::Clock& clock)
    : device_(std::move(made.device)),
      locationID_(made.locationID),
      pollingRateOverride_(std::move(made.pollingRateOverride)),
      transactionID_(made.transactionID),
      productID_(made.productID),
      transport_(std::move(made.transport)),
      log_(std::make_shared<ProbeLog>(clock)) {}

// The protocol's own rates come with the Razer driver; until then only the catalog's.
std::vector<std::int64_t> RazerMouseDriver::pollingRateOptions() const {
    return pollingRateOverride_.value_or(std::vector<std::int64_t>{});
}

bool RazerMouseDriver::represents(const platform::HidDevice& device) const {
    return &device == device_.get();
}

std::int64_t RazerMouseDriver::bindingScore(const MouseDeviceTarget& target) const {
    if (target.device && represents(*target.device)) return 100;
    if (target.locationID == locationID_ && target.vendorID == kRazerVendorID &&
        target.productID == productID_) {
        return 90;
    }
    return 0;
}

MouseDriverMetrics RazerMouseDriver::readMetrics(MouseDriverMetricFields) {
    return {};
}

}  // namespace clikora
