#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/AnalyticsClient.h"
#include "devices/DeviceCatalog.h"
#include "devices/MenuBarDeviceDisplayMode.h"
#include "devices/MenuBarDeviceInfoField.h"
#include "devices/MouseDevice.h"
#include "drivers/MouseDeviceDriver.h"
#include "platform/Clock.h"
#include "platform/HidManager.h"
#include "platform/RunLoop.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "state/Observable.h"

namespace clikora {

namespace platform {
class Bundle;
}

// What the device manager works with. `hid` is null on a platform without a HID backend: the
// manager then lists no mice. Without `analytics` the device events go nowhere.
struct MouseDeviceManagerDependencies {
    platform::HidService* hid;
    platform::RunLoop& mainLoop;
    platform::Clock& clock;
    platform::UserDefaults& defaults;
    DeviceCatalog catalog;
    AnalyticsClient* analytics = nullptr;
};

// The last driver metrics of a mouse, kept across refreshes and absences.
struct CachedMouseMetrics {
    std::optional<std::int64_t> batteryPercent;
    std::optional<std::int64_t> dpi;
    std::vector<std::int64_t> dpiOptions;
    std::optional<std::string> modelName;
    std::vector<MouseLightingZone> lightingZones;
    bool operator==(const CachedMouseMetrics&) const = default;
};

// Where a mouse's current battery and DPI came from: "driver", "hid_registry" or, for the
// battery only, "ble_standard".
struct MouseMetricSources {
    std::optional<std::string> battery;
    std::optional<std::string> dpi;
    bool operator==(const MouseMetricSources&) const = default;
};

// When the driverless reads of one mouse were last tried, in seconds of the manager's clock.
struct GenericMetricSchedule {
    std::optional<double> lastBatteryAttempt;
    std::optional<double> lastDPIAttempt;
};

// What the round trips of one mouse's DPI and polling-rate writes have shown so far. Kept for
// the life of the manager, through absences and driver changes of the mouse.
struct WriteVerificationState {
    // true: a round trip was confirmed; false: rejected; no entry: nothing conclusive yet.
    std::map<MouseDriverSetting, bool> results;
    // Inconclusive round trips per setting; a setting is given up at the limit.
    std::map<MouseDriverSetting, int> attempts;
    // Earliest time, on the manager's clock, for the next batch after an inconclusive one.
    std::optional<double> retryAfter;
    // A batch is on the device I/O queue and its completion has not been applied yet.
    bool inProgress = false;
    bool operator==(const WriteVerificationState&) const = default;
};

// Progress of one mouse's capabilities event since it was last detected.
struct CapabilityReportState {
    double firstAttempt = 0;  // the manager's clock, at the mouse's first metric result
    bool reported = false;
};

// The values a live read starts from and ends with.
struct LiveMetricValues {
    std::optional<bool> isConnected;
    std::optional<std::int64_t> batteryPercent;
    std::optional<std::int64_t> dpi;
    std::optional<std::int64_t> pollingRateHz;
    std::optional<std::string> modelName;
    std::vector<std::int64_t> dpiOptions;
    std::vector<MouseLightingZone> lightingZones;
    bool operator==(const LiveMetricValues&) const = default;
};

// What a live pass hands to the device I/O queue for one mouse.
struct LiveReadJob {
    std::string id;
    platform::HidDeviceRef device;
    std::shared_ptr<MouseDeviceDriver> driver;
    MouseDriverMetricFields fields;
    LiveMetricValues values;
    MouseConnectionType connectionType = MouseConnectionType::unknown;
};

// What comes back for one mouse.
struct LiveReadResult {
    std::string id;
    platform::HidDeviceRef device;
    std::shared_ptr<MouseDeviceDriver> driver;
    LiveMetricValues values;
    MouseMetricSources sources;
    bool operator==(const LiveReadResult&) const = default;
};

// The values the driverless readers found in one read; absent when not read or not found.
struct DriverlessReadings {
    std::optional<std::int64_t> registryBattery;
    std::optional<std::int64_t> bluetoothBattery;
    std::optional<std::int64_t> genericDPI;
};

// The observable device store: finds mice through two HID managers (the mice themselves and
// the vendor interfaces the catalog names), names each by a device identifier, attaches
// drivers, publishes the sorted device list and keeps the user's choices per mouse. Its state
// belongs to the main thread; blocking device I/O runs on its serial device I/O queue.
class MouseDeviceManager : public ObservableStore {
public:
    static constexpr std::string_view kUnknownMouseName = "Unknown Mouse";
    // The info-field format this program writes; version 1 had no battery field.
    static constexpr std::int64_t kMenuBarInfoFieldsVersion = 2;

