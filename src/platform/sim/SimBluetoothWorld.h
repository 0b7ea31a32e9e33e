#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/BluetoothCentral.h"
#include "platform/Clock.h"

namespace clikora::platform::sim {

// Identifiers of the services and characteristics the simulated mice offer.
struct SimGattIdentifiers {
    static const BluetoothUUID batteryService;
    static const BluetoothUUID batteryLevel;
    static const BluetoothUUID vendorService;
    static const BluetoothUUID vendorWrite;
    static const BluetoothUUID vendorNotify;
};

// One stage of a simulated mouse's DPI stage table.
struct SimDpiStage {
    std::uint8_t id = 0;
    std::uint16_t dpi = 0;
};

struct SimBluetoothMouseDescription {
    Uuid identifier;
    // Absent: the mouse advertises no name.
    std::optional<std::string> name;
    bool batteryService = true;
    bool vendorService = false;
    // Connected to the system (as a paired HID mouse is), so centrals can retrieve it.
    bool systemConnected = true;
    // Seen by a scan.
    bool advertising = true;
};

// Fault switches of a simulated mouse. Each one is read when the request it concerns arrives.
struct SimBluetoothFaults {
    bool refuseConnect = false;
    bool serviceDiscoveryError = false;
    bool characteristicDiscoveryError = false;
    bool batteryReadError = false;
    bool notifyEnableError = false;
    bool writeError = false;
    // Requests of these kinds get no answer at all.
    bool silentConnect = false;
    bool silentBatteryRead = false;
    bool silentNotifyEnable = false;
    bool silentWrites = false;
    // Vendor requests are acknowledged but never answered.
    bool silentReplies = false;
    // The mouse drops its connection when a vendor request is complete.
    bool disconnectOnRequest = false;
    // Vendor reply status byte: 0x02 answers, 0x03 and 0x05 refuse.
    std::uint8_t replyStatus = 0x02;
    // Reply frames arrive this many seconds after the request is complete.
    double replyDelay = 0.0;
    // The reply header carries the payload in one frame instead of separate 20-byte frames.
    bool singleFrameReply = false;
    // A frame of an older request comes before the reply.
    bool staleFrameFirst = false;
    // Every reply frame arrives twice.
    bool repeatFrames = false;
    // The reply arrives before the acknowledgement of the request's last chunk.
    bool replyBeforeAck = false;
};

class SimBluetoothWorld;

// A Bluetooth LE mouse seen from its own side: the standard battery service, Razer's vendor
// service with its request and reply characteristics, or both. It parses each vendor request it
// receives and answers from its own battery and stage table.
class SimBluetoothMouse {
public:
    explicit SimBluetoothMouse(SimBluetoothMouseDescription description);

    const SimBluetoothMouseDescription& description() const { return description_; }
    Uuid identifier() const { return description_.identifier; }

    void setBatteryLevel(std::uint8_t level);
    void setVendorBattery(std::uint8_t level);
    void setStages(std::vector<SimDpiStage> stages, std::uint8_t activeID);
    // Answer stage reads with these payload bytes instead of the table.
    void setRawStagePayload(std::optional<Bytes> payload);
    void setFaults(const SimBluetoothFaults& faults);
    SimBluetoothFaults faults() const;

    std::uint8_t activeStageID() const;
    // Every chunk written to the vendor request characteristic, in order.
    std::vector<Bytes> receivedWrites() const;
    // Standard battery level reads answered or refused.
    int batteryReads() const;
    int connectRequests() const;
    int serviceDiscoveries() const;

    std::uint8_t batteryLevel() const;

    struct Reply {
        std::vector<Bytes> frames;
        bool disconnect = false;
    };
    // A chunk of a vendor request; a reply once the request is complete. Also what a stand-in
    // for a system stack answers with.
    std::optional<Reply> receiveVendorChunk(const Bytes& chunk);

private:
    friend class SimBluetoothWorld;
    friend class SimBluetoothPeripheralHandle;

    Bytes answer(std::uint8_t requestID, const Bytes& command, const Bytes& payload,
                 std::uint8_t& status);
    Bytes stagePayload() const;

    const SimBluetoothMouseDescription description_;
    mutable std::mutex mutex_;
    std::uint8_t batteryLevel_ = 85;
    std::uint8_t vendorBattery_ = 85;
    std::vector<SimDpiStage> stages_;
    std::uint8_t activeStageID_ = 1;
    std::optional<Bytes> rawStagePayload_;
    SimBluetoothFaults faults_;
    Bytes partialRequest_;
    std::uint8_t lastRequestID_ = 0;
    std::vector<Bytes> received_;
    int batteryReads_ = 0;
    int connectRequests_ = 0;
    int serviceDiscoveries_ = 0;
};

// An in-process Bluetooth world on a clock: mice are added and changed by tests or the demo,
// centrals made from it find, connect and talk to them, and every answer reaches a central on
// its own queue.
class SimBluetoothWorld final : public BluetoothStack {
public:
    explicit SimBluetoothWorld(Clock& clock);
    ~SimBluetoothWorld() override;

    std::shared_ptr<SimBluetoothMouse> add(SimBluetoothMouseDescription description);

    // The radio's state; centrals hear of each change.
    void setState(BluetoothManagerState state);
    BluetoothManagerState state() const;
    // The mouse drops every connection to it.
    void disconnect(const std::shared_ptr<SimBluetoothMouse>& mouse);
    // The mouse changes these services; connected centrals are told.
    void modifyServices(const std::shared_ptr<SimBluetoothMouse>& mouse,
                        const std::vector<BluetoothUUID>& services);
    // Scans in progress see the mouse from now on.
    void startAdvertising(const std::shared_ptr<SimBluetoothMouse>& mouse);
    // Centrals that are scanning now.
    int scanningCentrals() const;

    std::unique_ptr<BluetoothCentralManager> makeCentralManager(
        BluetoothCentralManagerDelegate& delegate, SerialQueue& queue) override;

    Clock& clock() const { return clock_; }

private:
    friend class SimBluetoothCentral;
    friend class SimBluetoothPeripheralHandle;
    struct CentralCore;

    std::vector<std::shared_ptr<SimBluetoothMouse>> mice() const;
    std::vector<std::shared_ptr<CentralCore>> centrals() const;

    Clock& clock_;
    mutable std::mutex mutex_;
    BluetoothManagerState state_ = BluetoothManagerState::poweredOn;
    std::vector<std::shared_ptr<SimBluetoothMouse>> mice_;
    std::vector<std::weak_ptr<CentralCore>> centrals_;
};

// The identifiers and names of the demo's Bluetooth mice.
struct DemoBluetoothMice {
    static const Uuid razerIdentifier;
    static const Uuid genericIdentifier;
    static constexpr std::string_view razerName = "Razer DeathAdder V2 Pro";
    static constexpr std::string_view genericName = "BT Travel Mouse";
};

// A Razer mouse with both services and a plain mouse with the battery service only.
void plugDemoBluetoothMice(SimBluetoothWorld& world);

}  // namespace clikora::platform::sim
