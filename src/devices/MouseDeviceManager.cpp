#include "devices/MouseDeviceManager.h"

#include <algorithm>

#include "drivers/MouseDeviceDriverFactory.h"
#include "settings/Config.h"
#include "support/DisplayText.h"
#include "support/Text.h"

namespace clikora {

namespace {

std::string key(std::string_view suffix) {
    return std::string(Config::bundleIdentifier) + std::string(suffix);
}

bool hasAttachment(const std::optional<std::string>& driverID, MouseDriverAttachment kind) {
    return driverID && MouseDeviceDriverFactory::attachment(*driverID) == kind;
}

}  // namespace

MouseDeviceManager::MouseDeviceManager(MouseDeviceManagerDependencies dependencies)
    : mainLoop_(dependencies.mainLoop),
      clock_(dependencies.clock),
      defaults_(dependencies.defaults),
      connectedDevices(*this, {}),
      managedDeviceIDs(*this, {}),
      menuBarDeviceDisplayModes(*this, {}),
      menuBarDeviceInfoFields(*this, {}),
      updateError(*this, std::nullopt),
      managedDeviceIDsKey(key(".managedMouseDeviceIDs")),
      menuBarDeviceIDsKey(key(".menuBarMouseDeviceIDs")),
      menuBarDeviceDisplayModesKey(key(".menuBarMouseDeviceDisplayModes")),
      menuBarDeviceInfoFieldsKey(key(".menuBarMouseDeviceInfoFields")),
      menuBarDeviceInfoFieldsVersionKey(key(".menuBarMouseDeviceInfoFieldsVersion")),
      deviceNamesKey(key(".mouseDeviceNames")),
      catalog_(std::move(dependencies.catalog)),
      analytics_(dependencies.analytics),
      lifetime_(std::make_shared<Lifetime>(Lifetime{this})),
      metricsQueue_(key(".mouseDeviceMetrics"), dependencies.clock) {
    loadChoices();
    if (dependencies.hid) {
        hidManager_ = dependencies.hid->makeManager();
        protocolHIDManager_ = dependencies.hid->makeManager();
    }
    if (hidManager_) {
        hidManager_->setDeviceMatching(
            platform::HidMatchingDictionary{{"DeviceUsagePage", 1}, {"DeviceUsage", 2}});
    }
    if (protocolHIDManager_) {
        protocolHIDManager_->setDeviceMatchingMultiple(catalog_.protocolMatchingDictionaries());
    }
    // Every report, of either manager, arrival or removal, leads to one complete pass.
    for (auto* manager : {hidManager_.get(), protocolHIDManager_.get()}) {
        if (!manager) continue;
        manager->setDeviceMatchingCallback(
            [this](const platform::HidDeviceRef&) { queueRefresh(); });
        manager->setDeviceRemovalCallback(
            [this](const platform::HidDeviceRef&) { queueRefresh(); });
    }
    for (auto* manager : {hidManager_.get(), protocolHIDManager_.get()}) {
        if (manager) manager->scheduleWithMainRunLoop();
    }
    for (auto* manager : {hidManager_.get(), protocolHIDManager_.get()}) {
        if (manager) (void)manager->open();
    }
    refresh();
}

MouseDeviceManager::~MouseDeviceManager() {
    lifetime_.reset();
    for (auto* manager : {hidManager_.get(), protocolHIDManager_.get()}) {
        if (manager) manager->unscheduleFromMainRunLoop();
    }
    for (auto* manager : {hidManager_.get(), protocolHIDManager_.get()}) {
        if (manager) manager->close();
    }
}

// The callback runs inside the HID manager's delivery; the pass runs on a later turn, when the
// manager's device set is complete.
void MouseDeviceManager::queueRefresh() {
    mainLoop_.post([weak = std::weak_ptr<Lifetime>(lifetime_)] {
        if (auto lifetime = weak.lock()) lifetime->manager->refresh();
    });
}

void MouseDeviceManager::refresh() {
    refreshProtocolDrivers();
    if (!hidManager_) {
        if (!connectedDevices.get().empty()) connectedDevices.set({});
        hidDevicesByID_.clear();
        driversByDeviceID_.clear();
        return;
    }

    std::map<std::string, MouseDevice> devices;
    std::map<std::string, platform::HidDeviceRef> hidDevices;
    std::map<std::string, std::shared_ptr<MouseDeviceDriver>> drivers;
    for (const auto& hidDevice : hidManager_->copyDevices()) {
        if (!hidDevice) continue;
        const auto target = mouseDeviceTarget(hidDevice);
        auto quirk = catalog_.quirk(*hidDevice);
        const auto family = catalog_.protocolFamily(*hidDevice);
        auto logical = logicalDeviceDriver(target, quirk, family);
        // Asked for every mouse: a receiver's driver keeps one session per mouse it was offered.
        auto candidate = protocolInterfaceCandidate(target);
        auto driver = logical ? std::move(logical) : std::move(candidate);
        std::optional<std::string> driverID;
        if (driver) driverID = driver->driverID();
        if (!quirk && driver) quirk = catalog_.quirk(*hidDevice, *driverID);
        const auto* effectiveQuirk = quirk ? &*quirk : nullptr;
        const auto level = catalog_.supportLevel(
            effectiveQuirk, driverID, MouseDevice::hardwareID(target.vendorID, target.productID));
        auto device = makeDevice(hidDevice, driver, effectiveQuirk, level);
        if (!device) continue;
        const auto id = device->id;
        devices.insert_or_assign(id, std::move(*device));
        hidDevices.insert_or_assign(id, hidDevice);
        if (driver) drivers.insert_or_assign(id, std::move(driver));
    }

    std::vector<MouseDevice> sorted;
    sorted.reserve(devices.size());
    for (auto& [id, device] : devices) sorted.push_back(std::move(device));
    std::sort(sorted.begin(), sorted.end(), displayOrderBefore);
    if (sorted != connectedDevices.get()) connectedDevices.set(std::move(sorted));
    // Only what this pass changed is read: a driverless mouse on a HID device not seen before,
    // or one that has just lost its driver. The live passes keep the others up to date, and a
    // mouse with a driver is its driver's to read.
    std::vector<std::string> toRead;
    for (const auto& [id, device] : hidDevices) {
        if (drivers.count(id) != 0) continue;
        const auto before = hidDevicesByID_.find(id);
        if (before == hidDevicesByID_.end() || before->second != device ||
            driversByDeviceID_.count(id) != 0) {
            toRead.push_back(id);
        }
    }
    hidDevicesByID_ = std::move(hidDevices);
    driversByDeviceID_ = std::move(drivers);
    releaseVerificationsOfLostMice();
    trackDetectedDevices(connectedDevices.get());
    readHidMetrics(toRead);
}

void MouseDeviceManager::refreshProtocolDrivers() {
    if (!protocolHIDManager_) {
        protocolDriversByLocation_.clear();
        return;
    }
    const MouseDriverEnvironment environment{clock_};
    std::map<std::int64_t, std::vector<std::shared_ptr<MouseDeviceDriver>>> rebuilt;
    for (const auto& interface : protocolHIDManager_->copyDevices()) {
        if (!interface) continue;
        const auto location = intProperty(*interface, "LocationID");
        if (!location) continue;
        const auto quirk = catalog_.quirk(*interface);
        const auto family = catalog_.protocolFamily(*interface);
        std::optional<std::string> chosen;
        if (quirk && hasAttachment(quirk->driver, MouseDriverAttachment::protocolInterface)) {
            chosen = quirk->driver;
        } else if (family &&
                   hasAttachment(family->driver, MouseDriverAttachment::protocolInterface)) {
            chosen = family->driver;
        } else {
            continue;
        }
        auto& list = rebuilt[*location];
        std::shared_ptr<MouseDeviceDriver> driver;
        if (auto old = protocolDriversByLocation_.find(*location);
            old != protocolDriversByLocation_.end()) {
            for (const auto& existing : old->second) {
                if (existing->driverID() == *chosen && existing->represents(*interface)) {
                    driver = existing;
                    break;
                }
            }
        }
        if (!driver) {
            driver = MouseDeviceDriverFactory::make(
                *chosen, interface, environment,
                DeviceCatalog::configuration(*chosen, family ? &*family : nullptr,
                                             quirk ? &*quirk : nullptr));
        }
        if (driver) list.push_back(std::move(driver));
    }
    // A location whose interfaces all went without a driver keeps no empty list.
    std::erase_if(rebuilt, [](const auto& entry) { return entry.second.empty(); });
    protocolDriversByLocation_ = std::move(rebuilt);
}

MouseDeviceTarget MouseDeviceManager::mouseDeviceTarget(
    const platform::HidDeviceRef& device) const {
    return MouseDeviceTarget{
        device,
        deviceIdentifier(*device),
        intProperty(*device, "VendorID"),
        intProperty(*device, "ProductID"),
        stringProperty(*device, "Product").value_or(std::string(kUnknownMouseName)),
        intProperty(*device, "LocationID"),
    };
}

std::shared_ptr<MouseDeviceDriver> MouseDeviceManager::logicalDeviceDriver(
    const MouseDeviceTarget& target, const std::optional<CatalogDeviceQuirk>& quirk,
    const std::optional<ProtocolFamilyDefinition>& family) {
    std::optional<std::string> chosen;
    if (quirk && hasAttachment(quirk->driver, MouseDriverAttachment::logicalDevice)) {
        chosen = quirk->driver;
    } else if (family && hasAttachment(family->driver, MouseDriverAttachment::logicalDevice)) {
        chosen = family->driver;
    } else {
        return nullptr;
    }
    if (auto existing = driversByDeviceID_.find(target.identifier);
        existing != driversByDeviceID_.end() && existing->second->driverID() == *chosen &&
        existing->second->represents(*target.device)) {
        return existing->second;
    }
    return MouseDeviceDriverFactory::make(
        *chosen, target.device, MouseDriverEnvironment{clock_},
        DeviceCatalog::configuration(*chosen, family ? &*family : nullptr,
                                     quirk ? &*quirk : nullptr));
}

std::shared_ptr<MouseDeviceDriver> MouseDeviceManager::protocolInterfaceCandidate(
    const MouseDeviceTarget& target) {
    if (!target.locationID) return nullptr;
    const auto list = protocolDriversByLocation_.find(*target.locationID);
    if (list == protocolDriversByLocation_.end()) return nullptr;
    std::vector<std::pair<std::int64_t, MouseDeviceDriver*>> scored;
    for (const auto& driver : list->second) {
        if (const auto score = driver->bindingScore(target); score > 0) {
            scored.emplace_back(score, driver.get());
        }
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [score, driver] : scored) {
        if (auto session = driver->makeSession(target)) return session;
    }
    return nullptr;
}

std::optional<MouseDevice> MouseDeviceManager::makeDevice(
    const platform::HidDeviceRef& hidDevice, const std::shared_ptr<MouseDeviceDriver>& driver,
    const CatalogDeviceQuirk* quirk, DeviceSupportLevel supportLevel) {
    const auto& device = *hidDevice;
    const auto productName =
        stringProperty(device, "Product").value_or(std::string(kUnknownMouseName));
    const auto manufacturer = stringProperty(device, "Manufacturer");
    const auto rawTransport = stringProperty(device, "Transport");
    const auto name = asciiLowercased(productName);
    const auto transport = asciiLowercased(rawTransport.value_or(""));
    if (boolProperty(device, "Built-In") || containsText(name, "trackpad") ||
        containsText(name, "internal") || transport == "fifo" || transport == "spi") {
        return std::nullopt;
    }
    if (containsText(name, "keyboard") && !containsText(name, "mouse")) return std::nullopt;

    MouseDevice result;
    result.vendorID = intProperty(device, "VendorID");
    result.productID = intProperty(device, "ProductID");
    result.locationID = intProperty(device, "LocationID");
    result.serialNumber = stringProperty(device, "SerialNumber");
    result.id = deviceIdentifier(device);
    const auto cached = cachedMetrics_.find(result.id);
    const CachedMouseMetrics* cache = cached == cachedMetrics_.end() ? nullptr : &cached->second;

    // The HID battery and DPI readings may block, so they arrive after the pass from the device
    // I/O queue (readHidMetrics); until then the mouse shows what is cached for it.
    if (cache) {
        result.batteryPercent = cache->batteryPercent;
        result.dpi = cache->dpi;
        result.dpiOptions = cache->dpiOptions;
        result.lightingZones = cache->lightingZones;
        result.modelName = cache->modelName;
    }
    if (!result.modelName && quirk) result.modelName = quirk->name;
    for (const auto& listed : connectedDevices.get()) {
        if (listed.id == result.id) {
            result.pollingRateHz = listed.pollingRateHz;
            break;
        }
    }

    result.connectionType = connectionType(rawTransport, productName, driver.get());
    if (auto state = connectionStates_.find(result.id); state != connectionStates_.end()) {
        result.isConnected = state->second;
    } else if (!(driver && driver->reportsConnectionState() &&
                 result.connectionType != MouseConnectionType::bluetooth)) {
        result.isConnected = true;
    }
    cachedMetrics_.insert_or_assign(
        result.id, CachedMouseMetrics{result.batteryPercent, result.dpi, result.dpiOptions,
                                      result.modelName, result.lightingZones});

    // What the mouse calls itself is shown and printed, so it is made harmless here, once; its
    // identifier and the tests above keep the texts as read.
    const auto shown = [](const std::optional<std::string>& text) {
        return text ? std::optional(displayText(*text)) : std::nullopt;
    };
    result.productName = displayText(productName);
    result.manufacturer = shown(manufacturer);
    result.serialNumber = shown(result.serialNumber);
    result.supportLevel = supportLevel;
    if (quirk) result.catalogID = quirk->id;
    result.driverID = driver  ? std::optional(driver->driverID())
                      : quirk ? quirk->driver
                              : std::nullopt;
    result.driverActive = driver != nullptr;
    result.rawTransport = shown(rawTransport);
    result.buttonCount = buttonCount(device);
    result.versionNumber = intProperty(device, "VersionNumber");
    result.primaryUsagePage = intProperty(device, "PrimaryUsagePage");
    result.primaryUsage = intProperty(device, "PrimaryUsage");
    result.maxInputReportSize = intProperty(device, "MaxInputReportSize");
    result.maxOutputReportSize = intProperty(device, "MaxOutputReportSize");
    result.maxFeatureReportSize = intProperty(device, "MaxFeatureReportSize");
    result.canChangeDPI = writeAllowed(MouseDriverSetting::dpi, result.id, driver.get());
    result.canChangePollingRate =
        writeAllowed(MouseDriverSetting::pollingRate, result.id, driver.get());
    if (driver) result.verifiedUserCount = catalog_.verifiedUserCount(result.hardwareID());
    return result;
}

bool MouseDeviceManager::driverSupports(MouseDriverSetting setting,
                                        const MouseDeviceDriver& driver) {
    return setting == MouseDriverSetting::dpi ? driver.canChangeDPI()
                                              : driver.canChangePollingRate();
}

bool MouseDeviceManager::writeAllowed(MouseDriverSetting setting, const std::string& deviceID,
                                      const MouseDeviceDriver* driver) const {
    if (!driver || !driverSupports(setting, *driver)) return false;
    if (driver->writePolicy() == MouseDriverWritePolicy::runtimeCapabilities) return true;
    const auto entry = writeVerifications_.find(deviceID);
    if (entry == writeVerifications_.end()) return false;
    const auto result = entry->second.results.find(setting);
    return result != entry->second.results.end() && result->second;
}

// Element values and registry searches can wait on the device (on Linux each battery element
// is a feature-report request), so the mice are read on the device I/O queue and the readings
// merged back on the main thread.
void MouseDeviceManager::readHidMetrics(const std::vector<std::string>& deviceIDs) {
    if (deviceIDs.empty()) return;
    std::vector<HidReading> readings;
    readings.reserve(deviceIDs.size());
    for (const auto& id : deviceIDs) readings.push_back({id, hidDevicesByID_.at(id), {}, {}});
    metricsQueue_.async([weak = std::weak_ptr<Lifetime>(lifetime_), &mainLoop = mainLoop_,
                         readings = std::move(readings)]() mutable {
        for (auto& reading : readings) {
            reading.batteryPercent = batteryPercent(*reading.device);
            reading.dpi = dpi(*reading.device);
        }
        mainLoop.post([weak, readings = std::move(readings)] {
            if (auto lifetime = weak.lock()) lifetime->manager->applyHidReadings(readings);
        });
    });
}

void MouseDeviceManager::applyHidReadings(const std::vector<HidReading>& readings) {
    auto devices = connectedDevices.get();
    for (const auto& reading : readings) {
        if (!reading.batteryPercent && !reading.dpi) continue;
        // A mouse plugged in again meanwhile has another HID device, and one that got a driver
        // meanwhile is the driver's to read: the reading is stale.
        const auto listed = hidDevicesByID_.find(reading.id);
        if (listed == hidDevicesByID_.end() || listed->second != reading.device ||
            driversByDeviceID_.count(reading.id) != 0) {
            continue;
        }
        auto device = std::find_if(devices.begin(), devices.end(),
                                   [&](const MouseDevice& d) { return d.id == reading.id; });
        if (device == devices.end()) continue;
        const auto battery =
            reading.batteryPercent ? reading.batteryPercent : device->batteryPercent;
        const auto dpi = reading.dpi ? reading.dpi : device->dpi;
        *device = device->updatingMetrics(battery, dpi, device->pollingRateHz, device->modelName,
                                          device->dpiOptions, device->canChangePollingRate,
                                          device->lightingZones, device->isConnected, std::nullopt,
                                          std::nullopt);
        auto& cache = cachedMetrics_[reading.id];
        cache.batteryPercent = battery;
        cache.dpi = dpi;
    }
    if (devices != connectedDevices.get()) connectedDevices.set(std::move(devices));
}

}  // namespace clikora
