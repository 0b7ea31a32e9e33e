#include "drivers/bluetooth/BluetoothBatteryTransport.h"

#include <gtest/gtest.h>

#include <thread>

#include "drivers/BluetoothWorldFixture.h"

namespace clikora {
namespace {

using platform::Bytes;
using platform::sim::SimBluetoothFaults;
using testing::BluetoothWorldFixture;
using Fields = MouseDriverMetricFields;

TEST(BluetoothCacheKey, NamesDifferingInCaseBlanksAndPunctuationShareAKey) {
    EXPECT_EQ(BluetoothBatteryTransport::normalized("Razer Orochi V2!"), "razerorochiv2");
    EXPECT_EQ(BluetoothBatteryTransport::normalized("razer-orochi  v2"), "razerorochiv2");
    EXPECT_EQ(BluetoothBatteryTransport::normalized("MÄUS Ω-7"), "mäusω7");
    EXPECT_EQ(BluetoothBatteryTransport::normalized("Ⅻ ٣"), "ⅻ٣");
    EXPECT_EQ(BluetoothBatteryTransport::normalized("\xFF\xFE ab"), "ab");
    const auto identifier = Uuid::parse("6f1c2a44-3b0e-4d7a-9c55-0a1b2c3d4e01");
    EXPECT_EQ(BluetoothBatteryTransport::cacheKey(identifier, "Mouse"),
              "6F1C2A44-3B0E-4D7A-9C55-0A1B2C3D4E01");
    EXPECT_NE(BluetoothBatteryTransport::cacheKey(identifier, "Mouse"),
              BluetoothBatteryTransport::cacheKey(std::nullopt, "Mouse"));
}

TEST(BluetoothRetryState, WaitsGrowToSixtySecondsAndASuccessResets) {
    RazerBluetoothRetryState retry;
    double now = 1000;
    for (double wait : {2.0, 4.0, 8.0, 16.0, 32.0, 60.0, 60.0}) {
        retry.recordFailure(now);
        EXPECT_FALSE(retry.allowsAttempt(now + wait - 0.01)) << wait;
        EXPECT_TRUE(retry.allowsAttempt(now + wait)) << wait;
        now += wait;
    }
    retry.recordSuccess();
    EXPECT_TRUE(retry.allowsAttempt(now));
    retry.recordFailure(now);
    EXPECT_EQ(*retry.retryAfter, now + 2);
}

class BluetoothTransport : public BluetoothWorldFixture {};

TEST_F(BluetoothTransport, ReadsTheStandardBatteryLevelOfAnyMouse) {
    auto mouse = addMouse(1, "BT Travel Mouse", true, false);
    mouse->setBatteryLevel(46);
    EXPECT_EQ(battery(std::nullopt, "bt travel-mouse"), 46);
    EXPECT_EQ(mouse->batteryReads(), 1);
    EXPECT_TRUE(mouse->receivedWrites().empty());
    EXPECT_EQ(logLabels(), (std::vector<std::string>{"services: 180F", "battery level"}));
    EXPECT_EQ(transport.probeLog()->entries().back().bytes, Bytes{46});
}

TEST_F(BluetoothTransport, BatteryIsReadAgainOnlyAfterSixtySeconds) {
    auto mouse = addMouse(1, "BT Travel Mouse", true, false);
    mouse->setBatteryLevel(46);
    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse", 0), 46);
    mouse->setBatteryLevel(45);
    clock.advance(59.9);
    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse", 0), 46);
    EXPECT_EQ(mouse->batteryReads(), 1);
    clock.advance(0.1);
    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse", 0), 45);
    EXPECT_EQ(mouse->batteryReads(), 2);
    // The connection and its characteristics are reused: no second discovery.
    EXPECT_EQ(mouse->serviceDiscoveries(), 1);
}

TEST_F(BluetoothTransport, FailedBatteryReadsBackOffAndKeepTheLastPercentage) {
    auto mouse = addMouse(1, "BT Travel Mouse", true, false);
    mouse->setBatteryLevel(46);
    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse", 0), 46);
    clock.advance(60);
    SimBluetoothFaults faults;
    faults.batteryReadError = true;
    mouse->setFaults(faults);
    int reads = mouse->batteryReads();
    for (double wait : {2.0, 4.0, 8.0, 16.0, 32.0, 60.0, 60.0}) {
        EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse", 0), 46);
        EXPECT_EQ(mouse->batteryReads(), ++reads) << wait;
        clock.advance(wait - 0.01);
        EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse", 0), 46);
        EXPECT_EQ(mouse->batteryReads(), reads) << wait;
        clock.advance(0.01);
    }
    mouse->setFaults({});
    mouse->setBatteryLevel(40);
    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse", 0), 40);
    EXPECT_EQ(mouse->batteryReads(), reads + 1);
}

TEST_F(BluetoothTransport, ALevelAbove100IsNoPercentage) {
    auto mouse = addMouse(1, "BT Travel Mouse", true, false);
    mouse->setBatteryLevel(101);
    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse"), std::nullopt);
    mouse->setBatteryLevel(255);
    clock.advance(2);
    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse"), std::nullopt);
    EXPECT_EQ(mouse->batteryReads(), 2);
}

TEST_F(BluetoothTransport, RazerMouseGivesBatteryDpiAndStagesWithOneVendorRequest) {
    auto mouse = addMouse(1, "Razer DeathAdder V2 Pro", true, true);
    mouse->setBatteryLevel(72);
    const auto result = metrics(uuid(1), "DA V2 Pro");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->batteryPercent, 72);
    EXPECT_EQ(result->dpi, 1600);
    EXPECT_EQ(result->dpiOptions, (std::vector<std::int64_t>{800, 1600, 3200}));
    EXPECT_EQ(mouse->receivedWrites(),
              (std::vector<Bytes>{{0x31, 0x00, 0x00, 0x00, 0x0B, 0x84, 0x01, 0x00}}));
    EXPECT_TRUE(transport.hasValidatedDPI(uuid(1), "DA V2 Pro"));
    EXPECT_FALSE(transport.hasValidatedDPI(std::nullopt, "DA V2 Pro"));
    EXPECT_EQ(count("vendor read"), 1u);
    EXPECT_EQ(count("vendor notify"), 3u);
}

TEST_F(BluetoothTransport, VendorBatteryStandsInForAStandardLevelAbove100) {
    auto mouse = addMouse(1, "Razer DeathAdder V2 Pro", true, true);
    mouse->setBatteryLevel(101);
    mouse->setVendorBattery(200);
    const auto result = metrics(uuid(1), "DA V2 Pro", Fields::battery);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->batteryPercent, 78);
    EXPECT_EQ(mouse->receivedWrites(),
              (std::vector<Bytes>{{0x31, 0x00, 0x00, 0x00, 0x05, 0x81, 0x00, 0x01}}));
}

