#include "drivers/steelseries/SteelSeriesMouseDriver.h"

namespace clikora {

namespace {

constexpr std::int64_t kSteelSeriesVendorID = 0x1038;
// Vendor-defined usage pages start here.
constexpr std::int64_t kVendorUsagePage = 0xFF00;

std::vector<std::int64_t> defaultDpiOptions() {
    std::vector<std::int64_t> list;
    for (std::int64_t dpi = 100; dpi <= 18000; dpi += 100) list.push_back(dpi);
    return list;
}

// Version 1 (and an unknown version) frames are 32 bytes, later ones 64; the report id is not
// part of the output report's size.
std::int64_t frameLength(const std::optional<std::int64_t>& version) {
    return version && *version >= 2 ? 64 : 32;
}

}  // namespace

std::shared_ptr<SteelSeriesMouseDriver> SteelSeriesMouseDriver::make(
    const platform::HidDeviceRef& device, const MouseDriverConfiguration& configuration,
    const MouseDriverEnvironment& environment) {
    if (!device) return nullptr;
    const auto location = device->integerProperty("LocationID");
    if (!location) return nullptr;
    const auto& version = configuration.protocolVersion;
    if (version && (*version < 1 || *version > 4)) return nullptr;
    if (device->integerProperty("MaxOutputReportSize").value_or(0) < frameLength(version) - 1) {
        return nullptr;
    }
    auto driver = std::make_shared<SteelSeriesMouseDriver>(device, *location, configuration,
                                                           environment.clock);
    std::weak_ptr<SteelSeriesMouseDriver> weak = driver;
    driver->opened_ = OpenedHidDevice::open(
        device, [weak](platform::HidStatus status, std::uint32_t id, const platform::Bytes& bytes) {
            if (auto self = weak.lock()) self->inputReport(status, id, bytes);
        });
    if (!driver->opened_) return nullptr;
    return driver;
}

SteelSeriesMouseDriver::SteelSeriesMouseDriver(platform::HidDeviceRef device,
                                               std::int64_t locationID,
                                               const MouseDriverConfiguration& configuration,
                                               platform::Clock& clock)
    : device_(std::move(device)),
      locationID_(locationID),
      productID_(device_->integerProperty("ProductID")),
      primaryUsagePage_(device_->integerProperty("PrimaryUsagePage")),
      protocolVersion_(configuration.protocolVersion),
      dpiStep_(configuration.dpiStep),
      writePolicy_(configuration.protocolVersion ? MouseDriverWritePolicy::runtimeCapabilities
                                                 : MouseDriverWritePolicy::verifiedRoundTrip),
      dpiOptions_(configuration.dpiOptions.value_or(defaultDpiOptions())),
      pollingRates_(configuration.pollingRateOptions.value_or(
          std::vector<std::int64_t>{125, 250, 500, 1000})),
      log_(std::make_shared<ProbeLog>(clock)) {}

bool SteelSeriesMouseDriver::represents(const platform::HidDevice& device) const {
    return &device == device_.get();
}

std::int64_t SteelSeriesMouseDriver::bindingScore(const MouseDeviceTarget& target) const {
    const bool sameMouse = target.locationID == locationID_ &&
                           target.vendorID == kSteelSeriesVendorID &&
                           target.productID == productID_;
    if (sameMouse && primaryUsagePage_ && *primaryUsagePage_ >= kVendorUsagePage) return 110;
    if (target.device && represents(*target.device)) return 100;
    return sameMouse ? 90 : 0;
}

// The versioned protocol comes with the SteelSeries driver; until then nothing is read.
MouseDriverMetrics SteelSeriesMouseDriver::readMetrics(MouseDriverMetricFields) {
    return {};
}

void SteelSeriesMouseDriver::inputReport(platform::HidStatus, std::uint32_t,
                                         const platform::Bytes&) {}

}  // namespace clikora
