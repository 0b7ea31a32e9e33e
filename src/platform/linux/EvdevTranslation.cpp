#include "platform/linux/EvdevTranslation.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace clikora::platform::linux {

namespace {

constexpr std::array<std::uint16_t, FrameReader::kButtonCount> kButtonCodes = {
    BTN_LEFT,     BTN_RIGHT,    BTN_MIDDLE,   BTN_SIDE,     BTN_EXTRA,    BTN_FORWARD,
    BTN_BACK,     BTN_TASK,     BTN_TASK + 1, BTN_TASK + 2, BTN_TASK + 3, BTN_TASK + 4,
    BTN_TASK + 5, BTN_TASK + 6, BTN_TASK + 7, BTN_TASK + 8, BTN_0,        BTN_1,
    BTN_2,        BTN_3,        BTN_4,        BTN_5,        BTN_6,        BTN_7,
    BTN_8,        BTN_9,
};

struct ModifierKey {
    std::uint16_t code;
    std::uint64_t flag;
};

constexpr std::array<ModifierKey, 8> kModifierKeys = {{
    {KEY_LEFTMETA, eventFlag::command},
    {KEY_RIGHTMETA, eventFlag::command},
    {KEY_LEFTALT, eventFlag::option},
    {KEY_RIGHTALT, eventFlag::option},
    {KEY_LEFTCTRL, eventFlag::control},
    {KEY_RIGHTCTRL, eventFlag::control},
    {KEY_LEFTSHIFT, eventFlag::shift},
    {KEY_RIGHTSHIFT, eventFlag::shift},
}};

constexpr std::int64_t kZoomGestureType = 8;
constexpr std::int64_t kGestureChanged = 2;

std::int32_t clampToInt32(double value) {
    if (!(value == value)) return 0;
    if (value >= double(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= double(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// A frame can carry any number of deltas: the sums saturate rather than wrap.
void accumulate(std::int32_t& sum, std::int64_t delta) {
    const std::int64_t total = std::int64_t(sum) + delta;
    sum = std::int32_t(std::clamp<std::int64_t>(total, std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::optional<std::int64_t> buttonNumberForCode(std::uint16_t code) {
    for (std::size_t i = 0; i < kButtonCodes.size(); ++i) {
        if (kButtonCodes[i] == code) return static_cast<std::int64_t>(i);
    }
    return std::nullopt;
}

std::optional<std::uint16_t> codeForButtonNumber(std::int64_t number) {
    if (number < 0 || number >= std::int64_t(kButtonCodes.size())) return std::nullopt;
    return kButtonCodes[static_cast<std::size_t>(number)];
}

EventType buttonEventType(std::int64_t number, bool down) {
    if (number == 0) return down ? EventType::leftMouseDown : EventType::leftMouseUp;
    if (number == 1) return down ? EventType::rightMouseDown : EventType::rightMouseUp;
    return down ? EventType::otherMouseDown : EventType::otherMouseUp;
}

EventType motionEventType(std::uint64_t heldButtons) {
    if (heldButtons == 0) return EventType::mouseMoved;
    if (heldButtons & buttonBit(0)) return EventType::leftMouseDragged;
    if (heldButtons & buttonBit(1)) return EventType::rightMouseDragged;
    return EventType::otherMouseDragged;
}

std::uint64_t modifierFlags(const KeyStateBits& keys) {
    std::uint64_t flags = 0;
    for (const ModifierKey& key : kModifierKeys) {
        if (keys[key.code / 8] & (1u << (key.code % 8))) flags |= key.flag;
    }
    return flags;
}

void setWheelDeltas(Event& event, std::int32_t verticalUnits, std::int32_t horizontalUnits) {
    // Axis 2 counts to the left, the wheel to the right.
    const double vertical = verticalUnits;
    const double horizontal = -double(horizontalUnits);
    // A part of a notch still scrolls at least a line, as a notch would.
    const auto lines = [](double units) -> std::int64_t {
        const auto whole = static_cast<std::int64_t>(units / kWheelUnitsPerLine);
        if (whole != 0 || units == 0) return whole;
        return units > 0 ? 1 : -1;
    };
    event.setIntegerValue(EventField::scrollDeltaAxis1, lines(vertical));
    event.setIntegerValue(EventField::scrollDeltaAxis2, lines(horizontal));
    event.setDoubleValue(EventField::scrollFixedPtDeltaAxis1, vertical / kWheelUnitsPerLine);
    event.setDoubleValue(EventField::scrollFixedPtDeltaAxis2, horizontal / kWheelUnitsPerLine);
    event.setDoubleValue(EventField::scrollPointDeltaAxis1, vertical / kWheelUnitsPerPoint);
    event.setDoubleValue(EventField::scrollPointDeltaAxis2, horizontal / kWheelUnitsPerPoint);
}

// Reading

bool FrameReader::add(const RawEvent& event) {
    if (frameDone_) resetFrame();
    switch (event.type) {
        case EV_SYN:
            if (event.code == SYN_REPORT) {
                finishFrame();
                frameDone_ = true;
                return true;
            }
            if (event.code == SYN_DROPPED) dropTornFrame();
            return false;
        case EV_KEY:
            if (auto number = buttonNumberForCode(event.code)) {
                // Values other than press and release (autorepeat) mean nothing for a button.
                // A state that does not change is not an event either (the resync repeats
                // states).
                const bool down = event.value == 1;
                if ((event.value != 0 && event.value != 1) ||
                    ((held_ & buttonBit(*number)) != 0) == down) {
                    keep(event, dropRole);
                    return false;
                }
                held_ = down ? held_ | buttonBit(*number) : held_ & ~buttonBit(*number);
                if (buttonCount_ < buttons_.size()) {
                    keep(event, changeRole, static_cast<std::uint8_t>(buttonCount_));
                    buttons_[buttonCount_++] = {*number, down};
                } else {
                    keep(event, lateRole, static_cast<std::uint8_t>(*number));
                }
                return false;
            }
            break;
        case EV_REL:
            switch (event.code) {
                case REL_X:
                    accumulate(dx_, event.value);
                    moved_ = true;
                    keep(event, motionRole);
                    return false;
                case REL_Y:
                    accumulate(dy_, event.value);
                    moved_ = true;
                    keep(event, motionRole);
                    return false;
                case REL_WHEEL:
                    if (!verticalHighResolution_) {
                        accumulate(wheel_, clampToInt32(double(event.value) * kWheelUnitsPerLine));
                        hasScroll_ = true;
                    }
                    keep(event, scrollRole);
                    return false;
                case REL_HWHEEL:
                    if (!horizontalHighResolution_) {
                        accumulate(hwheel_, clampToInt32(double(event.value) * kWheelUnitsPerLine));
                        hasScroll_ = true;
                    }
                    keep(event, scrollRole);
                    return false;
                case REL_WHEEL_HI_RES:
                    accumulate(wheel_, event.value);
                    hasScroll_ = true;
                    keep(event, scrollRole);
                    return false;
                case REL_HWHEEL_HI_RES:
                    accumulate(hwheel_, event.value);
                    hasScroll_ = true;
                    keep(event, scrollRole);
                    return false;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    if (passCount_ < passThrough_.size()) passThrough_[passCount_++] = event;
    keep(event, passRole);
    return false;
}

void FrameReader::keep(const RawEvent& event, std::uint8_t role, std::uint8_t argument) {
    if (rawCount_ == raw_.size()) {
        complete_ = false;
        return;
    }
    raw_[rawCount_] = event;
    roles_[rawCount_] = {role, argument};
    ++rawCount_;
}

void FrameReader::finishFrame() {
    eventCount_ = 0;
    std::int16_t motionSlot = kDropped;
    if (moved_) {
        Event motion(motionEventType(heldAtFrameStart_));
        motion.setIntegerValue(EventField::mouseDeltaX, dx_);
        motion.setIntegerValue(EventField::mouseDeltaY, dy_);
        motionSlot = push(motion);
    }
    const auto pushButton = [this](std::int64_t number, bool down) {
        Event button(buttonEventType(number, down));
        button.setIntegerValue(EventField::buttonNumber, number);
        return push(button);
    };
    std::array<std::int16_t, kMaxButtonChanges> changeSlots{};
    std::uint64_t sent = heldAtFrameStart_;
    for (std::size_t i = 0; i < buttonCount_; ++i) {
        const auto [number, down] = buttons_[i];
        changeSlots[i] = pushButton(number, down);
        sent = down ? sent | buttonBit(number) : sent & ~buttonBit(number);
    }
    // Changes past the kept ones: what goes out must still end where the mouse is.
    std::array<std::int16_t, kButtonCount> lateSlots{};
    lateSlots.fill(kDropped);
    for (std::size_t number = 0; number < kButtonCount; ++number) {
        const std::uint64_t bit = buttonBit(std::int64_t(number));
        if ((sent & bit) != (held_ & bit)) {
            lateSlots[number] = pushButton(std::int64_t(number), (held_ & bit) != 0);
        }
    }
    std::int16_t scrollSlot = kDropped;
    if (hasScroll_ && (wheel_ != 0 || hwheel_ != 0)) {
        Event scroll(EventType::scrollWheel);
        setWheelDeltas(scroll, wheel_, hwheel_);
        scrollSlot = push(scroll);
    } else {
        hasScroll_ = false;
    }
    heldAtFrameStart_ = held_;
    for (std::size_t i = 0; i < rawCount_; ++i) {
        const auto [role, argument] = roles_[i];
        switch (role) {
            case passRole:
                slots_[i] = kPassThrough;
                break;
            case motionRole:
                slots_[i] = motionSlot;
                break;
            case scrollRole:
                slots_[i] = scrollSlot;
                break;
            case changeRole:
                slots_[i] = changeSlots[argument];
                break;
            case lateRole:
                slots_[i] = lateSlots[argument];
                break;
            default:
                slots_[i] = kDropped;
                break;
        }
    }
}

void FrameReader::setScrollFlags(std::uint64_t flags) {
    for (std::size_t i = 0; i < eventCount_; ++i) {
        if (events_[i].type() == EventType::scrollWheel) events_[i].setFlags(flags);
    }
}

void FrameReader::dropTornFrame() {
    // The rest of the frame is lost, so its motion means nothing. Its key changes stay: the resync
    // that follows reports only the keys that differ from the last event read, not from the last
    // whole frame, and a release dropped here would never come again.
    dx_ = dy_ = wheel_ = hwheel_ = 0;
    moved_ = false;
    hasScroll_ = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < passCount_; ++i) {
        if (passThrough_[i].type == EV_KEY) passThrough_[kept++] = passThrough_[i];
    }
    passCount_ = kept;
    kept = 0;
    for (std::size_t i = 0; i < rawCount_; ++i) {
        if (raw_[i].type != EV_KEY) continue;
        raw_[kept] = raw_[i];
        roles_[kept++] = roles_[i];
    }
    rawCount_ = kept;
}

void FrameReader::resetFrame() {
    frameDone_ = false;
    dx_ = dy_ = wheel_ = hwheel_ = 0;
    moved_ = false;
    hasScroll_ = false;
    buttonCount_ = 0;
    eventCount_ = 0;
    passCount_ = 0;
    rawCount_ = 0;
    complete_ = true;
}

std::int16_t FrameReader::push(const Event& event) {
    if (eventCount_ == events_.size()) return kDropped;
    events_[eventCount_] = event;
    return static_cast<std::int16_t>(eventCount_++);
}

// Writing

std::size_t FrameWriter::write(const Event& event, Output& out) {
    std::size_t n = 0;
    const EventType type = event.type();
    switch (type) {
        case EventType::leftMouseDown:
        case EventType::leftMouseUp:
        case EventType::rightMouseDown:
        case EventType::rightMouseUp:
        case EventType::otherMouseDown:
        case EventType::otherMouseUp: {
            const bool down = type == EventType::leftMouseDown ||
                              type == EventType::rightMouseDown ||
                              type == EventType::otherMouseDown;
            const std::int64_t number =
                type == EventType::leftMouseDown || type == EventType::leftMouseUp ? 0
                : type == EventType::rightMouseDown || type == EventType::rightMouseUp
                    ? 1
                    : event.integerValue(EventField::buttonNumber);
            const auto code = codeForButtonNumber(number);
            if (!code) return 0;
            pressed_ = down ? pressed_ | buttonBit(number) : pressed_ & ~buttonBit(number);
            out[n++] = RawEvent{EV_KEY, *code, down ? 1 : 0};
            break;
        }
        case EventType::mouseMoved:
        case EventType::leftMouseDragged:
        case EventType::rightMouseDragged:
        case EventType::otherMouseDragged: {
            const std::int64_t dx = event.integerValue(EventField::mouseDeltaX);
            const std::int64_t dy = event.integerValue(EventField::mouseDeltaY);
            if (dx != 0) out[n++] = RawEvent{EV_REL, REL_X, clampToInt32(double(dx))};
            if (dy != 0) out[n++] = RawEvent{EV_REL, REL_Y, clampToInt32(double(dy))};
            break;
        }
        case EventType::scrollWheel: {
            double vertical = 0;
            double horizontal = 0;
            if (event.integerValue(EventField::scrollIsContinuous) != 0) {
                vertical =
                    event.doubleValue(EventField::scrollPointDeltaAxis1) * kWheelUnitsPerPoint;
                horizontal =
                    event.doubleValue(EventField::scrollPointDeltaAxis2) * kWheelUnitsPerPoint;
            } else {
                const auto units = [&](EventField fixed, EventField line) {
                    const double value = event.doubleValue(fixed);
                    return (value != 0 ? value : double(event.integerValue(line))) *
                           kWheelUnitsPerLine;
                };
                vertical = units(EventField::scrollFixedPtDeltaAxis1, EventField::scrollDeltaAxis1);
                horizontal =
                    units(EventField::scrollFixedPtDeltaAxis2, EventField::scrollDeltaAxis2);
            }
            if (!std::isfinite(vertical) || !std::isfinite(horizontal)) return 0;
            n = wheel(vertical, verticalHighResolution_, REL_WHEEL, REL_WHEEL_HI_RES,
                      verticalRemainder_, out, n);
            // Axis 2 counts to the left, the wheel to the right.
            n = wheel(-horizontal, horizontalHighResolution_, REL_HWHEEL, REL_HWHEEL_HI_RES,
                      horizontalRemainder_, out, n);
            break;
        }
        case EventType::gesture:
            return writeZoom(event, out);
        default:
            return 0;
    }
    if (n == 0) return 0;
    out[n++] = RawEvent{EV_SYN, SYN_REPORT, 0};
    return n;
}

std::size_t FrameWriter::wheel(double units, bool highResolution, std::uint16_t lowCode,
                               std::uint16_t highCode, double& remainder, Output& out,
                               std::size_t n) {
    const double total = units + remainder;
    if (highResolution) {
        const std::int32_t send = clampToInt32(std::trunc(total));
        remainder = total - send;
        if (send == 0) return n;
        out[n++] = RawEvent{EV_REL, highCode, send};
        // Readers of the low-resolution code see a notch once 120 units have gone out.
        std::int32_t& notchUnits =
            lowCode == REL_WHEEL ? verticalNotchUnits_ : horizontalNotchUnits_;
        const std::int64_t pending = std::int64_t(notchUnits) + send;
        const std::int64_t notches = pending / std::int64_t(kWheelUnitsPerLine);
        notchUnits =
            static_cast<std::int32_t>(pending - notches * std::int64_t(kWheelUnitsPerLine));
        if (notches != 0) out[n++] = RawEvent{EV_REL, lowCode, clampToInt32(double(notches))};
        return n;
    }
    const double notches = std::trunc(total / kWheelUnitsPerLine);
    remainder = total - notches * kWheelUnitsPerLine;
    if (notches != 0) out[n++] = RawEvent{EV_REL, lowCode, clampToInt32(notches)};
    return n;
}

std::size_t FrameWriter::writeZoom(const Event& event, Output& out) {
    if (event.integerValue(EventField::gestureHidType) != kZoomGestureType) return 0;
    const std::int64_t phase = event.integerValue(EventField::gesturePhase);
    if (phase != kGestureChanged) {
        // A new gesture starts afresh and an ended one leaves nothing behind.
        zoomPending_ = 0;
        return 0;
    }
    const double value = event.doubleValue(EventField::gestureZoomValue);
    if (!std::isfinite(value)) return 0;
    zoomPending_ += value;
    // A little slack, so that ten steps of a tenth make a whole step despite rounding.
    const double steps =
        std::trunc(zoomPending_ / kZoomMagnificationPerStep + (zoomPending_ >= 0 ? 1e-9 : -1e-9));
    if (steps == 0) return 0;
    zoomPending_ -= steps * kZoomMagnificationPerStep;
    const std::int32_t notches = clampToInt32(steps);
    std::size_t n = 0;
    if (verticalHighResolution_) {
        out[n++] =
            RawEvent{EV_REL, REL_WHEEL_HI_RES, clampToInt32(double(notches) * kWheelUnitsPerLine)};
    }
    out[n++] = RawEvent{EV_REL, REL_WHEEL, notches};
    out[n++] = RawEvent{EV_SYN, SYN_REPORT, 0};
    return n;
}

std::size_t FrameWriter::releaseAll(Output& out) {
    std::size_t n = 0;
    for (std::int64_t number = 0; number < 64 && n + 1 < out.size(); ++number) {
        if ((pressed_ & buttonBit(number)) == 0) continue;
        if (auto code = codeForButtonNumber(number)) out[n++] = RawEvent{EV_KEY, *code, 0};
        pressed_ &= ~buttonBit(number);
    }
    if (n == 0) return 0;
    out[n++] = RawEvent{EV_SYN, SYN_REPORT, 0};
    return n;
}

}  // namespace clikora::platform::linux
