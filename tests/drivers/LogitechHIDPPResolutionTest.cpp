// Which device index serves a target: by model id, by name, by the receiver rule, with the
// ten-second trust window and re-verification.
#include <gtest/gtest.h>

#include "HidppRig.h"

namespace clikora {
namespace {

using testing::HidppRig;
using testing::SimHidppMouse;
using testing::SimHidppMouseSpec;

SimHidppMouseSpec named(std::string name, std::uint16_t model,
                        std::vector<std::uint16_t> features = {0x0003, 0x0005, 0x2201}) {
    auto spec = testing::fullMouse();
    spec.name = std::move(name);
    spec.transports = 0x04;
    spec.modelIDs = {model};
    spec.features = std::move(features);
    return spec;
}

std::optional<std::uint8_t> resolveOn(HidppRig& rig, const MouseDeviceTarget& target) {
    return rig.io([&] {
        return rig.interface->withTarget(target,
                                         [&] { return rig.interface->resolvedDeviceIndex(); });
    });
}

std::shared_ptr<platform::sim::SimHidppReceiver> receiverOn(
    HidppRig& rig, std::map<int, SimHidppMouseSpec> slots) {
    auto receiver = rig.plugReceiver();
    for (auto& [slot, spec] : slots) {
        receiver->pair(slot, std::make_shared<SimHidppMouse>(std::move(spec)));
    }
    return receiver;
}

class HidppResolution : public ::testing::Test {
protected:
    std::optional<std::uint8_t> resolve(const MouseDeviceTarget& target) {
        return resolveOn(rig_, target);
    }
    std::shared_ptr<platform::sim::SimHidppReceiver> receiverWith(
        std::map<int, SimHidppMouseSpec> slots) {
        return receiverOn(rig_, std::move(slots));
    }
    static MouseDeviceTarget target(std::optional<std::int64_t> productID, std::string name,
                                    std::string identifier = "mouse") {
        return testing::mouseTarget(nullptr, std::move(identifier), productID, std::move(name));
    }
    HidppRig rig_;
};

TEST_F(HidppResolution, CordedMouseIsFoundAtFFAndTrustedForTenSeconds) {
    rig_.plugDirect();
    EXPECT_EQ(resolve(target(0xC095, "")), 0xFF);
    EXPECT_EQ(rig_.sent().front(), HidppRig::frame(0xFF, 0x00, 0x16, {0x00, 0x00, 0x5A}));
    auto before = rig_.mark();
    rig_.world.clock.advance(9.9);
    EXPECT_EQ(resolve(target(0xC095, "")), 0xFF);
    EXPECT_EQ(rig_.mark(), before);
    // Stale: one ping and one model-id read, then trusted again.
    rig_.world.clock.advance(0.1);
    EXPECT_EQ(resolve(target(0xC095, "")), 0xFF);
    const auto frames = rig_.sent(before);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], HidppRig::frame(0xFF, 0x00, 0x16, {0x00, 0x00, 0x5A}));
    EXPECT_EQ(frames[1], HidppRig::frame(0xFF, 0x02, 0x06));
    before = rig_.mark();
    rig_.world.clock.advance(9.9);
    EXPECT_EQ(resolve(target(0xC095, "")), 0xFF);
    EXPECT_EQ(rig_.mark(), before);
}