    // Loads the choices, opens both HID managers and runs the first discovery pass.
    explicit MouseDeviceManager(MouseDeviceManagerDependencies dependencies);
    // Detaches and closes both HID managers before anything else goes.
    ~MouseDeviceManager();
    MouseDeviceManager(const MouseDeviceManager&) = delete;
    MouseDeviceManager& operator=(const MouseDeviceManager&) = delete;

private:
    platform::RunLoop& mainLoop_;
    platform::Clock& clock_;
    platform::UserDefaults& defaults_;

public:
    // Published, in declaration order.
    Property<std::vector<MouseDevice>> connectedDevices;
    Property<std::set<std::string>> managedDeviceIDs;
    Property<std::map<std::string, MenuBarDeviceDisplayMode>> menuBarDeviceDisplayModes;
    Property<std::map<std::string, std::set<MenuBarDeviceInfoField>>> menuBarDeviceInfoFields;
    Property<std::optional<std::string>> updateError;

    // User-defaults keys.
    const std::string managedDeviceIDsKey;
    const std::string menuBarDeviceIDsKey;  // the older menu-bar list, read for migration only
    const std::string menuBarDeviceDisplayModesKey;
    const std::string menuBarDeviceInfoFieldsKey;
    const std::string menuBarDeviceInfoFieldsVersionKey;
    const std::string deviceNamesKey;

    // One complete discovery pass; publishes the list only when it changed.
    void refresh();

    // Choices.
    std::vector<MouseDevice> managedDevices() const;
    std::vector<MouseDevice> availableDevices() const;
    std::string displayName(const MouseDevice& device) const;
    void setDisplayName(std::string_view name, const std::string& deviceID);
    void addDevice(const std::string& deviceID);
    void removeDevice(const std::string& deviceID);
    MenuBarDeviceDisplayMode menuBarDisplayMode(const std::string& deviceID) const;
    void setMenuBarDisplayMode(MenuBarDeviceDisplayMode mode, const std::string& deviceID);
    bool isMenuBarInfoFieldVisible(MenuBarDeviceInfoField field, const std::string& deviceID) const;
    bool hasVisibleMenuBarInfo(const std::string& deviceID) const;
    void setMenuBarInfoFieldVisible(MenuBarDeviceInfoField field, bool isVisible,
                                    const std::string& deviceID);
    const std::map<std::string, std::string>& deviceNames() const { return deviceNames_; }

    // HID property readers; no state, any thread.
    static std::optional<std::int64_t> intProperty(const platform::HidDevice& device,
                                                   std::string_view key);
    static std::optional<std::string> stringProperty(const platform::HidDevice& device,
                                                     std::string_view key);
    static bool boolProperty(const platform::HidDevice& device, std::string_view key);
    static std::optional<std::int64_t> registryIntProperty(const platform::HidDevice& device,
                                                           std::string_view key,
                                                           bool searchingChildren);
    static std::string deviceIdentifier(const platform::HidDevice& device);
    static MouseConnectionType connectionType(const std::optional<std::string>& rawTransport,
                                              std::string_view productName,
                                              const MouseDeviceDriver* driver);
    static std::int64_t buttonCount(const platform::HidDevice& device);

    // Driverless readings of a mouse. They may block on the device (element values, registry
    // searches), so the manager calls them on its device I/O queue only.
    static std::optional<std::int64_t> batteryPercent(platform::HidDevice& device);
    static std::optional<std::int64_t> dpi(const platform::HidDevice& device);
    // The standard Bluetooth LE battery level through the installed transport; waits up to 4 s.
    static std::optional<std::int64_t> standardBluetoothBattery(const platform::HidDevice& device);

    // Changes the devices page asks for. A refusal publishes its text in `updateError`; an
    // accepted request goes to the device I/O queue and its answer arrives later.
    std::vector<std::int64_t> pollingRateOptions(const MouseDevice& device) const;
    bool setDPI(std::int64_t dpi, const std::string& deviceID);
    void setPollingRate(std::int64_t hz, const std::string& deviceID);
    bool setLighting(const MouseLightingZone& zone, const std::string& deviceID);
    void clearUpdateError() { updateError.set(std::nullopt); }