TEST_F(BluetoothTransport, VendorOnlyMouseReadsBatteryAndStagesOverTheVendorService) {
    auto mouse = addMouse(1, "Razer Orochi V2", false, true);
    mouse->setVendorBattery(64);
    const auto result = metrics(std::nullopt, "Razer Orochi V2");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->batteryPercent, 64);
    EXPECT_EQ(result->dpi, 1600);
    const auto writes = mouse->receivedWrites();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], (Bytes{0x31, 0x00, 0x00, 0x00, 0x05, 0x81, 0x00, 0x01}));
    EXPECT_EQ(writes[1], (Bytes{0x32, 0x00, 0x00, 0x00, 0x0B, 0x84, 0x01, 0x00}));
}

TEST_F(BluetoothTransport, DpiIsPacedAndStagesAreReadUntilKnown) {
    auto mouse = addMouse(1, "Razer Orochi V2", true, true);
    ASSERT_TRUE(metrics(std::nullopt, "Razer Orochi V2", Fields::all, 0.74));
    EXPECT_EQ(mouse->receivedWrites().size(), 1u);
    // Stage list known, DPI read at most every 0.75 s.
    EXPECT_EQ(metrics(std::nullopt, "Razer Orochi V2", Fields::capabilities, 0)->dpi, 1600);
    EXPECT_EQ(metrics(std::nullopt, "Razer Orochi V2", Fields::dpi, 0)->dpi, 1600);
    EXPECT_EQ(mouse->receivedWrites().size(), 1u);
    clock.advance(0.2);
    mouse->setStages({{1, 800}, {2, 1600}, {3, 3200}}, 3);
    EXPECT_EQ(metrics(std::nullopt, "Razer Orochi V2", Fields::dpi)->dpi, 3200);
    EXPECT_EQ(mouse->receivedWrites().size(), 2u);
}

