#include "platform/sim/SimBluetoothWorld.h"

#include <algorithm>
#include <functional>
#include <map>

#include "platform/SerialQueue.h"

namespace clikora::platform::sim {

const BluetoothUUID SimGattIdentifiers::batteryService = BluetoothUUID::of("180F");
const BluetoothUUID SimGattIdentifiers::batteryLevel = BluetoothUUID::of("2A19");
const BluetoothUUID SimGattIdentifiers::vendorService =
    BluetoothUUID::of("52401523-F97C-7F90-0E7F-6C6F4E36DB1C");
const BluetoothUUID SimGattIdentifiers::vendorWrite =
    BluetoothUUID::of("52401524-F97C-7F90-0E7F-6C6F4E36DB1C");
const BluetoothUUID SimGattIdentifiers::vendorNotify =
    BluetoothUUID::of("52401525-F97C-7F90-0E7F-6C6F4E36DB1C");

namespace {

using Ids = SimGattIdentifiers;

// The mouse's request layout: id, payload length, two spare bytes, four command bytes.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kFrameSize = 20;
constexpr std::size_t kStageEntries = 5;
constexpr std::size_t kStageEntrySize = 7;

const Bytes kBatteryCommand{0x05, 0x81, 0x00, 0x01};
const Bytes kStageReadCommand{0x0B, 0x84, 0x01, 0x00};
const Bytes kStageWriteCommand{0x0B, 0x04, 0x01, 0x00};

BluetoothError error(std::string text) {
    return BluetoothError{std::move(text)};
}

}  // namespace

// --- the mouse ---------------------------------------------------------------------------

SimBluetoothMouse::SimBluetoothMouse(SimBluetoothMouseDescription description)
    : description_(std::move(description)) {
    stages_ = {{1, 800}, {2, 1600}, {3, 3200}};
    activeStageID_ = 2;
}

void SimBluetoothMouse::setBatteryLevel(std::uint8_t level) {
    std::lock_guard guard(mutex_);
    batteryLevel_ = level;
}

void SimBluetoothMouse::setVendorBattery(std::uint8_t level) {
    std::lock_guard guard(mutex_);
    vendorBattery_ = level;
}

void SimBluetoothMouse::setStages(std::vector<SimDpiStage> stages, std::uint8_t activeID) {
    std::lock_guard guard(mutex_);
    stages_ = std::move(stages);
    activeStageID_ = activeID;
}

void SimBluetoothMouse::setRawStagePayload(std::optional<Bytes> payload) {
    std::lock_guard guard(mutex_);
    rawStagePayload_ = std::move(payload);
}

void SimBluetoothMouse::setFaults(const SimBluetoothFaults& faults) {
    std::lock_guard guard(mutex_);
    faults_ = faults;
}

SimBluetoothFaults SimBluetoothMouse::faults() const {
    std::lock_guard guard(mutex_);
    return faults_;
}

std::uint8_t SimBluetoothMouse::batteryLevel() const {
    std::lock_guard guard(mutex_);
    return batteryLevel_;
}

std::uint8_t SimBluetoothMouse::activeStageID() const {
    std::lock_guard guard(mutex_);
    return activeStageID_;
}

std::vector<Bytes> SimBluetoothMouse::receivedWrites() const {
    std::lock_guard guard(mutex_);
    return received_;
}

int SimBluetoothMouse::batteryReads() const {
    std::lock_guard guard(mutex_);
    return batteryReads_;
}

int SimBluetoothMouse::connectRequests() const {
    std::lock_guard guard(mutex_);
    return connectRequests_;
}

int SimBluetoothMouse::serviceDiscoveries() const {
    std::lock_guard guard(mutex_);
    return serviceDiscoveries_;
}

Bytes SimBluetoothMouse::stagePayload() const {
    if (rawStagePayload_) return *rawStagePayload_;
    Bytes payload{activeStageID_, std::uint8_t(stages_.size())};
    for (std::size_t i = 0; i < kStageEntries; ++i) {
        if (i < stages_.size()) {
            const auto& stage = stages_[i];
            const auto low = std::uint8_t(stage.dpi & 0xFF), high = std::uint8_t(stage.dpi >> 8);
            payload.insert(payload.end(), {stage.id, low, high, low, high, 0x00, 0x00});
        } else {
            payload.insert(payload.end(), kStageEntrySize, 0x00);
        }
    }
    payload.push_back(0x00);
    return payload;
}

Bytes SimBluetoothMouse::answer(std::uint8_t, const Bytes& command, const Bytes& payload,
                                std::uint8_t& status) {
    status = faults_.replyStatus;
    if (status != 0x02) return {};
    if (command == kBatteryCommand) return {vendorBattery_};
    if (command == kStageReadCommand) return stagePayload();
    if (command == kStageWriteCommand) {
        // The mouse takes the active stage from the table written; its stages stay as they are.
        if (payload.size() >= 2) activeStageID_ = payload[0];
        return {};
    }
    status = 0x05;
    return {};
}

std::optional<SimBluetoothMouse::Reply> SimBluetoothMouse::receiveVendorChunk(const Bytes& chunk) {
    std::lock_guard guard(mutex_);
    if (partialRequest_.empty()) {
        if (chunk.size() < kHeaderSize) return std::nullopt;
        partialRequest_ = chunk;
    } else {
        partialRequest_.insert(partialRequest_.end(), chunk.begin(), chunk.end());
    }
    const std::size_t length = partialRequest_[1];
    if (partialRequest_.size() < kHeaderSize + length) return std::nullopt;

    const Bytes request = std::exchange(partialRequest_, {});
    const std::uint8_t id = request[0];
    const Bytes command(request.begin() + 4, request.begin() + 8);
    const Bytes payload(request.begin() + kHeaderSize,
                        request.begin() + long(kHeaderSize + length));
    Reply reply;
    if (faults_.disconnectOnRequest) {
        reply.disconnect = true;
        return reply;
    }
    std::uint8_t status = 0x02;
    const Bytes answerPayload = answer(id, command, payload, status);
    if (faults_.staleFrameFirst) {
        reply.frames.push_back({std::uint8_t(lastRequestID_), 0x01, 0, 0, 0, 0, 0, 0x02, 0x07});
    }
    lastRequestID_ = id;
    Bytes header{id, std::uint8_t(answerPayload.size()), 0, 0, 0, 0, 0, status};
    if (faults_.singleFrameReply) {
        header.insert(header.end(), answerPayload.begin(), answerPayload.end());
        reply.frames.push_back(header);
    } else {
        reply.frames.push_back(header);
        for (std::size_t at = 0; at < answerPayload.size(); at += kFrameSize) {
            const auto end = std::min(answerPayload.size(), at + kFrameSize);
            reply.frames.emplace_back(answerPayload.begin() + long(at),
                                      answerPayload.begin() + long(end));
        }
    }
    if (faults_.repeatFrames) {
        std::vector<Bytes> twice;
        for (const auto& frame : reply.frames) twice.insert(twice.end(), {frame, frame});
        reply.frames = std::move(twice);
    }
    return reply;
}

// --- what one central knows --------------------------------------------------------------

namespace {

class SimCharacteristicHandle final : public BluetoothCharacteristic {
public:
    explicit SimCharacteristicHandle(BluetoothUUID uuid) : uuid_(uuid) {}
    BluetoothUUID uuid() const override { return uuid_; }
    bool isNotifying() const override { return notifying_; }
    bool notifying_ = false;

private:
    BluetoothUUID uuid_;
};

class SimServiceHandle final : public BluetoothService {
public:
    explicit SimServiceHandle(BluetoothUUID uuid) : uuid_(uuid) {}
    BluetoothUUID uuid() const override { return uuid_; }
    std::optional<std::vector<BluetoothCharacteristicRef>> characteristics() const override {
        return characteristics_;
    }
    std::optional<std::vector<BluetoothCharacteristicRef>> characteristics_;

private:
    BluetoothUUID uuid_;
};

std::vector<BluetoothUUID> offeredServices(const SimBluetoothMouse& mouse) {
    std::vector<BluetoothUUID> offered;
    if (mouse.description().batteryService) offered.push_back(Ids::batteryService);
    if (mouse.description().vendorService) offered.push_back(Ids::vendorService);
    return offered;
}

std::vector<BluetoothUUID> characteristicsOf(const BluetoothUUID& service) {
    if (service == Ids::batteryService) return {Ids::batteryLevel};
    if (service == Ids::vendorService) return {Ids::vendorWrite, Ids::vendorNotify};
    return {};
}

bool offersAny(const SimBluetoothMouse& mouse, const std::vector<BluetoothUUID>& services) {
    const auto offered = offeredServices(mouse);
    return std::any_of(services.begin(), services.end(), [&](const BluetoothUUID& uuid) {
        return std::find(offered.begin(), offered.end(), uuid) != offered.end();
    });
}

}  // namespace

class SimBluetoothPeripheralHandle;

// A central's side of the world: its delegate, its queue and the peripheral objects it handed
// out. Deliveries run on the central's queue and stop once the central is gone.
struct SimBluetoothWorld::CentralCore : std::enable_shared_from_this<CentralCore> {
    SimBluetoothWorld& world;
    SerialQueue& queue;
    std::mutex mutex;
    BluetoothCentralManagerDelegate* delegate = nullptr;
    BluetoothCentralManager* central = nullptr;
    std::map<const SimBluetoothMouse*, std::shared_ptr<SimBluetoothPeripheralHandle>> handles;
    bool scanning = false;
    std::vector<BluetoothUUID> scanServices;