    // The plain-text support report about a listed mouse; none when the mouse is not listed or
    // its HID device is no longer held. Asks the mouse nothing.
    std::optional<std::string> deviceReport(const std::string& deviceID,
                                            const platform::Bundle& bundle) const;

    // Live values, for whoever watches them. No timer runs while nobody does.
    std::optional<double> liveRefreshInterval() const;
    std::set<std::string> liveMetricDeviceIDs() const;
    MouseDriverMetricFields liveMetricFields(const std::string& deviceID) const;
    void setLiveUpdateDeviceID(const std::optional<std::string>& deviceID);
    void setDevicePageUpdatesEnabled(bool enabled);
    void setMenuBarUpdateDeviceIDs(const std::set<std::string>& deviceIDs);
    void refreshLiveMetrics();
    bool liveRefreshInProgress() const { return liveRefreshInProgress_; }
    const std::map<std::string, bool>& connectionStates() const { return connectionStates_; }
    const std::map<std::string, MouseMetricSources>& metricSources() const {
        return metricSources_;
    }
    // One mouse's result from what its driver and the driverless readers gave.
    static LiveReadResult composeLiveResult(const LiveReadJob& job,
                                            const std::optional<MouseDriverMetrics>& metrics,
                                            const DriverlessReadings& readings);

    // Driver attachment and device building.
    MouseDeviceTarget mouseDeviceTarget(const platform::HidDeviceRef& device) const;
    std::optional<MouseDevice> makeDevice(const platform::HidDeviceRef& device,
                                          const std::shared_ptr<MouseDeviceDriver>& driver,
                                          const CatalogDeviceQuirk* quirk,
                                          DeviceSupportLevel supportLevel);
    // Whether the driver can change the setting at all, verified or not.
    static bool driverSupports(MouseDriverSetting setting, const MouseDeviceDriver& driver);
    // Whether a DPI or polling-rate write may go to the mouse now.
    bool writeAllowed(MouseDriverSetting setting, const std::string& deviceID,
                      const MouseDeviceDriver* driver) const;
    // Settings of the mouse that still need a round trip before writes of them are allowed.
    std::vector<MouseDriverSetting> pendingVerificationSettings(
        const std::string& deviceID, const MouseDeviceDriver& driver) const;
    static constexpr int maximumVerificationAttempts = 3;

    // Device analytics. The manager sends these itself when a mouse is listed, gives its first
    // readings, is added or removed, is written to and has a round trip verified; they are
    // reachable here so that each can be watched on its own.
    static constexpr double capabilityReportTimeout = 15.0;
    void trackDetectedDevices(const std::vector<MouseDevice>& devices);
    void trackCapabilities(const MouseDevice& device, const MouseDeviceDriver* driver);
    void trackDeviceEvent(const std::string& event, const std::string& deviceID);
    void trackSettingChange(const std::string& setting, const std::string& deviceID,
                            AnalyticsProperties value, bool accepted,
                            const std::optional<std::string>& reason);
    void trackWriteVerification(MouseDriverSetting setting, const std::string& deviceID,
                                const MouseDeviceDriver& driver, bool succeeded);
    // The properties every device event carries.
    static AnalyticsProperties telemetryProperties(const MouseDevice& device);
    const std::set<std::string>& reportedDeviceIDs() const { return reportedDeviceIDs_; }
    const std::map<std::string, CapabilityReportState>& capabilityReports() const {
        return capabilityReports_;
    }

    // State the later steps of a mouse's life read.
    const DeviceCatalog& deviceCatalog() const { return catalog_; }
    const std::map<std::string, platform::HidDeviceRef>& hidDevicesByID() const {
        return hidDevicesByID_;
    }
    const std::map<std::string, std::shared_ptr<MouseDeviceDriver>>& driversByDeviceID() const {
        return driversByDeviceID_;
    }
    const std::map<std::int64_t, std::vector<std::shared_ptr<MouseDeviceDriver>>>&
    protocolDriversByLocation() const {
        return protocolDriversByLocation_;
    }
    const std::map<std::string, CachedMouseMetrics>& cachedMetrics() const {
        return cachedMetrics_;
    }
    platform::SerialQueue& metricsQueue() { return metricsQueue_; }
    const std::map<std::string, WriteVerificationState>& writeVerifications() const {
        return writeVerifications_;
    }

private:
    struct Lifetime {
        MouseDeviceManager* manager;
    };
    struct HidReading {
        std::string id;
        platform::HidDeviceRef device;
        std::optional<std::int64_t> batteryPercent;
        std::optional<std::int64_t> dpi;
    };