TEST_F(BluetoothTransport, PlainBatteryReadsNeverAskForDpiButKeepTheCachedOne) {
    auto mouse = addMouse(1, "Razer Orochi V2", true, true);
    ASSERT_TRUE(metrics(std::nullopt, "Razer Orochi V2"));
    clock.advance(61);
    const auto result = run([this] {
        return transport.readMetrics(std::nullopt, "Razer Orochi V2", Fields::all, false);
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->dpi, 1600);
    EXPECT_EQ(mouse->receivedWrites().size(), 1u);
    EXPECT_EQ(mouse->batteryReads(), 2);
}

TEST_F(BluetoothTransport, SetDpiWritesTheStageTableInChunksAndCachesTheResult) {
    auto mouse = addMouse(1, "Razer Orochi V2", true, true);
    ASSERT_TRUE(metrics(std::nullopt, "Razer Orochi V2"));
    const bool accepted = run(
        [this] {
            return transport.setDPI(3200, {800, 1600, 3200}, std::nullopt, "Razer Orochi V2");
        },
        0.5);
    EXPECT_TRUE(accepted);
    const auto writes = mouse->receivedWrites();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[1], (Bytes{0x32, 0x26, 0x00, 0x00, 0x0B, 0x04, 0x01, 0x00}));
    EXPECT_EQ(writes[2], (Bytes{0x03, 0x03, 0x01, 0x20, 0x03, 0x20, 0x03, 0x00, 0x00, 0x02,
                                0x40, 0x06, 0x40, 0x06, 0x00, 0x00, 0x03, 0x80, 0x0C, 0x80}));
    EXPECT_EQ(writes[3], (Bytes{0x0C, 0x00, 0x00, 0x04, 0x80, 0x0C, 0x80, 0x0C, 0x00, 0x00, 0x05,
                                0x80, 0x0C, 0x80, 0x0C, 0x00, 0x03, 0x00}));
    EXPECT_EQ(mouse->activeStageID(), 3);
    EXPECT_EQ(count("vendor write"), 1u);
    EXPECT_EQ(transport.probeLog()->entries()[std::size_t(logLabels().size() - 2)].label,
              "vendor write");
    // The new DPI is known without another read.
    EXPECT_EQ(metrics(std::nullopt, "Razer Orochi V2", Fields::dpi, 0)->dpi, 3200);
    EXPECT_EQ(mouse->receivedWrites().size(), 4u);
}

TEST_F(BluetoothTransport, SetDpiRefusesWithoutTraffic) {
    auto mouse = addMouse(1, "Razer Orochi V2", true, true);
    auto set = [this](std::int64_t dpi, std::vector<std::int64_t> options) {
        return run([this, dpi, options] {
            return transport.setDPI(dpi, options, std::nullopt, "Razer Orochi V2");
        });
    };
    EXPECT_FALSE(set(1600, {800, 1600}));  // no stage table yet
    ASSERT_TRUE(metrics(std::nullopt, "Razer Orochi V2"));
    EXPECT_FALSE(set(1600, {800}));         // not among the caller's options
    EXPECT_FALSE(set(1000, {1000, 1600}));  // not a stage of the mouse
    EXPECT_EQ(mouse->receivedWrites().size(), 1u);
}

TEST_F(BluetoothTransport, AStageWriteRefusedByTheMouseReportsFalse) {
    auto mouse = addMouse(1, "Razer Orochi V2", true, true);
    ASSERT_TRUE(metrics(std::nullopt, "Razer Orochi V2"));
    SimBluetoothFaults faults;
    faults.replyStatus = 0x05;
    mouse->setFaults(faults);
    EXPECT_FALSE(
        run([this] { return transport.setDPI(800, {800}, std::nullopt, "Razer Orochi V2"); }));
    EXPECT_EQ(mouse->activeStageID(), 2);
    EXPECT_TRUE(transport.hasValidatedDPI(std::nullopt, "Razer Orochi V2"));
}

