#include "platform/linux/BluezBluetoothStack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "drivers/bluetooth/BluetoothBatteryTransport.h"
#include "platform/FakeBluez.h"
#include "platform/PrivateDbusDaemon.h"
#include "platform/SerialQueue.h"
#include "platform/SystemClock.h"
#include "platform/linux/BluezBus.h"
#include "platform/linux/BluezObjectTree.h"
#include "platform/sim/VirtualClock.h"

namespace clikora {
namespace {

using namespace std::chrono_literals;
using platform::Bytes;
using platform::linux::BluezBluetoothStack;
using platform::linux::BluezObjectTree;
using platform::sim::SimBluetoothFaults;
using platform::sim::SimBluetoothMouse;
using Fields = MouseDriverMetricFields;

// Nothing here sleeps: each wait is on a condition, bounded so that a fault fails the test
// instead of hanging it.
constexpr auto kBound = 10s;

const std::string kTravelAddress = "C4:0B:31:6A:10:01";
const std::string kRazerAddress = "C4:0B:31:6A:10:02";

std::shared_ptr<SimBluetoothMouse> simMouse(const std::string& address, std::string name,
                                            bool vendor) {
    platform::sim::SimBluetoothMouseDescription description;
    description.identifier = *BluezObjectTree::identifierOfAddress(address);
    description.name = std::move(name);
    description.batteryService = true;
    description.vendorService = vendor;
    return std::make_shared<SimBluetoothMouse>(description);
}

// A private bus with a fake BlueZ on it, the transport on a BlueZ central over that bus, and a
// queue standing in for the device manager's, from which the blocking calls are made.
// The virtual clock is the rig's own; real time is the process's one clock.
template <class ClockType>
struct ClockOf {
    ClockType clock;
    ClockType& get() { return clock; }
};
template <>
struct ClockOf<platform::SystemClock> {
    platform::SystemClock& get() { return platform::SystemClock::shared(); }
};

// A private bus with a fake BlueZ on it, the transport on a BlueZ central over that bus, and a
// queue standing in for the device manager's, from which the blocking calls are made.
template <class ClockType>
class BluezRig : public ::testing::Test {
protected:
    test::PrivateDbusDaemon daemon;
    test::FakeBluez bluez{daemon.address()};
    ClockOf<ClockType> clockOf;
    ClockType& clock = clockOf.get();
    BluezBluetoothStack stack{[this] { return platform::linux::openBluezBus(daemon.address()); }};
    BluetoothBatteryTransport transport{clock, stack};
    platform::SerialQueue io{"test.deviceIO", clock};

    void SetUp() override {
        ASSERT_FALSE(daemon.address().empty()) << "dbus-daemon did not start";
        ASSERT_TRUE(bluez.isServing());
    }

    // Runs `work` on the stand-in I/O queue and waits for its answer. `elapsing` seconds of the
    // virtual clock pass first, for answers that come from the transport's own time-out.
    template <class F>
    auto call(F work, double elapsing = 0) -> decltype(work()) {
        using T = decltype(work());
        struct Slot {
            std::mutex mutex;
            std::condition_variable done;
            std::optional<T> result;
        };
        auto slot = std::make_shared<Slot>();
        io.async([slot, work] {
            T result = work();
            std::lock_guard guard(slot->mutex);
            slot->result = std::move(result);
            slot->done.notify_all();
        });
        if constexpr (!std::is_same_v<ClockType, platform::SystemClock>) {
            if (elapsing > 0) {
                clock.settle();
                clock.advance(elapsing);
            }
        }
        std::unique_lock lock(slot->mutex);
        if (!slot->done.wait_for(lock, kBound, [&] { return slot->result.has_value(); })) {
            ADD_FAILURE() << "the call did not return";
            lock.unlock();
            // The transport's own waits run out, which frees the queue for the next test.
            if constexpr (!std::is_same_v<ClockType, platform::SystemClock>) clock.advance(5);
            lock.lock();
            slot->done.wait_for(lock, kBound, [&] { return slot->result.has_value(); });
        }
        return slot->result.value_or(T{});
    }

    std::optional<std::int64_t> battery(const std::optional<Uuid>& identifier,
                                        const std::string& name, double elapsing = 0) {
        return call([this, identifier, name] { return transport.readBattery(identifier, name); },
                    elapsing);
    }

