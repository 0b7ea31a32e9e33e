// The Qt side of pointer input: button numbers, and the demo's window presses handed to the
// simulated window server.
#include "ui/PointerInput.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

#include "platform/ThreadRunLoop.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::ui {
namespace {

using platform::EventType;

TEST(PointerInput, ButtonsAreNumberedAsThePlatformNumbersThem) {
    const struct {
        Qt::MouseButton button;
        std::optional<std::int64_t> number;
    } cases[] = {
        {Qt::LeftButton, 0},          {Qt::RightButton, 1},   {Qt::MiddleButton, 2},
        {Qt::BackButton, 3},          {Qt::ForwardButton, 4}, {Qt::ExtraButton3, 5},
        {Qt::NoButton, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(platformButtonNumber(c.button), c.number) << c.button;
}

// In the demo a click on the window is a click the simulated window server routes through its
// taps, at the position where it happened, once.
TEST(PointerInput, TheDemoWindowsPressesReachTheSimulatedWindowServerOnce) {
    platform::sim::VirtualClock clock;
    platform::ThreadRunLoop loop{clock};
    platform::sim::SimWindowServer server(loop, clock);
    SimulatedPointerFeed feed(server);
    QWidget window;
    window.resize(200, 100);
    auto* inner = new QWidget(&window);
    inner->setGeometry(20, 10, 100, 50);
    window.show();

    // Through the window, as the platform delivers a press, and on to the widget under it.
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, QPoint(25, 16));
    QTest::mouseClick(window.windowHandle(), Qt::BackButton, {}, QPoint(150, 80));
    const QPoint at = window.mapToGlobal(QPoint(25, 16));
    std::vector<std::pair<EventType, std::int64_t>> seen;
    for (const auto& delivered : server.deliveredEvents()) {
        seen.emplace_back(delivered.event.type(),
                          delivered.event.integerValue(platform::EventField::buttonNumber));
    }
    EXPECT_EQ(seen,
              (std::vector<std::pair<EventType, std::int64_t>>{{EventType::rightMouseDown, 1},
                                                               {EventType::rightMouseUp, 1},
                                                               {EventType::otherMouseDown, 3},
                                                               {EventType::otherMouseUp, 3}}));
    ASSERT_FALSE(server.deliveredEvents().empty());
    EXPECT_EQ(server.deliveredEvents()[0].event.location(),
              (platform::Point{double(at.x()), double(at.y())}));
}

}  // namespace
}  // namespace clikora::ui