TEST_F(BluetoothTransport, AnInvalidStageTableDisablesVendorDpiForTheMouse) {
    auto mouse = addMouse(1, "Razer Orochi V2", true, true);
    ASSERT_TRUE(metrics(std::nullopt, "Razer Orochi V2"));
    EXPECT_TRUE(transport.hasValidatedDPI(std::nullopt, "Razer Orochi V2"));
    Bytes invalid{1, 2, 1, 0x20, 0x03, 0x20, 0x03, 0, 0, 2, 49, 0, 49, 0, 0, 0};
    mouse->setRawStagePayload(invalid);
    clock.advance(1);
    const auto result = metrics(std::nullopt, "Razer Orochi V2", Fields::dpi);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->dpi, 1600);  // the old reading stays
    EXPECT_FALSE(transport.hasValidatedDPI(std::nullopt, "Razer Orochi V2"));
    EXPECT_EQ(count("vendor dpi response failed validation, disabled for session"), 1u);
    const auto writes = mouse->receivedWrites().size();
    clock.advance(100);
    metrics(std::nullopt, "Razer Orochi V2");
    EXPECT_EQ(mouse->receivedWrites().size(), writes);
}

TEST_F(BluetoothTransport, MangledRepliesNeverBecomeAStageTable) {
    const std::vector<void (*)(SimBluetoothFaults&)> mangles{
        [](SimBluetoothFaults& f) { f.repeatFrames = true; },
        [](SimBluetoothFaults& f) { f.replyStatus = 0x03; },
        [](SimBluetoothFaults& f) { f.silentReplies = true; },
    };
    std::uint8_t id = 30;
    for (auto mangle : mangles) {
        auto mouse = addMouse(++id, "Razer Naga", true, true);
        SimBluetoothFaults faults;
        mangle(faults);
        mouse->setFaults(faults);
        const auto result = metrics(mouse->identifier(), "Razer Naga");
        ASSERT_TRUE(result) << int(id);  // the standard battery level
        EXPECT_EQ(result->dpi, std::nullopt) << int(id);
        EXPECT_TRUE(result->dpiOptions.empty()) << int(id);
        EXPECT_FALSE(transport.hasValidatedDPI(mouse->identifier(), "Razer Naga")) << int(id);
    }
}

TEST_F(BluetoothTransport, SplitSingleStaleAndEarlyRepliesAreAssembled) {
    const std::vector<void (*)(SimBluetoothFaults&)> framings{
        [](SimBluetoothFaults& f) { f.singleFrameReply = true; },
        [](SimBluetoothFaults& f) { f.staleFrameFirst = true; },
        [](SimBluetoothFaults& f) { f.replyBeforeAck = true; },
        [](SimBluetoothFaults& f) { f.replyDelay = 0.5; },
    };
    std::uint8_t id = 10;
    for (auto framing : framings) {
        auto mouse = addMouse(++id, "Razer Viper", true, true);
        SimBluetoothFaults faults;
        framing(faults);
        mouse->setFaults(faults);
        const auto result = metrics(mouse->identifier(), "Razer Viper", Fields::all, 2.0);
        ASSERT_TRUE(result) << int(id);
        EXPECT_EQ(result->dpi, 1600) << int(id);
        EXPECT_EQ(result->dpiOptions, (std::vector<std::int64_t>{800, 1600, 3200})) << int(id);
    }
}

TEST_F(BluetoothTransport, ABatteryOnlyMouseAskedForDpiIsNeverAskedAgain) {
    auto mouse = addMouse(1, "BT Travel Mouse", true, false);
    mouse->setBatteryLevel(30);
    const auto result = metrics(std::nullopt, "BT Travel Mouse");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->batteryPercent, 30);
    EXPECT_EQ(result->dpi, std::nullopt);
    EXPECT_FALSE(transport.hasValidatedDPI(std::nullopt, "BT Travel Mouse"));
    EXPECT_EQ(logLabels().front(), "services: 180F");
    // Battery fresh and DPI disabled: nothing is due.
    metrics(std::nullopt, "BT Travel Mouse");
    EXPECT_EQ(mouse->serviceDiscoveries(), 1);
    EXPECT_EQ(mouse->batteryReads(), 1);
}

