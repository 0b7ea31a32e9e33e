#include "ui/PointerInput.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>

#include "platform/Event.h"
#include "platform/sim/SimWindowServer.h"

namespace clikora::ui {

std::optional<std::int64_t> platformButtonNumber(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return 0;
        case Qt::RightButton:
            return 1;
        case Qt::MiddleButton:
            return 2;
        default:
            break;
    }
    // The further buttons are single bits from BackButton (the fourth) upwards.
    const auto bits = static_cast<std::uint32_t>(button);
    if (bits < Qt::BackButton || (bits & (bits - 1)) != 0) return std::nullopt;
    std::int64_t number = 3;
    for (auto bit = static_cast<std::uint32_t>(Qt::BackButton); bit < bits; bit <<= 1) ++number;
    return number;
}

std::optional<platform::Point> displayServerPointerPosition() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    // An X server inside a Wayland session sees the pointer only over X windows: elsewhere it
    // keeps telling the last place it saw, such as the button that started recording.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
        qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland")) {
        return std::nullopt;
    }
    const QPoint at = QCursor::pos();
    return platform::Point{double(at.x()), double(at.y())};
}

MousePressWatcher::MousePressWatcher(QObject* watched, std::function<void(std::int64_t)> pressed)
    : QObject(watched), pressed_(std::move(pressed)) {
    watched->installEventFilter(this);
}

// A widget gets the second press of a double click as the double click alone.
bool MousePressWatcher::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        if (const auto number = platformButtonNumber(static_cast<QMouseEvent*>(event)->button())) {
            pressed_(*number);
        }
    }
    return false;
}

SimulatedPointerFeed::SimulatedPointerFeed(platform::sim::SimWindowServer& server)
    : server_(server) {
    qApp->installEventFilter(this);
}

SimulatedPointerFeed::~SimulatedPointerFeed() {
    if (qApp) qApp->removeEventFilter(this);
}

bool SimulatedPointerFeed::eventFilter(QObject* watched, QEvent* event) {
    // Each press reaches its window once (a second click as a press, then a double click) and
    // then each widget it passes through: the window's press is the one that counts.
    const bool press = event->type() == QEvent::MouseButtonPress;
    if ((!press && event->type() != QEvent::MouseButtonRelease) || !watched->isWindowType()) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const auto number = platformButtonNumber(mouse->button());
    if (!number) return false;
    using platform::EventType;
    EventType type;
    if (*number == 0) {
        type = press ? EventType::leftMouseDown : EventType::leftMouseUp;
    } else if (*number == 1) {
        type = press ? EventType::rightMouseDown : EventType::rightMouseUp;
    } else {
        type = press ? EventType::otherMouseDown : EventType::otherMouseUp;
    }
    auto injected = server_.createEvent();
    if (!injected) return false;
    injected->setType(type);
    injected->setIntegerValue(platform::EventField::buttonNumber, *number);
    const QPointF at = mouse->globalPosition();
    injected->setLocation({at.x(), at.y()});
    server_.inject(*injected);
    return false;
}

}  // namespace clikora::ui
