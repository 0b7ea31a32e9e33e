#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/Geometry.h"

class QMouseEvent;

namespace clikora::platform::sim {
class SimWindowServer;
}

namespace clikora::ui {

// The platform's number of a mouse button: 0 left, 1 right, 2 middle, 3 and up the others.
std::optional<std::int64_t> platformButtonNumber(Qt::MouseButton button);

// Where the pointer is on the screen, where the display server tells a client: an X server of
// its own does; a Wayland compositor, and an X server within one, do not.
std::optional<platform::Point> displayServerPointerPosition();

// Calls `pressed` with the button number of every mouse press the watched widget receives.
class MousePressWatcher final : public QObject {
public:
    MousePressWatcher(QObject* watched, std::function<void(std::int64_t)> pressed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(std::int64_t)> pressed_;
};

// The demo's input: the simulated window server sees no hardware, so the presses and releases
// that reach the program's own windows are handed to it, where its taps (button recording among
// them) see them. Installed on the application; it must not outlive the server.
class SimulatedPointerFeed final : public QObject {
public:
    explicit SimulatedPointerFeed(platform::sim::SimWindowServer& server);
    ~SimulatedPointerFeed() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::sim::SimWindowServer& server_;
};

}  // namespace clikora::ui