TEST_F(BluetoothTransport, ALostMouseEndsTheOperationAtItsTimeOutAndStopsTheScan) {
    addMouse(1, "Razer Viper", true, true, false);
    auto pending = start([this] { return transport.readBattery(std::nullopt, "Logitech MX"); });
    EXPECT_EQ(world.scanningCentrals(), 1);
    clock.advance(3.49);
    EXPECT_FALSE(pending.done());
    clock.advance(0.01);
    ASSERT_TRUE(pending.done());
    EXPECT_EQ(pending.value(), std::nullopt);
    EXPECT_EQ(world.scanningCentrals(), 0);
}

TEST_F(BluetoothTransport, EachLocationPathFindsTheMouse) {
    // Known to the system under its identifier but not connected: retrieved, then connected.
    auto byIdentifier = addMouse(1, std::nullopt, true, false, false);
    byIdentifier->setBatteryLevel(11);
    EXPECT_EQ(battery(uuid(1), "no such name"), 11);
    EXPECT_EQ(byIdentifier->connectRequests(), 1);

    // Connected to the system, found by its name among the connected mice.
    auto connected = addMouse(2, "Keychron M3", true, false);
    connected->setBatteryLevel(22);
    EXPECT_EQ(battery(std::nullopt, "keychron m3"), 22);

    // Neither: found by a scan, then connected.
    auto advertising = addMouse(3, "Pebble M350", true, false, false);
    advertising->setBatteryLevel(33);
    EXPECT_EQ(battery(std::nullopt, "Pebble M350"), 33);
    EXPECT_EQ(advertising->connectRequests(), 1);

    // A mouse attached before is found among the peripherals the transport holds.
    clock.advance(61);
    EXPECT_EQ(battery(uuid(1), "no such name"), 11);
    EXPECT_EQ(byIdentifier->connectRequests(), 1);
    EXPECT_EQ(byIdentifier->serviceDiscoveries(), 1);
}

struct NameCase {
    std::string name;
    std::string peripheral;
    std::string target;
    bool matches;
};

class BluetoothNameMatching : public BluetoothWorldFixture,
                              public ::testing::WithParamInterface<NameCase> {};