    void loadChoices();
    void persistManagedDeviceIDs();
    void persistMenuBarDeviceDisplayModes();
    void persistMenuBarDeviceInfoFields();

    std::unique_ptr<platform::HidManager> makeHidManager();
    void queueRefresh();
    void refreshProtocolDrivers();
    std::shared_ptr<MouseDeviceDriver> logicalDeviceDriver(
        const MouseDeviceTarget& target, const std::optional<CatalogDeviceQuirk>& quirk,
        const std::optional<ProtocolFamilyDefinition>& family);
    std::shared_ptr<MouseDeviceDriver> protocolInterfaceCandidate(const MouseDeviceTarget& target);
    void readHidMetrics(const std::vector<std::string>& deviceIDs);
    void applyHidReadings(const std::vector<HidReading>& readings);
    void scheduleRefreshTimer();
    const MouseDevice* listedDevice(const std::string& deviceID) const;
    void send(const std::string& event, AnalyticsProperties properties);
    std::shared_ptr<MouseDeviceDriver> driverFor(const std::string& deviceID) const;
    // Whether a DPI or polling-rate answer still belongs to the driver serving the mouse now.
    bool sameSession(const std::string& deviceID, const MouseDeviceDriver& writer) const;
    // Replaces the listed mouse by `change` of it; nothing when the mouse is gone.
    template <class Change>
    void updateListedDevice(const std::string& deviceID, Change change);
    void mergeLiveResults(const std::vector<LiveReadResult>& results);
    void scheduleWriteVerification(const std::string& deviceID,
                                   const std::shared_ptr<MouseDeviceDriver>& driver);
    void completeWriteVerification(
        const std::string& deviceID, const MouseDeviceDriver* driver,
        const std::vector<std::pair<MouseDriverSetting, MouseDriverVerificationResult>>& outcomes);
    void releaseVerificationsOfLostMice();
    static LiveReadResult readLive(const LiveReadJob& job,
                                   std::map<std::string, GenericMetricSchedule>& schedules,
                                   double now);

    DeviceCatalog catalog_;
    std::unique_ptr<platform::HidManager> hidManager_;
    std::unique_ptr<platform::HidManager> protocolHIDManager_;
    std::map<std::string, platform::HidDeviceRef> hidDevicesByID_;
    std::map<std::string, std::shared_ptr<MouseDeviceDriver>> driversByDeviceID_;
    std::map<std::int64_t, std::vector<std::shared_ptr<MouseDeviceDriver>>>
        protocolDriversByLocation_;
    std::map<std::string, std::string> deviceNames_;
    std::map<std::string, CachedMouseMetrics> cachedMetrics_;
    std::map<std::string, bool> connectionStates_;
    std::map<std::string, WriteVerificationState> writeVerifications_;
    std::optional<std::string> devicePageUpdateDeviceID_;
    bool devicePageUpdatesEnabled_ = true;
    std::set<std::string> menuBarUpdateDeviceIDs_;
    bool liveRefreshInProgress_ = false;
    std::map<std::string, MouseMetricSources> metricSources_;
    // Mice whose detection event went out and that were in the last list given to it.
    std::set<std::string> reportedDeviceIDs_;
    std::map<std::string, CapabilityReportState> capabilityReports_;
    AnalyticsClient* analytics_;
    // Only the device I/O queue touches it, so it needs no lock.
    std::shared_ptr<std::map<std::string, GenericMetricSchedule>> genericMetricSchedules_ =
        std::make_shared<std::map<std::string, GenericMetricSchedule>>();
    platform::RepeatingTimer refreshTimer_;
    std::shared_ptr<Lifetime> lifetime_;
    // Last, so that it is the first to go: its pending work only holds HID devices.
    platform::SerialQueue metricsQueue_;
};

}  // namespace clikora
