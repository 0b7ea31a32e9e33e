// The simulated Razer mouse, driven from the host's side with frames written out by hand.
#include "platform/sim/mice/SimRazerMouse.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fakes/SimHidWorld.h"

namespace clikora::platform::sim {
namespace {

using Mouse = SimRazerMouse;
using Command = std::pair<std::uint8_t, std::uint8_t>;

// A 90-byte frame from hex text, zero-filled, with byte 88 the XOR of bytes 2 to 87.
Bytes frame(const std::string& hex) {
    Bytes bytes;
    std::istringstream in(hex);
    std::string pair;
    while (in >> pair) bytes.push_back(std::uint8_t(std::stoul(pair, nullptr, 16)));
    bytes.resize(90, 0);
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < 88; ++i) sum ^= bytes[i];
    bytes[88] = sum;
    return bytes;
}

class SimRazerMouseTest : public ::testing::Test {
protected:
    std::shared_ptr<Mouse> plug(Mouse::Setup setup) {
        auto model = std::make_shared<Mouse>(std::move(setup));
        device_ = world_.bus.plug(Mouse::description(0x00B7, "Razer Test", 7));
        device_->setModel(model);
        return model;
    }
    // Writes a request and reads the answer; none when a call fails.
    std::optional<Bytes> ask(const Bytes& request) {
        if (device_->setReport(HidReportType::feature, 0, request) != HidStatus::success) {
            return std::nullopt;
        }
        Bytes reply(90);
        if (device_->getReport(HidReportType::feature, 0, reply) != HidStatus::success) {
            return std::nullopt;
        }
        return reply;
    }