TEST_P(BluetoothNameMatching, FindsTheMouseByItsNameAlone) {
    auto mouse = addMouse(1, GetParam().peripheral, true, false);
    mouse->setBatteryLevel(50);
    const auto level = battery(std::nullopt, GetParam().target, 4.0);
    EXPECT_EQ(level.has_value(), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Names, BluetoothNameMatching,
    ::testing::Values(NameCase{"caseAndPunctuation", "MX Anywhere 3", "mx-anywhere 3", true},
                      NameCase{"targetContainsPeripheral", "MX Anywhere", "MX Anywhere 3S", true},
                      NameCase{"peripheralContainsTarget", "MX Anywhere 3 Pro", "MX Anywhere 3",
                               true},
                      NameCase{"abbreviation", "MXA3", "MX Anywhere 3", false},
                      NameCase{"noTargetName", "MX Anywhere 3", "", false},
                      NameCase{"punctuationOnlyTarget", "MX Anywhere 3", "--", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(BluetoothTransport, APeripheralWithoutANameMatchesOnlyByIdentifier) {
    auto mouse = addMouse(1, std::nullopt, true, false);
    mouse->setBatteryLevel(50);
    EXPECT_EQ(battery(std::nullopt, "Mouse", 4.0), std::nullopt);
    EXPECT_EQ(battery(uuid(1), "Mouse"), 50);
}

TEST_F(BluetoothTransport, AnIdentifierIsTriedBeforeOverlappingNames) {
    auto first = addMouse(1, "Razer Orochi V2", true, false);
    auto second = addMouse(2, "Razer Orochi V2 Pro", true, false);
    first->setBatteryLevel(10);
    second->setBatteryLevel(20);
    EXPECT_EQ(battery(uuid(2), "Razer Orochi V2"), 20);
    EXPECT_EQ(battery(uuid(1), "Razer Orochi V2"), 10);
    EXPECT_EQ(battery(std::nullopt, "Razer Orochi V2 Pro"), 20);
    clock.advance(61);
    EXPECT_EQ(battery(std::nullopt, "razer orochi v2"), 10);
}

TEST_F(BluetoothTransport, AnOperationInFlightKeepsOtherRequestsInMemory) {
    auto silent = addMouse(1, "Razer Viper", true, false);
    SimBluetoothFaults faults;
    faults.silentBatteryRead = true;
    silent->setFaults(faults);
    auto other = addMouse(2, "BT Travel Mouse", true, false);
    auto pending = start([this] { return transport.readBattery(uuid(1), "Razer Viper"); });
    // A second caller: its key was never read, so nothing; no operation starts.
    BluetoothBatteryTransport* t = &transport;
    std::optional<std::int64_t> second;
    std::thread caller([&] { second = t->readBattery(uuid(2), "BT Travel Mouse"); });
    caller.join();
    EXPECT_EQ(second, std::nullopt);
    EXPECT_EQ(other->batteryReads(), 0);
    clock.advance(3.5);
    ASSERT_TRUE(pending.done());
    EXPECT_EQ(pending.value(), std::nullopt);
}

TEST_F(BluetoothTransport, LateFramesOfAnEndedOperationChangeNothing) {
    auto mouse = addMouse(1, "Razer Orochi V2", false, true);
    SimBluetoothFaults faults;
    faults.replyDelay = 5.0;
    mouse->setFaults(faults);
    EXPECT_EQ(metrics(std::nullopt, "Razer Orochi V2", Fields::all, 3.5), std::nullopt);
    clock.advance(2.0);
    EXPECT_EQ(count("vendor notify"), 0u);
    EXPECT_FALSE(transport.hasValidatedDPI(std::nullopt, "Razer Orochi V2"));
}

TEST_F(BluetoothTransport, FramesFromAnotherMouseAreIgnored) {
    auto late = addMouse(1, "Razer Orochi V2", false, true);
    SimBluetoothFaults faults;
    faults.replyDelay = 3.6;
    late->setFaults(faults);
    late->setStages({{1, 400}}, 1);
    auto current = addMouse(2, "Razer Viper", false, true);
    SimBluetoothFaults slow;
    slow.replyDelay = 0.5;
    current->setFaults(slow);
    EXPECT_EQ(metrics(uuid(1), "Razer Orochi V2", Fields::dpi, 3.5), std::nullopt);
    // The first mouse's reply arrives 0.1 s into the second operation.
    const auto result = metrics(uuid(2), "Razer Viper", Fields::dpi, 2.0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->dpi, 1600);
    EXPECT_EQ(result->dpiOptions, (std::vector<std::int64_t>{800, 1600, 3200}));
    EXPECT_FALSE(transport.hasValidatedDPI(uuid(1), "Razer Orochi V2"));
}

TEST_F(BluetoothTransport, ADisconnectionEndsTheOperationAndTheNextOneConnectsAgain) {
    auto mouse = addMouse(1, "Razer Orochi V2", true, true);
    SimBluetoothFaults faults;
    faults.disconnectOnRequest = true;
    mouse->setFaults(faults);
    auto result = metrics(std::nullopt, "Razer Orochi V2", Fields::all, 0.5);
    ASSERT_TRUE(result);  // the standard level came before the vendor request
    EXPECT_EQ(result->dpi, std::nullopt);
    mouse->setFaults({});
    clock.advance(2);
    result = metrics(std::nullopt, "Razer Orochi V2", Fields::dpi);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->dpi, 1600);
    EXPECT_EQ(mouse->serviceDiscoveries(), 2);
    EXPECT_EQ(mouse->connectRequests(), 2);
}

TEST_F(BluetoothTransport, ADisconnectionOfAnotherMouseDoesNotEndTheOperation) {
    auto current = addMouse(1, "Razer Orochi V2", false, true);
    auto other = addMouse(2, "BT Travel Mouse", true, false);
    EXPECT_TRUE(battery(uuid(2), "BT Travel Mouse"));
    clock.advance(5);
    auto pending =
        start([this] { return transport.readMetrics(uuid(1), "Razer Orochi V2", Fields::dpi); });
    world.disconnect(other);
    clock.advance(1);
    ASSERT_TRUE(pending.done());
    ASSERT_TRUE(pending.value());
    EXPECT_EQ(pending.value()->dpi, 1600);
    (void)current;
}

TEST_F(BluetoothTransport, PowerLossDropsThePeripheralsAndTheNextReadFindsThemAgain) {
    auto mouse = addMouse(1, "BT Travel Mouse", true, false);
    SimBluetoothFaults faults;
    faults.silentBatteryRead = true;
    mouse->setFaults(faults);
    auto pending = start([this] { return transport.readBattery(std::nullopt, "BT Travel Mouse"); });
    world.setState(platform::BluetoothManagerState::poweredOff);
    clock.advance(0);
    ASSERT_TRUE(pending.done());
    EXPECT_EQ(pending.value(), std::nullopt);
    world.setState(platform::BluetoothManagerState::poweredOn);
    mouse->setFaults({});
    clock.advance(2);
    EXPECT_EQ(battery(std::nullopt, "BT Travel Mouse"), 85);
    EXPECT_EQ(mouse->serviceDiscoveries(), 2);
}

TEST_F(BluetoothTransport, AChangedVendorServiceIsDiscoveredAgain) {
    auto mouse = addMouse(1, "Razer Orochi V2", true, true);
    ASSERT_TRUE(metrics(std::nullopt, "Razer Orochi V2"));
    world.modifyServices(mouse, {platform::sim::SimGattIdentifiers::vendorService});
    clock.advance(1);
    EXPECT_EQ(metrics(std::nullopt, "Razer Orochi V2", Fields::dpi)->dpi, 1600);
    EXPECT_EQ(mouse->serviceDiscoveries(), 2);
}

TEST_F(BluetoothTransport, ASilentWriteEndsAtTheOperationTimeOut) {
    auto mouse = addMouse(1, "Razer Orochi V2", true, true);
    ASSERT_TRUE(metrics(std::nullopt, "Razer Orochi V2"));
    SimBluetoothFaults faults;
    faults.silentWrites = true;
    mouse->setFaults(faults);
    auto pending =
        start([this] { return transport.setDPI(800, {800}, std::nullopt, "Razer Orochi V2"); });
    clock.advance(3.49);
    EXPECT_FALSE(pending.done());
    clock.advance(0.01);
    ASSERT_TRUE(pending.done());
    EXPECT_FALSE(pending.value());
}

TEST_F(BluetoothTransport, FirstUseWaitsForTheRadiosStateAndFailsWhileItIsOff) {
    world.setState(platform::BluetoothManagerState::unknown);
    auto mouse = addMouse(1, "BT Travel Mouse", true, false);
    auto pending = start([this] { return transport.readBattery(std::nullopt, "BT Travel Mouse"); });
    clock.advance(1);
    EXPECT_FALSE(pending.done());
    world.setState(platform::BluetoothManagerState::poweredOn);
    clock.advance(0);
    ASSERT_TRUE(pending.done());
    EXPECT_EQ(pending.value(), 85);

    world.setState(platform::BluetoothManagerState::unauthorized);
    clock.advance(61);
    auto refused = start([this] { return transport.readBattery(std::nullopt, "BT Travel Mouse"); });
    clock.advance(3.49);
    EXPECT_FALSE(refused.done());
    clock.advance(0.01);
    ASSERT_TRUE(refused.done());
    EXPECT_EQ(refused.value(), 85);  // the cached level; no read was possible
    EXPECT_EQ(mouse->batteryReads(), 1);
}

}  // namespace
}  // namespace clikora

namespace clikora {
namespace {

struct FaultCase {
    std::string name;
    void (*fault)(platform::sim::SimBluetoothFaults&);
    bool batteryRead;  // the standard level still comes back
    bool dpiRead;
};

class BluetoothTransportFaults : public testing::BluetoothWorldFixture,
                                 public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BluetoothTransportFaults, AFailingStepEndsTheOperationWithWhatWasGathered) {
    auto mouse = addMouse(1, "Razer Orochi V2", true, true);
    mouse->setBatteryLevel(61);
    platform::sim::SimBluetoothFaults faults;
    GetParam().fault(faults);
    mouse->setFaults(faults);
    const auto result = metrics(std::nullopt, "Razer Orochi V2", MouseDriverMetricFields::all, 3.5);
    EXPECT_EQ(result && result->batteryPercent == 61, GetParam().batteryRead);
    EXPECT_EQ(result && result->dpi == 1600, GetParam().dpiRead);
    EXPECT_EQ(transport.hasValidatedDPI(std::nullopt, "Razer Orochi V2"), GetParam().dpiRead);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BluetoothTransportFaults,
    ::testing::Values(
        FaultCase{"none", [](platform::sim::SimBluetoothFaults&) {}, true, true},
        FaultCase{"connectRefused",
                  [](platform::sim::SimBluetoothFaults& f) { f.refuseConnect = true; }, false,
                  false},
        FaultCase{"serviceDiscovery",
                  [](platform::sim::SimBluetoothFaults& f) { f.serviceDiscoveryError = true; },
                  false, false},
        FaultCase{
            "characteristicDiscovery",
            [](platform::sim::SimBluetoothFaults& f) { f.characteristicDiscoveryError = true; },
            false, false},
        FaultCase{"notificationsRefused",
                  [](platform::sim::SimBluetoothFaults& f) { f.notifyEnableError = true; }, true,
                  false},
        FaultCase{"notificationsSilent",
                  [](platform::sim::SimBluetoothFaults& f) { f.silentNotifyEnable = true; }, true,
                  false},
        FaultCase{"writeRefused", [](platform::sim::SimBluetoothFaults& f) { f.writeError = true; },
                  true, false}),
    [](const auto& info) { return info.param.name; });

TEST(BluetoothDemo, TheDemoMiceAnswer) {
    platform::sim::VirtualClock clock;
    platform::sim::SimBluetoothWorld world{clock};
    platform::sim::plugDemoBluetoothMice(world);
    BluetoothBatteryTransport transport{clock, world};
    platform::SerialQueue io{"test.deviceIO", clock};
    std::optional<RazerBluetoothMetrics> razer;
    std::optional<std::int64_t> generic;
    io.async([&] {
        razer = transport.readMetrics(platform::sim::DemoBluetoothMice::razerIdentifier,
                                      "DA V2 Pro", MouseDriverMetricFields::all);
        generic = transport.readBattery(std::nullopt, "BT Travel Mouse");
    });
    clock.advance(2);
    io.sync([] {});
    ASSERT_TRUE(razer);
    EXPECT_EQ(razer->batteryPercent, 72);
    EXPECT_EQ(razer->dpi, 1600);
    EXPECT_EQ(razer->dpiOptions, (std::vector<std::int64_t>{400, 800, 1600, 3200, 6400}));
    EXPECT_EQ(generic, 46);
}

}  // namespace
}  // namespace clikora