    std::optional<RazerBluetoothMetrics> metrics(const std::optional<Uuid>& identifier,
                                                 const std::string& name) {
        return call([this, identifier, name] {
            return transport.readMetrics(identifier, name, Fields::all);
        });
    }

    std::vector<std::string> logLabels() const {
        std::vector<std::string> labels;
        for (const auto& entry : transport.probeLog()->entries()) labels.push_back(entry.label);
        return labels;
    }
};

using BluezTransport = BluezRig<platform::sim::VirtualClock>;
// The vendor exchange ends on quiet timers that must run while bus traffic flows, so these
// tests keep real time; they wait only for the answers.
using BluezVendorTransport = BluezRig<platform::SystemClock>;

TEST_F(BluezTransport, ReadsTheBatteryLevelOfAConnectedMouse) {
    bluez.addAdapter(true);
    auto mouse = simMouse(kTravelAddress, "BT Travel Mouse", false);
    mouse->setBatteryLevel(46);
    bluez.addMouse(mouse, kTravelAddress, true);

    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse"), 46);
    EXPECT_EQ(logLabels(), (std::vector<std::string>{"services: 180F", "battery level"}));
    // Already connected to the system: no Connect, no scan.
    EXPECT_EQ(bluez.calls(), (std::vector<std::string>{"ReadValue"}));
}

TEST_F(BluezTransport, ReadsTheLevelBlueZKeepsForItselfWhenItHidesTheBatteryService) {
    bluez.addAdapter(true);
    bluez.keepBatteryServices();
    auto plain = simMouse(kTravelAddress, "BT Travel Mouse", false);
    plain->setBatteryLevel(37);
    bluez.addMouse(plain, kTravelAddress, true);
    auto razer = simMouse(kRazerAddress, "Razer DeathAdder V2 Pro", true);
    razer->setBatteryLevel(81);
    bluez.addMouse(razer, kRazerAddress, true);

    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse"), 37);
    EXPECT_EQ(battery(razer->identifier(), "Razer DeathAdder V2 Pro"), 81);
    EXPECT_EQ(logLabels(), (std::vector<std::string>{"services: 180F", "battery level",
                                                     "services: 180F", "battery level"}));
    EXPECT_TRUE(bluez.calls().empty());
}

TEST_F(BluezTransport, ConnectsAKnownMouseFoundByItsIdentifier) {
    bluez.addAdapter(true);
    auto mouse = simMouse(kTravelAddress, "BT Travel Mouse", false);
    mouse->setBatteryLevel(73);
    bluez.addMouse(mouse, kTravelAddress, false);

    EXPECT_EQ(battery(mouse->identifier(), "another name"), 73);
    EXPECT_EQ(bluez.calls(), (std::vector<std::string>{"Connect", "ReadValue"}));
}

TEST_F(BluezTransport, AnswersNothingWhileTheAdapterIsOffAndReadsOnceItIsOn) {
    bluez.addAdapter(false);
    auto mouse = simMouse(kTravelAddress, "BT Travel Mouse", false);
    mouse->setBatteryLevel(46);
    bluez.addMouse(mouse, kTravelAddress, true);

    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse"), std::nullopt);
    EXPECT_TRUE(bluez.calls().empty());

    bluez.setPowered(true);
    clock.advance(2);  // the back-off after the failed read
    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse"), 46);

    // Off again: the last level is kept. Whether the read starts before the central hears of
    // it (and fails on the link that went with the power) or after (and waits for the power to
    // return until its time-out), the answer is the same.
    bluez.setPowered(false);
    clock.advance(60);
    mouse->setBatteryLevel(40);
    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse", BluetoothBatteryTransport::operationTimeout),
              46);
}

TEST_F(BluezTransport, AReadErrorIsNoLevelAndTheNextReadWaitsForTheBackOff) {
    bluez.addAdapter(true);
    auto mouse = simMouse(kTravelAddress, "BT Travel Mouse", false);
    SimBluetoothFaults faults;
    faults.batteryReadError = true;
    mouse->setFaults(faults);
    bluez.addMouse(mouse, kTravelAddress, true);

    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse"), std::nullopt);
    EXPECT_EQ(logLabels(), (std::vector<std::string>{"services: 180F", "battery level"}));
    EXPECT_TRUE(transport.probeLog()->entries().back().bytes.empty());

    mouse->setFaults({});
    mouse->setBatteryLevel(12);
    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse"), std::nullopt);
    EXPECT_EQ(bluez.count("ReadValue"), 1u);
    clock.advance(2);
    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse"), 12);
}

TEST_F(BluezTransport, ARefusedConnectionIsNoLevel) {
    bluez.addAdapter(true);
    auto mouse = simMouse(kTravelAddress, "BT Travel Mouse", false);
    SimBluetoothFaults faults;
    faults.refuseConnect = true;
    mouse->setFaults(faults);
    bluez.addMouse(mouse, kTravelAddress, false);

    EXPECT_EQ(battery(mouse->identifier(), "BT Travel Mouse"), std::nullopt);
    EXPECT_EQ(bluez.calls(), (std::vector<std::string>{"Connect"}));
}

TEST_F(BluezTransport, ADisconnectInTheMiddleOfAVendorRequestEndsTheOperation) {
    bluez.addAdapter(true);
    auto mouse = simMouse(kRazerAddress, "Razer DeathAdder V2 Pro", true);
    mouse->setBatteryLevel(64);
    SimBluetoothFaults faults;
    faults.disconnectOnRequest = true;
    mouse->setFaults(faults);
    bluez.addMouse(mouse, kRazerAddress, true);

    // The battery came before the mouse went; the stage read never answered.
    const auto result = metrics(mouse->identifier(), "Razer DeathAdder V2 Pro");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->batteryPercent, 64);
    EXPECT_EQ(result->dpi, std::nullopt);
    EXPECT_EQ(bluez.writes().size(), 1u);

