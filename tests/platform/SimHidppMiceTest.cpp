// The simulated HID++ mice from the wire: literal request bytes in, literal reply bytes out.
#include <gtest/gtest.h>

#include "fakes/SimHidWorld.h"
#include "platform/sim/mice/DemoLogitechMice.h"
#include "platform/sim/mice/SimHidppMouse.h"
#include "platform/sim/mice/SimHidppReceiver.h"

namespace clikora::platform::sim {
namespace {

Bytes frame(std::initializer_list<std::uint8_t> head) {
    Bytes bytes(head);
    bytes.resize(20, 0);
    return bytes;
}

SimInputReport reply(std::uint8_t id, std::initializer_list<std::uint8_t> head, std::size_t size) {
    Bytes bytes(head);
    bytes.resize(size, 0);
    return {id, bytes};
}

SimHidppMouseSpec mouseNamed(std::string name, std::uint16_t model) {
    SimHidppMouseSpec spec;
    spec.name = std::move(name);
    spec.transports = 0x04;
    spec.modelIDs = {model};
    spec.features = {0x0003, 0x0005, 0x2201};
    spec.dpiRanges = {{400, 0, 0}, {800, 0, 0}};
    spec.dpi = 400;
    return spec;
}

TEST(SimHidppMice, ReceiverRoutesByIndexAndAnswersForItselfAndSleepersInHidpp10) {
    SimHidppReceiver receiver;
    receiver.pair(1, std::make_shared<SimHidppMouse>(mouseNamed("One", 0x4001)));
    receiver.pair(2, std::make_shared<SimHidppMouse>(mouseNamed("Two", 0x4002)));
    const auto send = [&](Bytes request) {
        std::vector<SimInputReport> replies;
        EXPECT_EQ(receiver.reportWritten(HidReportType::output, 0x11, request, replies),
                  HidStatus::success);
        return replies;
    };
    using Replies = std::vector<SimInputReport>;
    // Interleaved: each mouse answers from its own state.
    EXPECT_EQ(send(frame({0x11, 0x01, 0x04, 0x36, 0x00, 0x03, 0x20})),
              (Replies{reply(0x11, {0x01, 0x04, 0x36, 0x00, 0x03, 0x20}, 19)}));
    EXPECT_EQ(send(frame({0x11, 0x02, 0x04, 0x29, 0x00})),
              (Replies{reply(0x11, {0x02, 0x04, 0x29, 0x00, 0x01, 0x90, 0x03, 0x20}, 19)}));
    EXPECT_EQ(send(frame({0x11, 0x01, 0x04, 0x29, 0x00})),
              (Replies{reply(0x11, {0x01, 0x04, 0x29, 0x00, 0x03, 0x20, 0x03, 0x20}, 19)}));
    EXPECT_EQ(send(frame({0x11, 0x02, 0x00, 0x1C, 0x00, 0x00, 0xAB})),
              (Replies{reply(0x11, {0x02, 0x00, 0x1C, 0x04, 0x02, 0xAB}, 19)}));
    // The receiver itself, an empty slot, a sleeping mouse, an index beyond the slots.
    receiver.setAsleep(2, true);
    EXPECT_EQ(send(frame({0x11, 0xFF, 0x00, 0x1C})),
              (Replies{reply(0x10, {0xFF, 0x8F, 0x00, 0x1C, 0x01, 0x00}, 6)}));
    EXPECT_EQ(send(frame({0x11, 0x03, 0x00, 0x1C})),
              (Replies{reply(0x10, {0x03, 0x8F, 0x00, 0x1C, 0x08, 0x00}, 6)}));
    EXPECT_EQ(send(frame({0x11, 0x02, 0x00, 0x1C})),
              (Replies{reply(0x10, {0x02, 0x8F, 0x00, 0x1C, 0x09, 0x00}, 6)}));
    EXPECT_EQ(send(frame({0x11, 0x07, 0x00, 0x1C})),
              (Replies{reply(0x10, {0x07, 0x8F, 0x00, 0x1C, 0x08, 0x00}, 6)}));
    receiver.setSilent(1, true);
    EXPECT_TRUE(send(frame({0x11, 0x01, 0x00, 0x1C})).empty());
}

TEST(SimHidppMice, MouseAnswersItsFeatureTableAndErrors) {
    SimHidppMouse mouse(mouseNamed("One", 0x4001));
    const auto answer = [&](Bytes request) { return mouse.answer(request); };
    // Root: index of a feature, 0 for a missing one.
    EXPECT_EQ(answer(frame({0x11, 0xFF, 0x00, 0x0C, 0x22, 0x01})),
              reply(0x11, {0xFF, 0x00, 0x0C, 0x04}, 19));
    EXPECT_EQ(answer(frame({0x11, 0xFF, 0x00, 0x0C, 0x80, 0x61})),
              reply(0x11, {0xFF, 0x00, 0x0C, 0x00}, 19));
    // Feature set: count without the root, then the id at an index.
    EXPECT_EQ(answer(frame({0x11, 0xFF, 0x01, 0x0C})), reply(0x11, {0xFF, 0x01, 0x0C, 0x04}, 19));
    EXPECT_EQ(answer(frame({0x11, 0xFF, 0x01, 0x1C, 0x02})),
              reply(0x11, {0xFF, 0x01, 0x1C, 0x00, 0x03}, 19));
    // Device information: transports, then one model id per radio.
    EXPECT_EQ(
        answer(frame({0x11, 0xFF, 0x02, 0x0C})),
        reply(0x11, {0xFF, 0x02, 0x0C, 0x01, 0x12, 0x34, 0x56, 0x78, 0x00, 0x04, 0x40, 0x01}, 19));
    // A feature index beyond the table, an unknown function, a value the mouse refuses.
    EXPECT_EQ(answer(frame({0x11, 0xFF, 0x09, 0x0C})),
              reply(0x11, {0xFF, 0xFF, 0x09, 0x0C, 0x06}, 19));
    EXPECT_EQ(answer(frame({0x11, 0xFF, 0x04, 0x9C})),
              reply(0x11, {0xFF, 0xFF, 0x04, 0x9C, 0x07}, 19));
    EXPECT_EQ(answer(frame({0x11, 0xFF, 0x04, 0x3C, 0x00, 0x02, 0x58})),
              reply(0x11, {0xFF, 0xFF, 0x04, 0x3C, 0x02}, 19));
    EXPECT_EQ(mouse.dpi(), 400);
    mouse.silenceFeature(0x0005, true);
    EXPECT_EQ(answer(frame({0x11, 0xFF, 0x03, 0x0C})), std::nullopt);
    EXPECT_EQ(answer(Bytes{0x10, 0xFF, 0x00, 0x0C}), std::nullopt);
}

TEST(SimHidppMice, DemoPlugsACordedMouseAndAReceiverEachWithItsPointerInterface) {
    testing::SimHidWorld world;
    plugDemoLogitechMice(world.bus);
    const auto devices = world.bus.devices();
    ASSERT_EQ(devices.size(), 4u);
    int vendorInterfaces = 0;
    for (const auto& device : devices) {
        if (device->integerProperty("PrimaryUsagePage") != 0xFF00) continue;
        ++vendorInterfaces;
        std::vector<SimInputReport> received;
        device->open();
        device->scheduleWithMainRunLoop();
        device->setInputReportCallback([&](HidStatus, std::uint32_t id, const Bytes& bytes) {
            received.push_back({id, bytes});
        });
        const std::uint8_t index = device->integerProperty("ProductID") == 0xC52B ? 1 : 0xFF;
        EXPECT_EQ(device->setReport(HidReportType::output, 0x11,
                                    frame({0x11, index, 0x00, 0x1C, 0x00, 0x00, 0x5A})),
                  HidStatus::success);
        world.clock.settle();
        EXPECT_EQ(
            received,
            (std::vector<SimInputReport>{reply(0x11, {index, 0x00, 0x1C, 0x04, 0x02, 0x5A}, 19)}));
        device->unscheduleFromMainRunLoop();
        device->close();
    }
    EXPECT_EQ(vendorInterfaces, 2);
}

}  // namespace
}  // namespace clikora::platform::sim