namespace clikora {
namespace {

class BluetoothQuietTimer : public testing::BluetoothWorldFixture {
protected:
    // Steps a binary fraction long, so that the sum of steps is exact.
    static constexpr double kStep = 1.0 / 128;

    // Seconds from the request until the stage read returns, rounded up to a step.
    double stageReadTime(const platform::sim::SimBluetoothFaults& faults) {
        auto mouse = addMouse(1, "Razer Viper", false, true);
        mouse->setFaults(faults);
        auto pending = start([this] {
            return transport.readMetrics(uuid(1), "Razer Viper", MouseDriverMetricFields::dpi);
        });
        double waited = 0;
        while (!pending.done() && waited < 4) {
            clock.advance(kStep);
            waited += kStep;
        }
        EXPECT_TRUE(pending.value()) << "no stage table";
        return waited;
    }

    static void expectEndsAt(double waited, double expected) {
        EXPECT_GE(waited, expected);
        EXPECT_LT(waited, expected + kStep);
    }
};

TEST_F(BluetoothQuietTimer, TheExchangeEndsSoonAfterTheLastNotification) {
    expectEndsAt(stageReadTime({}), 0.12);
}

TEST_F(BluetoothQuietTimer, AnAcknowledgementAfterTheReplyWaitsLonger) {
    platform::sim::SimBluetoothFaults faults;
    faults.replyBeforeAck = true;
    expectEndsAt(stageReadTime(faults), 0.7);
}

TEST_F(BluetoothQuietTimer, EachLateNotificationMovesTheEndOn) {
    platform::sim::SimBluetoothFaults faults;
    faults.replyDelay = 0.5;
    expectEndsAt(stageReadTime(faults), 0.62);
}

}  // namespace
}  // namespace clikora
