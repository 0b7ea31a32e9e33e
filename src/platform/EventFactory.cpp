#include "platform/EventFactory.h"

namespace clikora::platform {

Event makeScrollWheelEvent(ScrollEventUnit unit, std::int32_t wheel1, std::int32_t wheel2) {
    Event event(EventType::scrollWheel);
    if (unit == ScrollEventUnit::line) {
        event.setIntegerValue(EventField::scrollDeltaAxis1, wheel1);
        event.setIntegerValue(EventField::scrollDeltaAxis2, wheel2);
        event.setDoubleValue(EventField::scrollFixedPtDeltaAxis1, wheel1);
        event.setDoubleValue(EventField::scrollFixedPtDeltaAxis2, wheel2);
        event.setDoubleValue(EventField::scrollPointDeltaAxis1, 10.0 * wheel1);
        event.setDoubleValue(EventField::scrollPointDeltaAxis2, 10.0 * wheel2);
    } else {
        event.setDoubleValue(EventField::scrollPointDeltaAxis1, wheel1);
        event.setDoubleValue(EventField::scrollPointDeltaAxis2, wheel2);
        event.setIntegerValue(EventField::scrollIsContinuous, 1);
    }
    return event;
}

Event makeKeyboardEvent(std::uint16_t keyCode, bool keyDown) {
    Event event(keyDown ? EventType::keyDown : EventType::keyUp);
    event.setIntegerValue(EventField::keyCode, keyCode);
    return event;
}

}  // namespace clikora::platform