    // The next read connects again and finds the services anew.
    mouse->setFaults({});
    clock.advance(60);
    mouse->setBatteryLevel(63);
    EXPECT_EQ(battery(mouse->identifier(), "Razer DeathAdder V2 Pro"), 63);
    EXPECT_EQ(bluez.count("Connect"), 1u);
    EXPECT_EQ(logLabels().front(), "services: 180F, 52401523-F97C-7F90-0E7F-6C6F4E36DB1C");
}

TEST_F(BluezTransport, AFailedVendorWriteEndsTheOperation) {
    bluez.addAdapter(true);
    auto mouse = simMouse(kRazerAddress, "Razer DeathAdder V2 Pro", true);
    mouse->setBatteryLevel(101);  // no standard level: the vendor battery request follows
    SimBluetoothFaults faults;
    faults.writeError = true;
    mouse->setFaults(faults);
    bluez.addMouse(mouse, kRazerAddress, true);

    EXPECT_EQ(metrics(mouse->identifier(), "Razer DeathAdder V2 Pro"), std::nullopt);
    EXPECT_EQ(bluez.count("WriteValue"), 1u);
}

TEST_F(BluezTransport, FindsAMouseByScanningAndStopsTheScan) {
    bluez.addAdapter(true);
    auto mouse = simMouse(kTravelAddress, "BT Travel Mouse", false);
    mouse->setBatteryLevel(58);

    std::optional<std::int64_t> found;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    io.async([&] {
        auto level = transport.readBattery(std::nullopt, "BT Travel Mouse");
        std::lock_guard guard(mutex);
        found = level;
        done = true;
        answered.notify_all();
    });
    // The mouse appears once the scan runs, as an advertising device does.
    ASSERT_TRUE(bluez.waitUntilDiscovering(true, kBound));
    bluez.addMouse(mouse, kTravelAddress, false, true);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(answered.wait_for(lock, kBound, [&] { return done; }));
    }
    EXPECT_EQ(found, 58);
    EXPECT_EQ(bluez.filterUUIDs(),
              (std::vector<std::string>{"0000180f-0000-1000-8000-00805f9b34fb"}));
    EXPECT_EQ(bluez.filterTransport(), "le");
    EXPECT_EQ(bluez.calls(), (std::vector<std::string>{"SetDiscoveryFilter", "StartDiscovery",
                                                       "StopDiscovery", "Connect", "ReadValue"}));
}