    CentralCore(SimBluetoothWorld& w, SerialQueue& q) : world(w), queue(q) {}

    std::shared_ptr<SimBluetoothPeripheralHandle> handle(
        const std::shared_ptr<SimBluetoothMouse>& mouse);

    // Runs `work` on the queue after `delay` seconds while the central lives.
    void deliver(
        double delay,
        std::function<void(BluetoothCentralManagerDelegate&, BluetoothCentralManager&)> work) {
        auto run = [self = shared_from_this(), work = std::move(work)] {
            BluetoothCentralManagerDelegate* target;
            BluetoothCentralManager* owner;
            {
                std::lock_guard guard(self->mutex);
                target = self->delegate;
                owner = self->central;
            }
            if (target && owner) work(*target, *owner);
        };
        if (delay > 0) {
            queue.postAfter(delay, std::move(run));
        } else {
            queue.post(std::move(run));
        }
    }
};

class SimBluetoothPeripheralHandle final
    : public BluetoothPeripheral,
      public std::enable_shared_from_this<SimBluetoothPeripheralHandle> {
public:
    SimBluetoothPeripheralHandle(std::weak_ptr<SimBluetoothWorld::CentralCore> core,
                                 std::shared_ptr<SimBluetoothMouse> mouse)
        : core_(std::move(core)), mouse_(std::move(mouse)) {}

    Uuid identifier() const override { return mouse_->identifier(); }
    std::optional<std::string> name() const override { return mouse_->description().name; }
    BluetoothPeripheralState state() const override { return state_; }
    std::optional<std::vector<BluetoothServiceRef>> services() const override {
        if (!services_) return std::nullopt;
        return std::vector<BluetoothServiceRef>(services_->begin(), services_->end());
    }
    void setDelegate(BluetoothPeripheralDelegate* delegate) override { delegate_ = delegate; }

    void discoverServices(const std::vector<BluetoothUUID>& wanted) override {
        if (state_ != BluetoothPeripheralState::connected) return;
        {
            std::lock_guard guard(mouse_->mutex_);
            ++mouse_->serviceDiscoveries_;
        }
        const auto faults = mouse_->faults();
        after(0, [wanted, faults](SimBluetoothPeripheralHandle& self,
                                  BluetoothPeripheralDelegate& delegate) {
            if (faults.serviceDiscoveryError) {
                delegate.peripheralDidDiscoverServices(self.shared_from_this(),
                                                       error("Service discovery failed."));
                return;
            }
            std::vector<std::shared_ptr<SimServiceHandle>> found;
            for (const auto& uuid : offeredServices(*self.mouse_)) {
                if (!wanted.empty() &&
                    std::find(wanted.begin(), wanted.end(), uuid) == wanted.end())
                    continue;
                found.push_back(self.service(uuid));
            }
            self.services_ = std::move(found);
            delegate.peripheralDidDiscoverServices(self.shared_from_this(), std::nullopt);
        });
    }

    void discoverCharacteristics(const std::vector<BluetoothUUID>& wanted,
                                 const BluetoothServiceRef& service) override {
        if (state_ != BluetoothPeripheralState::connected || !service) return;
        auto own = std::dynamic_pointer_cast<SimServiceHandle>(service);
        if (!own) return;
        const auto faults = mouse_->faults();
        after(0, [wanted, own, faults](SimBluetoothPeripheralHandle& self,
                                       BluetoothPeripheralDelegate& delegate) {
            if (faults.characteristicDiscoveryError) {
                delegate.peripheralDidDiscoverCharacteristics(
                    self.shared_from_this(), own, error("Characteristic discovery failed."));
                return;
            }
            std::vector<BluetoothCharacteristicRef> found;
            for (const auto& uuid : characteristicsOf(own->uuid())) {
                if (!wanted.empty() &&
                    std::find(wanted.begin(), wanted.end(), uuid) == wanted.end())
                    continue;
                found.push_back(self.characteristic(uuid));
            }
            own->characteristics_ = std::move(found);
            delegate.peripheralDidDiscoverCharacteristics(self.shared_from_this(), own,
                                                          std::nullopt);
        });
    }

    void readValue(const BluetoothCharacteristicRef& characteristic) override {
        if (state_ != BluetoothPeripheralState::connected || !characteristic) return;
        if (characteristic->uuid() != Ids::batteryLevel) {
            after(0, [characteristic](SimBluetoothPeripheralHandle& self,
                                      BluetoothPeripheralDelegate& delegate) {
                delegate.peripheralDidUpdateValue(self.shared_from_this(), characteristic,
                                                  std::nullopt, error("Reading is not permitted."));
            });
            return;
        }
        std::uint8_t level;
        SimBluetoothFaults faults;
        {
            std::lock_guard guard(mouse_->mutex_);
            ++mouse_->batteryReads_;
            level = mouse_->batteryLevel_;
            faults = mouse_->faults_;
        }
        if (faults.silentBatteryRead) return;
        after(0, [characteristic, level, faults](SimBluetoothPeripheralHandle& self,
                                                 BluetoothPeripheralDelegate& delegate) {
            if (faults.batteryReadError) {
                delegate.peripheralDidUpdateValue(self.shared_from_this(), characteristic,
                                                  std::nullopt, error("The read failed."));
            } else {
                delegate.peripheralDidUpdateValue(self.shared_from_this(), characteristic,
                                                  Bytes{level}, std::nullopt);
            }
        });
    }

    void setNotifyValue(bool enabled, const BluetoothCharacteristicRef& characteristic) override {
        if (state_ != BluetoothPeripheralState::connected || !characteristic) return;
        auto own = std::dynamic_pointer_cast<SimCharacteristicHandle>(characteristic);
        if (!own) return;
        const auto faults = mouse_->faults();
        if (faults.silentNotifyEnable) return;
        after(0, [own, enabled, faults](SimBluetoothPeripheralHandle& self,
                                        BluetoothPeripheralDelegate& delegate) {
            if (faults.notifyEnableError || own->uuid() != Ids::vendorNotify) {
                delegate.peripheralDidUpdateNotificationState(
                    self.shared_from_this(), own, error("Notifications could not be changed."));
                return;
            }
            own->notifying_ = enabled;
            delegate.peripheralDidUpdateNotificationState(self.shared_from_this(), own,
                                                          std::nullopt);
        });
    }

    void writeValue(const Bytes& value, const BluetoothCharacteristicRef& characteristic) override {
        if (state_ != BluetoothPeripheralState::connected || !characteristic) return;
        if (characteristic->uuid() != Ids::vendorWrite) {
            after(0, [characteristic](SimBluetoothPeripheralHandle& self,
                                      BluetoothPeripheralDelegate& delegate) {
                delegate.peripheralDidWriteValue(self.shared_from_this(), characteristic,
                                                 error("Writing is not permitted."));
            });
            return;
        }
        SimBluetoothFaults faults;
        {
            std::lock_guard guard(mouse_->mutex_);
            mouse_->received_.push_back(value);
            faults = mouse_->faults_;
        }
        if (faults.silentWrites) return;
        if (faults.writeError) {
            after(0, [characteristic](SimBluetoothPeripheralHandle& self,
                                      BluetoothPeripheralDelegate& delegate) {
                delegate.peripheralDidWriteValue(self.shared_from_this(), characteristic,
                                                 error("The write failed."));
            });
            return;
        }
        const auto reply = mouse_->receiveVendorChunk(value);
        auto acknowledge = [this, characteristic] {
            after(0, [characteristic](SimBluetoothPeripheralHandle& self,
                                      BluetoothPeripheralDelegate& delegate) {
                delegate.peripheralDidWriteValue(self.shared_from_this(), characteristic,
                                                 std::nullopt);
            });
        };
        if (reply && reply->disconnect) {
            dropConnection();
            return;
        }
        const bool answers = reply && !faults.silentReplies;
        if (answers && faults.replyBeforeAck) {
            sendFrames(reply->frames, faults.replyDelay);
            acknowledge();
        } else {
            acknowledge();
            if (answers) sendFrames(reply->frames, faults.replyDelay);
        }
    }

    // World events, posted onto the central's queue.
    void connectRequested() {
        SimBluetoothFaults faults;
        {
            std::lock_guard guard(mouse_->mutex_);
            ++mouse_->connectRequests_;
            faults = mouse_->faults_;
        }
        if (state_ == BluetoothPeripheralState::disconnected) {
            state_ = BluetoothPeripheralState::connecting;
        }
        if (faults.silentConnect) return;
        centralEvent([faults](SimBluetoothPeripheralHandle& self,
                              BluetoothCentralManagerDelegate& delegate,
                              BluetoothCentralManager& central) {
            if (faults.refuseConnect) {
                self.state_ = BluetoothPeripheralState::disconnected;
                delegate.centralManagerDidFailToConnect(central, self.shared_from_this(),
                                                        error("The connection failed."));
                return;
            }
            self.state_ = BluetoothPeripheralState::connected;
            delegate.centralManagerDidConnect(central, self.shared_from_this());
        });
    }

    void dropConnection() {
        centralEvent([](SimBluetoothPeripheralHandle& self,
                        BluetoothCentralManagerDelegate& delegate,
                        BluetoothCentralManager& central) {
            if (self.state_ == BluetoothPeripheralState::disconnected) return;
            self.state_ = BluetoothPeripheralState::disconnected;
            self.dropNotifications();
            delegate.centralManagerDidDisconnect(central, self.shared_from_this(),
                                                 error("The peripheral disconnected."));
        });
    }

    void modify(const std::vector<BluetoothUUID>& changed) {
        after(0, [changed](SimBluetoothPeripheralHandle& self,
                           BluetoothPeripheralDelegate& delegate) {
            std::vector<BluetoothServiceRef> invalidated;
            if (self.services_) {
                auto& list = *self.services_;
                for (auto it = list.begin(); it != list.end();) {
                    if (std::find(changed.begin(), changed.end(), (*it)->uuid()) != changed.end()) {
                        invalidated.push_back(*it);
                        it = list.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            for (const auto& uuid : changed) {
                for (const auto& characteristic : characteristicsOf(uuid)) {
                    self.characteristics_.erase(characteristic);
                }
            }
            if (!invalidated.empty()) {
                delegate.peripheralDidModifyServices(self.shared_from_this(), invalidated);
            }
        });
    }

    void discovered() {
        centralEvent([](SimBluetoothPeripheralHandle& self,
                        BluetoothCentralManagerDelegate& delegate,
                        BluetoothCentralManager& central) {
            // A report already on its way when the scan stopped is not delivered.
            auto core = self.core_.lock();
            if (!core) return;
            {
                std::lock_guard guard(core->mutex);
                if (!core->scanning) return;
            }
            delegate.centralManagerDidDiscover(central, self.shared_from_this(), -50);
        });
    }

private:
    // Runs `work` on the central's queue with this peripheral's delegate, if it has one then.
    void after(
        double delay,
        std::function<void(SimBluetoothPeripheralHandle&, BluetoothPeripheralDelegate&)> work) {
        auto core = core_.lock();
        if (!core) return;
        core->deliver(delay, [self = shared_from_this(), work = std::move(work)](
                                 BluetoothCentralManagerDelegate&, BluetoothCentralManager&) {
            if (self->delegate_) work(*self, *self->delegate_);
        });
    }

    void centralEvent(
        std::function<void(SimBluetoothPeripheralHandle&, BluetoothCentralManagerDelegate&,
                           BluetoothCentralManager&)>
            work) {
        auto core = core_.lock();
        if (!core) return;
        core->deliver(0, [self = shared_from_this(), work = std::move(work)](
                             BluetoothCentralManagerDelegate& delegate,
                             BluetoothCentralManager& central) { work(*self, delegate, central); });
    }

    void sendFrames(const std::vector<Bytes>& frames, double delay) {
        after(delay,
              [frames](SimBluetoothPeripheralHandle& self, BluetoothPeripheralDelegate& delegate) {
                  auto notify = self.characteristics_.find(Ids::vendorNotify);
                  if (notify == self.characteristics_.end() || !notify->second->notifying_ ||
                      self.state_ != BluetoothPeripheralState::connected) {
                      return;
                  }
                  const BluetoothCharacteristicRef characteristic = notify->second;
                  for (const auto& frame : frames) {
                      delegate.peripheralDidUpdateValue(self.shared_from_this(), characteristic,
                                                        frame, std::nullopt);
                  }
              });
    }

    std::shared_ptr<SimServiceHandle> service(const BluetoothUUID& uuid) {
        if (services_) {
            for (const auto& existing : *services_) {
                if (existing->uuid() == uuid) return existing;
            }
        }
        return std::make_shared<SimServiceHandle>(uuid);
    }

    std::shared_ptr<SimCharacteristicHandle> characteristic(const BluetoothUUID& uuid) {
        auto& slot = characteristics_[uuid];
        if (!slot) slot = std::make_shared<SimCharacteristicHandle>(uuid);
        return slot;
    }

    void dropNotifications() {
        for (auto& [uuid, characteristic] : characteristics_) characteristic->notifying_ = false;
    }

    std::weak_ptr<SimBluetoothWorld::CentralCore> core_;
    std::shared_ptr<SimBluetoothMouse> mouse_;
    // Confined to the central's queue.
    BluetoothPeripheralState state_ = BluetoothPeripheralState::disconnected;
    BluetoothPeripheralDelegate* delegate_ = nullptr;
    std::optional<std::vector<std::shared_ptr<SimServiceHandle>>> services_;
    std::map<BluetoothUUID, std::shared_ptr<SimCharacteristicHandle>> characteristics_;
};

std::shared_ptr<SimBluetoothPeripheralHandle> SimBluetoothWorld::CentralCore::handle(
    const std::shared_ptr<SimBluetoothMouse>& mouse) {
    std::lock_guard guard(mutex);
    auto& slot = handles[mouse.get()];
    if (!slot) slot = std::make_shared<SimBluetoothPeripheralHandle>(weak_from_this(), mouse);
    return slot;
}

// --- the central -------------------------------------------------------------------------

class SimBluetoothCentral final : public BluetoothCentralManager {
public:
    explicit SimBluetoothCentral(std::shared_ptr<SimBluetoothWorld::CentralCore> core)
        : core_(std::move(core)) {}
    ~SimBluetoothCentral() override {
        std::lock_guard guard(core_->mutex);
        core_->delegate = nullptr;
        core_->central = nullptr;
        core_->scanning = false;
    }

    BluetoothManagerState state() const override { return state_; }
    void setState(BluetoothManagerState state) { state_ = state; }

    std::vector<BluetoothPeripheralRef> retrievePeripherals(
        const std::vector<Uuid>& identifiers) override {
        std::vector<BluetoothPeripheralRef> found;
        for (const auto& mouse : core_->world.mice()) {
            if (std::find(identifiers.begin(), identifiers.end(), mouse->identifier()) !=
                identifiers.end()) {
                found.push_back(core_->handle(mouse));
            }
        }
        return found;
    }

    std::vector<BluetoothPeripheralRef> retrieveConnectedPeripherals(
        const std::vector<BluetoothUUID>& services) override {
        std::vector<BluetoothPeripheralRef> found;
        for (const auto& mouse : core_->world.mice()) {
            if (mouse->description().systemConnected && offersAny(*mouse, services)) {
                found.push_back(core_->handle(mouse));
            }
        }
        return found;
    }

    void scanForPeripherals(const std::vector<BluetoothUUID>& services) override {
        {
            std::lock_guard guard(core_->mutex);
            core_->scanning = true;
            core_->scanServices = services;
        }
        for (const auto& mouse : core_->world.mice()) {
            if (mouse->description().advertising && offersAny(*mouse, services)) {
                core_->handle(mouse)->discovered();
            }
        }
    }

    void stopScan() override {
        std::lock_guard guard(core_->mutex);
        core_->scanning = false;
    }

    bool isScanning() const override {
        std::lock_guard guard(core_->mutex);
        return core_->scanning;
    }

    void connect(const BluetoothPeripheralRef& peripheral) override {
        auto own = std::dynamic_pointer_cast<SimBluetoothPeripheralHandle>(peripheral);
        if (own) own->connectRequested();
    }

private:
    std::shared_ptr<SimBluetoothWorld::CentralCore> core_;
    // Confined to the queue: changed by the state reports delivered there.
    BluetoothManagerState state_ = BluetoothManagerState::unknown;
};

// --- the world ---------------------------------------------------------------------------

SimBluetoothWorld::SimBluetoothWorld(Clock& clock) : clock_(clock) {}

SimBluetoothWorld::~SimBluetoothWorld() = default;

std::shared_ptr<SimBluetoothMouse> SimBluetoothWorld::add(
    SimBluetoothMouseDescription description) {
    auto mouse = std::make_shared<SimBluetoothMouse>(std::move(description));
    std::lock_guard guard(mutex_);
    mice_.push_back(mouse);
    return mouse;
}

std::vector<std::shared_ptr<SimBluetoothMouse>> SimBluetoothWorld::mice() const {
    std::lock_guard guard(mutex_);
    return mice_;
}

std::vector<std::shared_ptr<SimBluetoothWorld::CentralCore>> SimBluetoothWorld::centrals() const {
    std::lock_guard guard(mutex_);
    std::vector<std::shared_ptr<CentralCore>> alive;
    for (const auto& weak : centrals_) {
        if (auto core = weak.lock()) alive.push_back(core);
    }
    return alive;
}

BluetoothManagerState SimBluetoothWorld::state() const {
    std::lock_guard guard(mutex_);
    return state_;
}

void SimBluetoothWorld::setState(BluetoothManagerState state) {
    {
        std::lock_guard guard(mutex_);
        state_ = state;
    }
    for (const auto& core : centrals()) {
        if (state != BluetoothManagerState::poweredOn) {
            // The radio going away ends every connection without a disconnection report.
            std::lock_guard guard(core->mutex);
            core->scanning = false;
        }
        core->deliver(0, [core, state](BluetoothCentralManagerDelegate& delegate,
                                       BluetoothCentralManager& central) {
            static_cast<SimBluetoothCentral&>(central).setState(state);
            if (state != BluetoothManagerState::poweredOn) {
                std::lock_guard guard(core->mutex);
                core->handles.clear();
            }
            delegate.centralManagerDidUpdateState(central);
        });
    }
}

void SimBluetoothWorld::disconnect(const std::shared_ptr<SimBluetoothMouse>& mouse) {
    for (const auto& core : centrals()) {
        std::shared_ptr<SimBluetoothPeripheralHandle> handle;
        {
            std::lock_guard guard(core->mutex);
            if (auto it = core->handles.find(mouse.get()); it != core->handles.end())
                handle = it->second;
        }
        if (handle) handle->dropConnection();
    }
}

void SimBluetoothWorld::modifyServices(const std::shared_ptr<SimBluetoothMouse>& mouse,
                                       const std::vector<BluetoothUUID>& services) {
    for (const auto& core : centrals()) {
        std::shared_ptr<SimBluetoothPeripheralHandle> handle;
        {
            std::lock_guard guard(core->mutex);
            if (auto it = core->handles.find(mouse.get()); it != core->handles.end())
                handle = it->second;
        }
        if (handle) handle->modify(services);
    }
}

void SimBluetoothWorld::startAdvertising(const std::shared_ptr<SimBluetoothMouse>& mouse) {
    for (const auto& core : centrals()) {
        bool sees;
        {
            std::lock_guard guard(core->mutex);
            sees = core->scanning && offersAny(*mouse, core->scanServices);
        }
        if (sees) core->handle(mouse)->discovered();
    }
}

int SimBluetoothWorld::scanningCentrals() const {
    int count = 0;
    for (const auto& core : centrals()) {
        std::lock_guard guard(core->mutex);
        if (core->scanning) ++count;
    }
    return count;
}

std::unique_ptr<BluetoothCentralManager> SimBluetoothWorld::makeCentralManager(
    BluetoothCentralManagerDelegate& delegate, SerialQueue& queue) {
    auto core = std::make_shared<CentralCore>(*this, queue);
    auto central = std::make_unique<SimBluetoothCentral>(core);
    {
        std::lock_guard guard(core->mutex);
        core->delegate = &delegate;
        core->central = central.get();
    }
    BluetoothManagerState state;
    {
        std::lock_guard guard(mutex_);
        centrals_.push_back(core);
        state = state_;
    }
    // Like a system stack, the first state report comes once the central exists.
    core->deliver(0,
                  [state](BluetoothCentralManagerDelegate& target, BluetoothCentralManager& owner) {
                      static_cast<SimBluetoothCentral&>(owner).setState(state);
                      target.centralManagerDidUpdateState(owner);
                  });
    return central;
}

// --- the demo ----------------------------------------------------------------------------

const Uuid DemoBluetoothMice::razerIdentifier =
    *Uuid::parse("6F1C2A44-3B0E-4D7A-9C55-0A1B2C3D4E01");
const Uuid DemoBluetoothMice::genericIdentifier =
    *Uuid::parse("6F1C2A44-3B0E-4D7A-9C55-0A1B2C3D4E02");

void plugDemoBluetoothMice(SimBluetoothWorld& world) {
    SimBluetoothMouseDescription razer;
    razer.identifier = DemoBluetoothMice::razerIdentifier;
    razer.name = std::string(DemoBluetoothMice::razerName);
    razer.batteryService = true;
    razer.vendorService = true;
    auto razerMouse = world.add(razer);
    razerMouse->setBatteryLevel(72);
    razerMouse->setVendorBattery(72);
    razerMouse->setStages({{1, 400}, {2, 800}, {3, 1600}, {4, 3200}, {5, 6400}}, 3);

    SimBluetoothMouseDescription generic;
    generic.identifier = DemoBluetoothMice::genericIdentifier;
    generic.name = std::string(DemoBluetoothMice::genericName);
    generic.batteryService = true;
    generic.vendorService = false;
    world.add(generic)->setBatteryLevel(46);
}

}  // namespace clikora::platform::sim