    testing::SimHidWorld world_;
    std::shared_ptr<VirtualHidDevice> device_;
};

const Bytes kDPIQuery = frame("00 1F 00 00 00 07 04 85 00");

TEST_F(SimRazerMouseTest, AnswersWhatItIsAsked) {
    Mouse::Setup setup;
    setup.stages = {{1, 450, 500}, {2, 900, 1000}};
    setup.activeStage = 2;
    plug(setup);
    EXPECT_EQ(ask(kDPIQuery), frame("02 1F 00 00 00 07 04 85 00 03 84 03 E8"));
    EXPECT_EQ(ask(frame("00 1F 00 00 00 26 04 86 01")),
              frame("02 1F 00 00 00 26 04 86 01 02 02 01 01 C2 01 F4 00 00 02 03 84 03 E8"));
    EXPECT_EQ(ask(frame("00 1F 00 00 00 01 00 85")), frame("02 1F 00 00 00 01 00 85 01"));
    // A cabled mouse has no battery; the older firmware no eight-rate commands.
    EXPECT_EQ(ask(frame("00 1F 00 00 00 02 07 80")), frame("05 1F 00 00 00 02 07 80"));
    EXPECT_EQ(ask(frame("00 1F 00 00 00 01 00 C0 00")), frame("05 1F 00 00 00 01 00 C0 00"));
}

TEST_F(SimRazerMouseTest, TakesStageTablesItCanHold) {
    auto mouse = plug({});
    EXPECT_EQ(ask(frame("00 1F 00 00 00 26 04 06 01 01 02 00 01 2C 01 90 00 00 01 0A 28 0B B8"))
                  .value()[0],
              0x02);
    EXPECT_EQ(mouse->stages(), (std::vector<Mouse::Stage>{{0, 300, 400}, {1, 2600, 3000}}));
    EXPECT_EQ(mouse->currentDPI(), (Mouse::Stage{0, 300, 400}));
    // Too many stages, an active stage outside them, a DPI below 100: refused, kept.
    for (const char* table :
         {"01 01 06", "01 03 02 00 01 2C 01 2C 00 00 01 01 2C 01 2C", "01 01 01 00 00 32 00 32"}) {
        const auto reply = ask(frame(std::string("00 1F 00 00 00 26 04 06 ") + table));
        EXPECT_EQ(reply.value()[0], 0x03) << table;
    }
    EXPECT_EQ(mouse->activeStage(), 1);
}

TEST_F(SimRazerMouseTest, PollingRatesInBothCommandSets) {
    auto legacy = plug({});
    EXPECT_EQ(ask(frame("00 1F 00 00 00 01 00 05 08")).value()[0], 0x02);
    EXPECT_EQ(legacy->pollingRateHz(), 125);
    EXPECT_EQ(ask(frame("00 1F 00 00 00 01 00 05 04")).value()[0], 0x03);

    Mouse::Setup setup;
    setup.polling = Mouse::PollingCommands::extended;
    setup.pollingRateHz = 4000;
    auto extended = plug(setup);
    // The read answers two bytes, whatever size was asked.
    EXPECT_EQ(ask(frame("00 1F 00 00 00 01 00 C0 00")), frame("02 1F 00 00 00 02 00 C0 00 02"));
    EXPECT_EQ(ask(frame("00 1F 00 00 00 02 00 40 00 20")).value()[0], 0x02);
    EXPECT_EQ(extended->pollingRateHz(), 250);
    EXPECT_EQ(ask(frame("00 1F 00 00 00 01 00 85")).value()[0], 0x05);  // 250 has no old code
}

TEST_F(SimRazerMouseTest, RequestsUnderAnotherTransactionIdAreIgnored) {
    plug({});
    const auto answer = ask(kDPIQuery);
    EXPECT_EQ(ask(frame("00 3F 00 00 00 02 07 80")), answer);  // the last answer, unchanged
    auto damaged = kDPIQuery;
    damaged[88] ^= 0xFF;
    EXPECT_EQ(ask(damaged).value()[0], 0x03);
}

struct FaultCase {
    const char* name;
    Mouse::Fault fault;
    std::function<void(Bytes&)> expect;  // turns the good answer into the faulty one
    bool answered;
};

class SimRazerMouseFaults : public SimRazerMouseTest,
                            public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SimRazerMouseFaults, HitTheNextExchangesOnly) {
    auto mouse = plug({});
    const auto good = frame("02 1F 00 00 00 07 04 85 00 03 20 03 20");
    mouse->inject(GetParam().fault, 2);
    for (int i = 0; i < 2; ++i) {
        const auto reply = ask(kDPIQuery);
        ASSERT_EQ(reply.has_value(), GetParam().answered);
        if (reply) {
            auto expected = good;
            GetParam().expect(expected);
            EXPECT_EQ(*reply, expected);
        }
    }
    EXPECT_EQ(ask(kDPIQuery), good);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimRazerMouseFaults,
    ::testing::Values(FaultCase{"badChecksum", Mouse::Fault::badChecksum,
                                [](Bytes& r) { r[88] ^= 0x01; }, true},
                      FaultCase{"busy", Mouse::Fault::busy,
                                [](Bytes& r) { r = frame("01 1F 00 00 00 07 04 85"); }, true},
                      FaultCase{"failure", Mouse::Fault::failure,
                                [](Bytes& r) { r = frame("03 1F 00 00 00 07 04 85"); }, true},
                      FaultCase{"notSupported", Mouse::Fault::notSupported,
                                [](Bytes& r) { r = frame("05 1F 00 00 00 07 04 85"); }, true},
                      FaultCase{"wrongTransactionID", Mouse::Fault::wrongTransactionID,
                                [](Bytes& r) { r[1] = 0x5F; }, true},
                      FaultCase{"failingSet", Mouse::Fault::failingSet, [](Bytes&) {}, false},
                      FaultCase{"failingGet", Mouse::Fault::failingGet, [](Bytes&) {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimRazerMouseTest, AFaultForOneCommandLeavesTheOthersAlone) {
    auto mouse = plug({});
    mouse->inject(Mouse::Fault::failure, Mouse::kAlways, Command{0x04, 0x06});
    EXPECT_EQ(ask(kDPIQuery).value()[0], 0x02);
    EXPECT_EQ(ask(frame("00 1F 00 00 00 26 04 06 01 01 01 00 01 2C 01 2C")).value()[0], 0x03);
    EXPECT_EQ(ask(frame("00 1F 00 00 00 26 04 06 01 01 01 00 01 2C 01 2C")).value()[0], 0x03);
    mouse->clearFaults();
    EXPECT_EQ(ask(frame("00 1F 00 00 00 26 04 06 01 01 01 00 01 2C 01 2C")).value()[0], 0x02);
}

TEST_F(SimRazerMouseTest, AReceiverAnswersForItsMouseOnlyWhileLinked) {
    Mouse::Setup setup;
    setup.link = Mouse::Link::receiver;
    setup.batteryLevel = 0x80;
    auto mouse = plug(setup);
    EXPECT_EQ(ask(frame("00 1F 00 00 00 02 07 80")), frame("02 1F 00 00 00 02 07 80 00 80"));
    mouse->setMouseLinked(false);
    EXPECT_EQ(ask(frame("00 1F 00 00 00 02 07 80")), frame("04 1F 00 00 00 02 07 80"));
    EXPECT_EQ(ask(kDPIQuery).value()[0], 0x04);
    // The receiver's own firmware still answers.
    EXPECT_EQ(ask(frame("00 1F 00 00 00 02 00 81")), frame("02 1F 00 00 00 02 00 81 01 04"));
}

TEST(SimRazerDemo, PlugsOneMouseOnItsReceiver) {
    testing::SimHidWorld world;
    plugDemoRazerMouse(world.bus);
    const auto devices = world.bus.devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->integerProperty("MaxFeatureReportSize"), 90);
    EXPECT_EQ(devices[0]->integerProperty("VendorID"), 0x1532);
    EXPECT_TRUE(devices[0]->integerProperty("LocationID"));
    devices[0]->setReport(HidReportType::feature, 0, frame("00 1F 00 00 00 02 07 80"));
    Bytes reply(90);
    ASSERT_EQ(devices[0]->getReport(HidReportType::feature, 0, reply), HidStatus::success);
    EXPECT_EQ(reply[0], 0x02);
}

}  // namespace
}  // namespace clikora::platform::sim