TEST_F(BluezVendorTransport, ARazerMouseAnswersInSplitNotificationsAndTakesADpiStage) {
    bluez.addAdapter(true);
    auto mouse = simMouse(kRazerAddress, "Razer DeathAdder V2 Pro", true);
    mouse->setBatteryLevel(72);
    bluez.addMouse(mouse, kRazerAddress, true);

    const auto result = metrics(mouse->identifier(), "DA V2 Pro");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->batteryPercent, 72);
    EXPECT_EQ(result->dpi, 1600);
    EXPECT_EQ(result->dpiOptions, (std::vector<std::int64_t>{800, 1600, 3200}));
    EXPECT_EQ(bluez.writes(),
              (std::vector<Bytes>{{0x31, 0x00, 0x00, 0x00, 0x0B, 0x84, 0x01, 0x00}}));
    // The stage table came as a header and two frames.
    const auto labels = logLabels();
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "vendor notify"), 3);

    const std::vector<std::int64_t> options{800, 1600, 3200};
    EXPECT_TRUE(
        call([&] { return transport.setDPI(3200, options, mouse->identifier(), "DA V2 Pro"); }));
    EXPECT_EQ(mouse->activeStageID(), 3);
    // Notifications were switched on once and stay on for the later request.
    EXPECT_EQ(bluez.count("StartNotify"), 1u);
}

TEST(BluezWithoutBus, TheTransportAnswersNothingAtOnce) {
    platform::sim::VirtualClock clock;
    BluezBluetoothStack stack([] { return nullptr; });
    BluetoothBatteryTransport transport(clock, stack);
    platform::SerialQueue io("test.deviceIO", clock);
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<std::optional<std::int64_t>> level;
    io.async([&] {
        auto read = transport.readBattery(std::nullopt, "BT Travel Mouse");
        std::lock_guard guard(mutex);
        level = read;
        answered.notify_all();
    });
    // No time passes: the answer comes from the radio being reported unsupported, not from a
    // time-out.
    std::unique_lock lock(mutex);
    const bool inTime = answered.wait_for(lock, kBound, [&] { return level.has_value(); });
    lock.unlock();
    if (!inTime) clock.advance(5);  // frees the queue for its end
    ASSERT_TRUE(inTime);
    EXPECT_EQ(*level, std::nullopt);
}

// --- the central alone ------------------------------------------------------------------------

// Records what a central reports, checking that each report arrives on the central's queue.
class RecordingDelegate final : public platform::BluetoothCentralManagerDelegate,
                                public platform::BluetoothPeripheralDelegate {
public:
    explicit RecordingDelegate(platform::SerialQueue& queue) : queue_(queue) {}

    // Waits for the `times`-th report of `event`.
    bool waitFor(const std::string& event, long times = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kBound, [&] {
            return std::count(events_.begin(), events_.end(), event) >= times;
        });
    }
    std::vector<std::string> events() const {
        std::lock_guard guard(mutex_);
        return events_;
    }
    int offQueue() const {
        std::lock_guard guard(mutex_);
        return offQueue_;
    }

    platform::BluetoothPeripheralRef discovered;
    std::optional<Bytes> value;

    void centralManagerDidUpdateState(platform::BluetoothCentralManager& central) override {
        record("state " + std::to_string(int(central.state())));
    }
    void centralManagerDidDiscover(platform::BluetoothCentralManager&,
                                   const platform::BluetoothPeripheralRef& peripheral,
                                   std::int64_t) override {
        discovered = peripheral;
        record("discover");
    }
    void centralManagerDidConnect(platform::BluetoothCentralManager&,
                                  const platform::BluetoothPeripheralRef&) override {
        record("connect");
    }
    void centralManagerDidFailToConnect(platform::BluetoothCentralManager&,
                                        const platform::BluetoothPeripheralRef&,
                                        const std::optional<platform::BluetoothError>&) override {
        record("connect failed");
    }
    void centralManagerDidDisconnect(platform::BluetoothCentralManager&,
                                     const platform::BluetoothPeripheralRef&,
                                     const std::optional<platform::BluetoothError>&) override {
        record("disconnect");
    }
    void peripheralDidDiscoverServices(const platform::BluetoothPeripheralRef&,
                                       const std::optional<platform::BluetoothError>&) override {
        record("services");
    }
    void peripheralDidDiscoverCharacteristics(
        const platform::BluetoothPeripheralRef&, const platform::BluetoothServiceRef&,
        const std::optional<platform::BluetoothError>&) override {
        record("characteristics");
    }
    void peripheralDidModifyServices(const platform::BluetoothPeripheralRef&,
                                     const std::vector<platform::BluetoothServiceRef>&) override {
        record("modified");
    }
    void peripheralDidUpdateValue(const platform::BluetoothPeripheralRef&,
                                  const platform::BluetoothCharacteristicRef&,
                                  const std::optional<Bytes>& update,
                                  const std::optional<platform::BluetoothError>&) override {
        value = update;
        record("value");
    }
    void peripheralDidUpdateNotificationState(
        const platform::BluetoothPeripheralRef&, const platform::BluetoothCharacteristicRef&,
        const std::optional<platform::BluetoothError>&) override {
        record("notifying");
    }
    void peripheralDidWriteValue(const platform::BluetoothPeripheralRef&,
                                 const platform::BluetoothCharacteristicRef&,
                                 const std::optional<platform::BluetoothError>&) override {
        record("written");
    }

