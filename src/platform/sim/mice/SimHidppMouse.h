#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/HidProtocolModel.h"

namespace clikora::platform::sim {

// HID++ report ids and the long report's length, as both simulated ends frame them.
inline constexpr std::uint8_t kHidppShortID = 0x10;
inline constexpr std::uint8_t kHidppLongID = 0x11;
inline constexpr std::size_t kHidppLongLength = 20;

// One step of a mouse's resolution table: a single value when `step` is 0, else every value
// from `first` to `last` in steps of `step`.
struct SimDpiRange {
    std::int64_t first = 0;
    std::int64_t step = 0;
    std::int64_t last = 0;
};

// One LED zone: its location code, its effect identifiers by effect index, and the 11-byte
// record of the effect it shows.
struct SimLedZone {
    std::uint16_t location = 1;
    std::vector<std::uint16_t> effects;
    Bytes record = Bytes(11, 0);
};

// What a simulated HID++ 2.0 mouse is made of: its name, the model ids per radio, the features
// in its feature table (after the root and the feature set) and the state they report.
struct SimHidppMouseSpec {
    std::string name;
    // Transports as the device information feature lists them: bit 0 Bluetooth, 1 Bluetooth
    // LE, 2 the receiver's radio, 3 USB; one model id per set bit, in bit order.
    std::uint8_t transports = 0;
    std::vector<std::uint16_t> modelIDs;
    std::vector<std::uint16_t> features;
    std::vector<SimDpiRange> dpiRanges;
    // Sent instead of the encoded ranges when set, to play a device with a broken table.
    std::optional<Bytes> rawDpiList;
    std::int64_t dpi = 800;
    std::int64_t defaultDpi = 800;
    std::int64_t dpiY = 800;
    std::uint8_t liftOffDistance = 0;
    bool separateY = false;
    bool adjustableLiftOff = false;
    std::uint8_t batteryPercent = 80;
    std::uint16_t batteryMillivolts = 3900;
    // Extended report rate: bit i offers rate index i; the current index.
    std::uint16_t rateIndexes = 0;
    std::uint8_t rateIndex = 0;
    // Report rate: bit i offers an interval of i + 1 ms; the current interval.
    std::uint8_t rateIntervals = 0;
    std::uint8_t rateIntervalMs = 1;
    // LED effects: the zones, the zone count reported instead of theirs when set, the
    // capability word, and the effect-write layouts the firmware takes (1: by effect index,
    // 2: the whole record, 3: the whole record and a final 1).
    std::vector<SimLedZone> ledZones;
    std::optional<std::uint8_t> ledZoneCount;
    std::uint16_t ledCapabilities = 0x0001;
    std::set<int> ledLayouts = {1, 2, 3};
    // Onboard profiles: the memory layout, the mode (1 onboard, 2 host), the profile function 4
    // reports, the profile last selected and the sectors (0 the directory).
    std::uint8_t profileCount = 0;
    std::uint8_t sectorCount = 0;
    std::uint16_t sectorSize = 255;
    std::uint8_t onboardMode = 2;
    std::uint8_t reportedProfile = 1;
    std::uint8_t selectedProfile = 0;
    std::map<std::uint16_t, Bytes> sectors;
};

// The firmware of a HID++ 2.0 mouse: it parses the long reports it receives, answers from its
// own feature table and keeps its own settings. Thread-safe; the models below route to it.
class SimHidppMouse {
public:
    // HID++ 2.0 error codes the firmware answers with.
    static constexpr std::uint8_t kInvalidArgument = 0x02;
    static constexpr std::uint8_t kInvalidFeatureIndex = 0x06;
    static constexpr std::uint8_t kInvalidFunction = 0x07;

    explicit SimHidppMouse(SimHidppMouseSpec spec);

    // The reply to a request frame (report id first) addressed to this mouse at `deviceIndex`;
    // none when the mouse stays silent.
    std::optional<SimInputReport> answer(const Bytes& frame);

    // Every request to the feature answers this HID++ 2.0 error; none ends it.
    void failFeature(std::uint16_t feature, std::optional<std::uint8_t> errorCode);
    // Requests to the feature get no answer at all.
    void silenceFeature(std::uint16_t feature, bool silent);

    std::int64_t dpi() const;
    std::int64_t dpiY() const;
    std::uint8_t rateIndex() const;
    std::uint8_t rateIntervalMs() const;
    void setBatteryPercent(std::uint8_t percent);
    Bytes ledRecord(std::size_t zone) const;
    Bytes sector(std::uint16_t sector) const;
    std::uint8_t onboardMode() const;
    std::uint8_t selectedProfile() const;
    // Requests answered so far, by feature number.
    int requestCount(std::uint16_t feature) const;
    // The feature index of a feature in this mouse's table; 0 when it has none.
    std::uint8_t indexOf(std::uint16_t feature) const;

    // Reports that other traffic puts on the input pipe around the reply to `frame`: another
    // report id, another program's software id, a notification, another device index.
    static std::vector<SimInputReport> noiseAround(const Bytes& frame);

private:
    Bytes dpiListBytes() const;
    bool dpiAllowed(std::int64_t value) const;
    std::optional<Bytes> runLed(std::uint8_t function, const Bytes& params);
    std::optional<Bytes> runOnboard(std::uint8_t function, const Bytes& params);
    std::optional<Bytes> run(std::uint16_t feature, std::uint8_t function, const Bytes& params,
                             std::uint8_t& error);

    mutable std::mutex mutex_;
    SimHidppMouseSpec spec_;
    std::vector<std::uint16_t> table_;  // index -> feature, index 0 the root
    std::map<std::uint16_t, std::uint8_t> failing_;
    std::map<std::uint16_t, bool> silent_;
    std::map<std::uint16_t, int> counts_;
    // The sector being written, its length and the bytes received so far.
    std::optional<std::uint16_t> writingSector_;
    std::size_t writingLength_ = 0;
    Bytes written_;
};

// A mouse on a cable: it answers at the device index of a directly attached device (0xFF) and
// ignores every other index.
class SimHidppDirectModel final : public HidProtocolModel {
public:
    explicit SimHidppDirectModel(std::shared_ptr<SimHidppMouse> mouse);
    HidStatus reportWritten(HidReportType type, std::uint32_t reportID, const Bytes& report,
                            std::vector<SimInputReport>& replies) override;
    void setNoise(bool noisy);

private:
    std::shared_ptr<SimHidppMouse> mouse_;
    std::mutex mutex_;
    bool noisy_ = false;
};

}  // namespace clikora::platform::sim