TEST_F(HidppResolution, ChoiceAmongReceiverSlots) {
    const struct {
        const char* what;
        std::map<int, SimHidppMouseSpec> slots;
        std::optional<std::int64_t> productID;
        const char* name;
        std::optional<std::uint8_t> chosen;
    } cases[] = {
        {"name match", {{2, named("G502 X PLUS", 0x4099)}}, 0x1234, "Logitech G502 X PLUS", 2},
        {"short names never match", {{2, named("G Pro", 0x4079)}}, 0x1234, "G Pro", std::nullopt},
        {"model id beats an earlier name",
         {{1, named("MX Master 3", 0x4082)}, {3, named("Other", 0x4083)}},
         0x4083,
         "MX Master 3",
         3},
        {"earliest name wins",
         {{1, named("MX Master 3", 0x4082)}, {2, named("MX Master 3", 0x4082)}},
         0x1234,
         "MX Master 3",
         1},
        {"a name without mouse settings",
         {{1, named("MX Master 3", 0x4082, {0x0003, 0x0005})}},
         0x1234,
         "MX Master 3",
         std::nullopt},
        {"receiver with one mouse", {{4, named("M", 0x4001)}}, 0xC52B, "USB Receiver", 4},
        {"receiver with two mice",
         {{4, named("M", 0x4001)}, {5, named("N", 0x4002)}},
         0xC52B,
         "USB Receiver",
         std::nullopt},
        {"receiver rule needs mouse settings",
         {{4, named("M", 0x4001, {0x0003})}},
         0xC52B,
         "Nano Dongle",
         std::nullopt},
    };
    for (const auto& c : cases) {
        HidppRig rig;
        receiverOn(rig, c.slots);
        EXPECT_EQ(resolveOn(rig, target(c.productID, c.name)), c.chosen) << c.what;
    }
}

TEST_F(HidppResolution, NothingBoundOrNothingToGoBySendsNothing) {
    rig_.plugDirect();
    EXPECT_EQ(rig_.io([&] { return rig_.interface->resolvedDeviceIndex(); }), std::nullopt);
    EXPECT_EQ(resolve(target(std::nullopt, "")), std::nullopt);
    EXPECT_TRUE(rig_.sent().empty());
}

TEST_F(HidppResolution, AStoredIndexThatStopsAnsweringIsForgottenAndScannedFor) {
    auto receiver = receiverWith({{2, named("MX Master 3", 0x4082)}});
    EXPECT_EQ(resolve(target(0x4082, "MX Master 3")), 2);
    receiver->setAsleep(2, true);
    rig_.world.clock.advance(10);
    EXPECT_EQ(resolve(target(0x4082, "MX Master 3")), std::nullopt);
    EXPECT_EQ(rig_.interface->currentDeviceIndex(), std::nullopt);
    // Woken up in another slot (paired again): found by the next scan.
    receiver->setAsleep(2, false);
    receiver->pair(2, nullptr);
    receiver->pair(5, std::make_shared<SimHidppMouse>(named("MX Master 3", 0x4082)));
    EXPECT_EQ(resolve(target(0x4082, "MX Master 3")), 5);
}

TEST_F(HidppResolution, RebindingKeepsResolutionsPerTargetAndEmptiesTheRateOptions) {
    receiverWith({{1, named("MX Master 3", 0x4082, {0x0003, 0x0005, 0x2201, 0x8061})},
                  {2, named("G502 X PLUS", 0x4099, {0x0003, 0x0005, 0x2201, 0x8061})}});
    const auto a = target(0x4082, "MX Master 3", "a");
    const auto b = target(0x4099, "G502 X PLUS", "b");
    const auto readRates = [&](const MouseDeviceTarget& t) {
        return rig_.io([&] {
            return rig_.interface->withTarget(t, [&] {
                rig_.interface->readMetrics(MouseDriverMetricFields::pollingRate);
                return rig_.interface->pollingRateOptions();
            });
        });
    };
    EXPECT_FALSE(readRates(a).empty());
    EXPECT_EQ(resolve(b), 2);
    EXPECT_TRUE(rig_.interface->pollingRateOptions().empty());
    const auto before = rig_.mark();
    EXPECT_EQ(resolve(a), 1);
    EXPECT_EQ(rig_.mark(), before);
    EXPECT_TRUE(rig_.interface->pollingRateOptions().empty());
    EXPECT_FALSE(readRates(a).empty());
    EXPECT_EQ(resolve(a), 1);
    EXPECT_FALSE(rig_.interface->pollingRateOptions().empty());  // same target: kept

    // The same identifier with another product: its resolution is dropped and it scans again.
    const auto scanFrom = rig_.mark();
    EXPECT_EQ(resolve(target(0x4099, "G502 X PLUS", "a")), 2);
    EXPECT_GT(rig_.mark(), scanFrom);
}

}  // namespace
}  // namespace clikora