private:
    void record(const std::string& event) {
        std::lock_guard guard(mutex_);
        if (!queue_.isCurrent()) ++offQueue_;
        events_.push_back(event);
        changed_.notify_all();
    }

    platform::SerialQueue& queue_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    int offQueue_ = 0;
};

class BluezCentral : public ::testing::Test {
protected:
    test::PrivateDbusDaemon daemon;
    platform::sim::VirtualClock clock;
    platform::SerialQueue queue{"test.central", clock};
    RecordingDelegate delegate{queue};
    std::unique_ptr<platform::BluetoothCentralManager> central;

    void make(BluezBluetoothStack& stack) {
        queue.sync([&] { central = stack.makeCentralManager(delegate, queue); });
    }
    void TearDown() override {
        queue.sync([&] { central.reset(); });
    }
    template <class F>
    auto onQueue(F work) {
        decltype(work()) result{};
        queue.sync([&] { result = work(); });
        return result;
    }
};

TEST_F(BluezCentral, WithoutABusOrBluezOrAnAdapterTheRadioIsUnsupported) {
    const std::string unsupported =
        "state " + std::to_string(int(platform::BluetoothManagerState::unsupported));
    BluezBluetoothStack noBus([] { return nullptr; });
    make(noBus);
    EXPECT_TRUE(delegate.waitFor(unsupported, 1));
    queue.sync([&] { central.reset(); });

    // A bus on which BlueZ does not run.
    BluezBluetoothStack stack([this] { return platform::linux::openBluezBus(daemon.address()); });
    make(stack);
    ASSERT_TRUE(delegate.waitFor(unsupported, 2));
    EXPECT_TRUE(onQueue([&] {
                    return central->retrieveConnectedPeripherals(
                        {platform::BluetoothUUID::of("180F")});
                }).empty());

    // BlueZ starts without an adapter, then one comes.
    test::FakeBluez bluez(daemon.address());
    ASSERT_TRUE(bluez.isServing());
    bluez.addAdapter(true);
    EXPECT_TRUE(delegate.waitFor("state " +
                                 std::to_string(int(platform::BluetoothManagerState::poweredOn))));
    EXPECT_EQ(delegate.offQueue(), 0);
}

TEST_F(BluezCentral, EveryReportArrivesOnTheCentralsQueue) {
    test::FakeBluez bluez(daemon.address());
    ASSERT_TRUE(bluez.isServing());
    bluez.addAdapter(true);
    auto mouse = simMouse(kTravelAddress, "BT Travel Mouse", false);
    mouse->setBatteryLevel(31);
    BluezBluetoothStack stack([this] { return platform::linux::openBluezBus(daemon.address()); });
    make(stack);
    ASSERT_TRUE(delegate.waitFor("state 5"));

    onQueue([&] {
        central->scanForPeripherals({platform::BluetoothUUID::of("180F")});
        return 0;
    });
    ASSERT_TRUE(bluez.waitUntilDiscovering(true, kBound));
    bluez.addMouse(mouse, kTravelAddress, false, true);
    ASSERT_TRUE(delegate.waitFor("discover"));
    auto peripheral = delegate.discovered;
    EXPECT_EQ(peripheral->identifier(), mouse->identifier());
    EXPECT_EQ(onQueue([&] { return peripheral->name(); }), "BT Travel Mouse");

    onQueue([&] {
        central->stopScan();
        peripheral->setDelegate(&delegate);
        central->connect(peripheral);
        return 0;
    });
    ASSERT_TRUE(delegate.waitFor("connect"));
    onQueue([&] {
        peripheral->discoverServices({platform::BluetoothUUID::of("180F")});
        return 0;
    });
    ASSERT_TRUE(delegate.waitFor("services"));
    auto services = onQueue([&] { return peripheral->services(); });
    ASSERT_TRUE(services && services->size() == 1u);
    onQueue([&] {
        peripheral->discoverCharacteristics({platform::BluetoothUUID::of("2A19")},
                                            services->front());
        return 0;
    });
    ASSERT_TRUE(delegate.waitFor("characteristics"));
    auto characteristics = onQueue([&] { return services->front()->characteristics(); });
    ASSERT_TRUE(characteristics && characteristics->size() == 1u);
    onQueue([&] {
        peripheral->readValue(characteristics->front());
        return 0;
    });
    ASSERT_TRUE(delegate.waitFor("value"));
    EXPECT_EQ(onQueue([&] { return delegate.value; }), Bytes{31});

    bluez.setPowered(false);
    EXPECT_TRUE(delegate.waitFor("state 4"));
    EXPECT_EQ(delegate.offQueue(), 0);
    EXPECT_TRUE(bluez.waitUntilDiscovering(false, kBound));
}

// BlueZ holds its name but cannot list its objects yet: the central asks again after a back-off
// on the clock, without waiting for the name to change owner.
TEST_F(BluezCentral, AListingThatFailsIsAskedAgainAfterABackOff) {
    test::FakeBluez bluez(daemon.address(), false);
    ASSERT_TRUE(bluez.isServing());
    BluezBluetoothStack stack([this] { return platform::linux::openBluezBus(daemon.address()); });
    make(stack);
    ASSERT_TRUE(delegate.waitFor(
        "state " + std::to_string(int(platform::BluetoothManagerState::unsupported))));

    // Its objects come without a change of the name's owner.
    bluez.startListing();
    bluez.addAdapter(true);
    clock.advance(1.0);
    EXPECT_TRUE(delegate.waitFor("state " +
                                 std::to_string(int(platform::BluetoothManagerState::poweredOn))));
}

// More objects than a central keeps: whatever sorts first, the connected mouse and its battery
// service are among those kept, and no more than the bound are.
TEST_F(BluezCentral, AListingPastTheBoundKeepsTheConnectedMouse) {
    struct Case {
        const char* name;
        std::size_t foreign;
        std::size_t remembered;
    };
    const Case cases[] = {
        {"objects of other interfaces sorting first", BluezObjectTree::maxObjects + 10, 0},
        {"5,000 remembered devices", 0, 5000},
    };
    long started = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++started;
        test::FakeBluez bluez(daemon.address());
        ASSERT_TRUE(bluez.isServing());
        bluez.addAdapter(true);
        bluez.addForeignObjects(c.foreign);
        bluez.addRememberedDevices(c.remembered);
        auto mouse = simMouse(kTravelAddress, "BT Travel Mouse", false);
        bluez.addMouse(mouse, kTravelAddress, true);
        BluezBluetoothStack stack(
            [this] { return platform::linux::openBluezBus(daemon.address()); });
        make(stack);
        ASSERT_TRUE(delegate.waitFor(
            "state " + std::to_string(int(platform::BluetoothManagerState::poweredOn)), started));

        const auto connected = onQueue([&] {
            return central->retrieveConnectedPeripherals({platform::BluetoothUUID::of("180F")});
        });
        ASSERT_EQ(connected.size(), 1u);
        EXPECT_EQ(connected.front()->identifier(), mouse->identifier());
        std::vector<Uuid> remembered;
        for (std::size_t k = 0; k < c.remembered; ++k) {
            char address[18];
            std::snprintf(address, sizeof address, "00:11:22:33:%02X:%02X", unsigned(k >> 8 & 0xFF),
                          unsigned(k & 0xFF));
            remembered.push_back(*BluezObjectTree::identifierOfAddress(address));
        }
        const auto known = onQueue([&] { return central->retrievePeripherals(remembered); });
        EXPECT_LE(known.size(), BluezObjectTree::maxObjects);
        if (c.remembered > 0) {
            EXPECT_GT(known.size(), 0u);
        }
        queue.sync([&] { central.reset(); });
    }
}

}  // namespace
}  // namespace clikora
