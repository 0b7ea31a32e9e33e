#include "input/MouseInterceptor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/Numeric.h"

namespace clikora {

using platform::Event;
using platform::EventField;
using platform::EventMask;
using platform::eventMaskBit;
using platform::EventType;
using platform::TapDecision;
using platform::TapLocation;
using platform::TapPlacement;
using platform::TapProxy;

namespace {

constexpr std::string_view kTapFailureMessage =
    "Failed to create event tap. Make sure Accessibility permissions are granted.";
constexpr std::string_view kDetectionTapFailureMessage =
    "Failed to create detection tap. Make sure Accessibility permissions are granted.";

constexpr std::uint16_t kSafariBackKeyCode = 33;     // ANSI left bracket
constexpr std::uint16_t kSafariForwardKeyCode = 30;  // ANSI right bracket
constexpr std::string_view kSafariBundleIdentifier = "com.apple.Safari";

constexpr std::array<EventType, 2> kLeftRelated{EventType::leftMouseUp,
                                                EventType::leftMouseDragged};
constexpr std::array<EventType, 2> kRightRelated{EventType::rightMouseUp,
                                                 EventType::rightMouseDragged};
constexpr std::array<EventType, 2> kOtherRelated{EventType::otherMouseUp,
                                                 EventType::otherMouseDragged};

// The "tap_location" of an exception report: the location's name as this program spells it.
std::string_view tapLocationDescription(TapLocation location) {
    switch (location) {
        case TapLocation::hid:
            return "hid";
        case TapLocation::session:
            return "session";
        case TapLocation::annotatedSession:
            return "annotatedSession";
    }
    return "unknown";
}

bool isPress(EventType type) {
    return type == EventType::leftMouseDown || type == EventType::rightMouseDown ||
           type == EventType::otherMouseDown;
}

// The recording tap sees keyboard events too; only mouse events may reach the console.
bool isMouseEvent(EventType type) {
    switch (type) {
        case EventType::leftMouseDown:
        case EventType::leftMouseUp:
        case EventType::rightMouseDown:
        case EventType::rightMouseUp:
        case EventType::mouseMoved:
        case EventType::leftMouseDragged:
        case EventType::rightMouseDragged:
        case EventType::scrollWheel:
        case EventType::otherMouseDown:
        case EventType::otherMouseUp:
        case EventType::otherMouseDragged:
            return true;
        default:
            return false;
    }
}

}  // namespace

MouseInterceptor::MouseInterceptor(platform::EventServices& services, platform::RunLoop& mainLoop,
                                   SmoothScrollEngine& smoothScrollEngine,
                                   AnalyticsClient& analytics, platform::Clock& clock,
                                   platform::Console& console)
    : services_(services),
      mainLoop_(mainLoop),
      smoothScrollEngine_(smoothScrollEngine),
      analytics_(analytics),
      clock_(clock),
      console_(console),
      lifetime_(std::make_shared<Lifetime>()),
      cmdScrollZoomQueue_(std::string(Config::bundleIdentifier) + ".cmdScrollZoom", clock) {
    lifetime_->target = this;
}

MouseInterceptor::~MouseInterceptor() {
    uninstall();
    {
        // Waits for a zoom frame in progress; later frames and queued recording tasks find no
        // interceptor.
        std::lock_guard guard(lifetime_->mutex);
        lifetime_->target = nullptr;
    }
    std::lock_guard guard(cmdScrollZoomMutex_);
    stopCmdScrollZoomTimer();
}

void MouseInterceptor::setActivityHandler(ActivityHandler handler) {
    activityHandler_ = std::move(handler);
}

// Life cycle

void MouseInterceptor::start(const InputConfiguration& configuration) {
    targetedButtons_ = configuration.buttons;
    cmdScrollZoomEnabled_ = configuration.cmdScrollZoomEnabled;
    cmdScrollZoomSensitivity_ = configuration.cmdScrollZoomSensitivity;
    cmdScrollZoomShortcutFlags_ = configuration.cmdScrollZoomShortcutFlags;
    mouseWheelOnly_ = configuration.mouseWheelOnly;
    shiftHorizontalScrollEnabled_ = configuration.shiftHorizontalScrollEnabled;
    shiftHorizontalScrollSpeed_ = configuration.shiftHorizontalScrollSpeed;
    horizontalScrollShortcutFlags_ = configuration.horizontalScrollShortcutFlags;
    safariNavigationEnabled_ = configuration.safariNavigationEnabled;
    smoothScrollEnabled_ = configuration.smoothScrollEnabled;
    smoothScrollSpeed_ = configuration.smoothScrollSpeed;
    smoothScrollSmoothness_ = configuration.smoothScrollSmoothness;

    TapConfiguration tapConfiguration{configuration.buttons,
                                      configuration.cmdScrollZoomEnabled,
                                      configuration.cmdScrollZoomShortcutFlags,
                                      configuration.shiftHorizontalScrollEnabled,
                                      configuration.horizontalScrollShortcutFlags,
                                      configuration.safariNavigationEnabled,
                                      configuration.smoothScrollEnabled};

    EventMask clickMask = 0;
    for (const TargetButton& button : configuration.buttons) {
        clickMask |= eventMaskBit(button.eventType());
        for (EventType related : relatedClickEventTypes(button.eventType())) {
            clickMask |= eventMaskBit(related);
        }
    }
    if (safariNavigationEnabled_) {
        clickMask |=
            eventMaskBit(EventType::otherMouseDown) | eventMaskBit(EventType::otherMouseUp);
    }

    EventMask scrollMask = 0;
    if (cmdScrollZoomEnabled_ || shiftHorizontalScrollEnabled_ || smoothScrollEnabled_) {
        scrollMask |= eventMaskBit(EventType::scrollWheel);
    }
    if (cmdScrollZoomEnabled_) scrollMask |= eventMaskBit(EventType::flagsChanged);

    const bool tapsReady =
        (clickMask == 0 || clickEventTap_) && (scrollMask == 0 || scrollEventTap_);
    if (activeTapConfiguration_ == tapConfiguration && tapsReady) return;

    if (!smoothScrollEnabled_) smoothScrollEngine_.stop();
    stopTapOnly();
    lastEventTimes_.clear();
    pendingClicks_.clear();
    if (smoothScrollEnabled_) smoothScrollEngine_.prepare();

    if (clickMask == 0 && scrollMask == 0) return;

    if (clickMask != 0) {
        auto click = createTap(TapLocation::hid, TapPlacement::headInsert, clickMask);
        if (!click) return;
        clickEventTap_ = std::move(click->tap);
        clickRunLoopSource_ = std::move(click->source);
    }
    if (scrollMask != 0) {
        auto scroll =
            createTap(TapLocation::annotatedSession, TapPlacement::tailAppend, scrollMask);
        if (!scroll) {
            stopTapOnly();
            return;
        }
        scrollEventTap_ = std::move(scroll->tap);
        scrollRunLoopSource_ = std::move(scroll->source);
    }

    activeTapConfiguration_ = std::move(tapConfiguration);
    console_.print("Event tap started for " + std::to_string(configuration.buttons.size()) +
                   " buttons");
}

std::optional<MouseInterceptor::InstalledTap> MouseInterceptor::createTap(TapLocation location,
                                                                          TapPlacement placement,
                                                                          EventMask eventMask) {
    auto tap = services_.createTap(location, placement, platform::TapOptions::filter, eventMask,
                                   &MouseInterceptor::tapCallback, this);
    if (!tap) {
        console_.print(kTapFailureMessage);
        analytics_.captureException(
            "EventTapError", std::string(kTapFailureMessage),
            AnalyticsProperties{{"context", "event_tap"},
                                {"tap_location", std::string(tapLocationDescription(location))}});
        return std::nullopt;
    }
    auto source = tap->createRunLoopSource();
    if (!source) {
        tap->invalidate();
        return std::nullopt;
    }
    source->addToRunLoop(mainLoop_);
    tap->enable();
    return InstalledTap{std::move(tap), std::move(source)};
}

void MouseInterceptor::stop() {
    {
        std::lock_guard guard(cmdScrollZoomMutex_);
        endCmdScrollZoomIfNeeded();
    }
    smoothScrollEngine_.stop();
    cmdScrollZoomEnabled_ = false;
    shiftHorizontalScrollEnabled_ = false;
    safariNavigationEnabled_ = false;
    shiftHorizontalScrollSpeed_ = Config::smoothScrollSpeed;
    horizontalScrollShortcutFlags_ = shiftFlag;
    smoothScrollEnabled_ = false;
    stopTapOnly();
}

void MouseInterceptor::stopTapOnly() {
    stopTap(clickEventTap_, clickRunLoopSource_);
    stopTap(scrollEventTap_, scrollRunLoopSource_);
    activeTapConfiguration_.reset();
    pendingClicks_.clear();
}

void MouseInterceptor::stopTap(std::unique_ptr<platform::EventTap>& tap,
                               std::unique_ptr<platform::EventTapSource>& source) {
    if (!tap) return;
    tap->disable();
    if (source) source->removeFromRunLoop(mainLoop_);
    tap->invalidate();
    source.reset();
    tap.reset();
    console_.print("Event tap stopped");
}

TapDecision MouseInterceptor::tapCallback(TapProxy proxy, EventType type, Event& event,
                                          void* userInfo) {
    if (!userInfo) return TapDecision::pass;
    return static_cast<MouseInterceptor*>(userInfo)->handleEvent(proxy, type, event);
}

// Dispatch

std::span<const EventType> MouseInterceptor::relatedClickEventTypes(EventType type) {
    switch (type) {
        case EventType::leftMouseDown:
            return kLeftRelated;
        case EventType::rightMouseDown:
            return kRightRelated;
        case EventType::otherMouseDown:
            return kOtherRelated;
        default:
            return {};
    }
}

bool MouseInterceptor::isButtonUp(EventType type, EventType pressType) {
    const auto related = relatedClickEventTypes(pressType);
    return !related.empty() && type == related[0];
}

bool MouseInterceptor::isMouseDragged(EventType type, EventType pressType) {
    const auto related = relatedClickEventTypes(pressType);
    return !related.empty() && type == related[1];
}

bool MouseInterceptor::isCmdScrollZoomShortcutActive(std::uint64_t flags) const {
    return cmdScrollZoomShortcutFlags_ != 0 &&
           (flags & horizontalScrollAvailableShortcutFlags) == cmdScrollZoomShortcutFlags_;
}

bool MouseInterceptor::isHorizontalScrollShortcutActive(std::uint64_t flags) const {
    return horizontalScrollShortcutFlags_ != 0 &&
           (flags & horizontalScrollAvailableShortcutFlags) == horizontalScrollShortcutFlags_;
}

void MouseInterceptor::report(const MouseActivityEvent& event) {
    if (activityHandler_) activityHandler_(event);
}

void MouseInterceptor::printPreventedRepeat(std::int64_t buttonNumber, std::int64_t gapMs) {
    // Built on the stack: this runs inside the click tap. The longest line has 83 characters.
    std::array<char, 96> buffer{};
    const int length = std::snprintf(
        buffer.data(), buffer.size(), "Double click prevented! Button: %lld, Delta: %lldms",
        static_cast<long long>(buttonNumber), static_cast<long long>(gapMs));
    if (length <= 0) return;
    console_.print(std::string_view(buffer.data(),
                                    std::min(static_cast<std::size_t>(length), buffer.size() - 1)));
}

TapDecision MouseInterceptor::handleEvent(TapProxy proxy, EventType type, Event& event) {
    if (type == EventType::tapDisabledByTimeout || type == EventType::tapDisabledByUserInput) {
        smoothScrollEngine_.stop();
        if (clickEventTap_) clickEventTap_->enable();
        if (scrollEventTap_) scrollEventTap_->enable();
        return TapDecision::pass;
    }

    const bool isScroll = type == EventType::scrollWheel;
    if (isScroll) {
        if (smoothScrollEngine_.isSyntheticSmoothEvent(event)) return TapDecision::pass;
        if (mouseWheelOnly_ && isTrackpadScroll(event)) {
            requestEndCmdScrollZoom();
            smoothScrollEngine_.stop();
            return TapDecision::pass;
        }
    }

    if (cmdScrollZoomEnabled_) {
        if (type == EventType::flagsChanged && !isCmdScrollZoomShortcutActive(event.flags())) {
            requestEndCmdScrollZoom();
            return TapDecision::pass;
        }
        if (isScroll) {
            if (isCmdScrollZoomShortcutActive(services_.combinedSessionFlags())) {
                const double delta = verticalScrollDelta(event);
                // Taken here rather than on the zoom queue, so the first step of the notch is out
                // before the tap returns without waking another thread.
                if (delta != 0) {
                    std::lock_guard guard(cmdScrollZoomMutex_);
                    handleCmdScrollZoom(delta);
                }
                return TapDecision::swallow;
            }
            requestEndCmdScrollZoom();
        }
    }

    if (shiftHorizontalScrollEnabled_ && isScroll &&
        isHorizontalScrollShortcutActive(event.flags()) && !isTrackpadScroll(event)) {
        if (smoothScrollEnabled_) {
            const auto converted = horizontalScrollEvent(event, 1.0);
            if (converted && smoothScrollEngine_.handle(*converted, shiftHorizontalScrollSpeed_,
                                                        smoothScrollSmoothness_)) {
                return TapDecision::swallow;
            }
        }
        if (auto converted = horizontalScrollEvent(event, horizontalScrollSpeedMultiplier())) {
            event = *converted;
            return TapDecision::replace;
        }
    }

    if (smoothScrollEnabled_ && isScroll &&
        smoothScrollEngine_.handle(event, smoothScrollSpeed_, smoothScrollSmoothness_)) {
        return TapDecision::swallow;
    }

    const std::int64_t n = event.integerValue(EventField::buttonNumber);

    // The frontmost application is asked only for a side-button event the feature would take.
    if (safariNavigationEnabled_ && (n == 3 || n == 4)) {
        if (type == EventType::otherMouseDown && isSafariFrontmost()) {
            postSafariNavigationShortcut(n == 3);
            return TapDecision::swallow;
        }
        if (type == EventType::otherMouseUp && isSafariFrontmost()) return TapDecision::swallow;
    }

    if (PendingClick* held = pendingClicks_.find(n)) {
        const EventType pressType = held->button.eventType();
        if (isButtonUp(type, pressType)) {
            const auto activityButton = held->activityButton;
            const std::int64_t gapMs = held->gapMs;
            const std::int64_t debounceTimeMs = held->button.debounceTimeMs;
            pendingClicks_.erase(n);
            if (activityButton) {
                report(MouseActivityEvent::preventedDoubleClick(*activityButton, gapMs,
                                                                debounceTimeMs));
            }
            printPreventedRepeat(n, gapMs);
            return TapDecision::swallow;
        }
        if (isMouseDragged(type, pressType)) {
            // Only left, right and middle drags give the press back; a side button's drag would
            // turn a bounce into a drag of whatever lies under the pointer.
            if (pressType == EventType::otherMouseDown && held->button.buttonNumber != 2) {
                return TapDecision::swallow;
            }
            const PendingClick click = *held;
            pendingClicks_.erase(n);
            lastEventTimes_.set(n, click.time);
            services_.postThroughProxy(proxy, click.event);
            if (click.activityButton) {
                report(MouseActivityEvent::protectedClick(*click.activityButton, click.gapMs,
                                                          click.button.debounceTimeMs));
            }
            return TapDecision::pass;
        }
    }

    if (!isPress(type)) return TapDecision::pass;

    const auto activityButton = resolveActivityButton(type, n);
    const TargetButton* match = nullptr;
    for (const TargetButton& button : targetedButtons_) {
        if (button.typeRaw == platform::raw(type) &&
            (!button.buttonNumber || *button.buttonNumber == n)) {
            match = &button;
            break;
        }
    }
    if (!match) return TapDecision::pass;
    const TargetButton target = *match;

    const double now = clock_.wallSeconds();
    const double delay = double(target.debounceTimeMs) / 1000.0;

    std::optional<std::int64_t> gapMs;
    if (const double* last = lastEventTimes_.find(n)) {
        const double elapsed = now - *last;
        // A wall clock set back makes the time since the last press negative. Holding presses
        // until the clock catches up could lock the button out for hours, so such a press
        // starts afresh like the first one.
        if (elapsed >= 0) {
            const std::int64_t gap = saturatingInt64(elapsed * 1000.0);
            if (elapsed < delay) {
                auto copy = services_.copyEvent(event);
                if (!copy) {
                    printPreventedRepeat(n, gap);
                    if (activityButton) {
                        report(MouseActivityEvent::preventedDoubleClick(*activityButton, gap,
                                                                        target.debounceTimeMs));
                    }
                    return TapDecision::swallow;
                }
                pendingClicks_.set(n, PendingClick{*copy, target, activityButton, now, gap});
                return TapDecision::swallow;
            }
            gapMs = gap;
        }
    }

    lastEventTimes_.set(n, now);
    if (activityButton) {
        report(MouseActivityEvent::protectedClick(*activityButton, gapMs, target.debounceTimeMs));
    }
    return TapDecision::pass;
}

// Safari navigation and horizontal scrolling

bool MouseInterceptor::isSafariFrontmost() const {
    return services_.frontmostApplicationMatches([](std::string_view id) {
        if (!id.starts_with(kSafariBundleIdentifier)) return false;
        return id.size() == kSafariBundleIdentifier.size() ||
               id[kSafariBundleIdentifier.size()] == '.';
    });
}

void MouseInterceptor::postSafariNavigationShortcut(bool back) {
    const std::uint16_t keyCode = back ? kSafariBackKeyCode : kSafariForwardKeyCode;
    auto keyDown = services_.createKeyboardEvent(keyCode, true);
    if (!keyDown) return;
    auto keyUp = services_.createKeyboardEvent(keyCode, false);
    if (!keyUp) return;
    keyDown->setFlags(commandFlag);
    keyUp->setFlags(commandFlag);
    services_.post(TapLocation::hid, *keyDown);
    services_.post(TapLocation::hid, *keyUp);
}

bool MouseInterceptor::isTrackpadScroll(const Event& event) {
    return event.doubleValue(EventField::scrollMomentumPhase) != 0 ||
           event.doubleValue(EventField::scrollPhase) != 0;
}

double MouseInterceptor::verticalScrollDelta(const Event& event) {
    const double point = event.doubleValue(EventField::scrollPointDeltaAxis1);
    if (point != 0) return point;
    const double fixed = event.doubleValue(EventField::scrollFixedPtDeltaAxis1);
    if (fixed != 0) return fixed;
    return double(event.integerValue(EventField::scrollDeltaAxis1)) * 10.0;
}

double MouseInterceptor::horizontalScrollSpeedMultiplier() const {
    return std::max(0.01, shiftHorizontalScrollSpeed_ / Config::smoothScrollSpeed);
}

std::int64_t MouseInterceptor::scaledLineDelta(std::int64_t delta, double speedMultiplier) {
    const std::int64_t scaled = roundedInt64(double(delta) * speedMultiplier);
    if (scaled == 0 && delta != 0) return delta < 0 ? -1 : 1;
    return scaled;
}

std::optional<Event> MouseInterceptor::horizontalScrollEvent(const Event& from,
                                                             double speedMultiplier) {
    const double point = from.doubleValue(EventField::scrollPointDeltaAxis1);
    const double fixed = from.doubleValue(EventField::scrollFixedPtDeltaAxis1);
    const std::int64_t line = from.integerValue(EventField::scrollDeltaAxis1);
    if (point == 0 && fixed == 0 && line == 0) return std::nullopt;

    auto copy = services_.copyEvent(from);
    if (!copy) return std::nullopt;
    // Applications see the other held modifiers, but not the shortcut's.
    copy->setFlags(from.flags() & ~horizontalScrollShortcutFlags_);
    copy->setDoubleValue(EventField::scrollPointDeltaAxis1, 0.0);
    copy->setDoubleValue(EventField::scrollFixedPtDeltaAxis1, 0.0);
    copy->setIntegerValue(EventField::scrollDeltaAxis1, 0);
    copy->setDoubleValue(EventField::scrollPointDeltaAxis2, point * speedMultiplier);
    copy->setDoubleValue(EventField::scrollFixedPtDeltaAxis2, fixed * speedMultiplier);
    copy->setIntegerValue(EventField::scrollDeltaAxis2, scaledLineDelta(line, speedMultiplier));
    return copy;
}

// Zoom

void MouseInterceptor::requestEndCmdScrollZoom() {
    if (!cmdScrollZoomGestureOpen_.load(std::memory_order_relaxed)) return;
    // Here too, not queued: a queued end could run after the next notch of a new gesture.
    std::lock_guard guard(cmdScrollZoomMutex_);
    endCmdScrollZoomIfNeeded();
}

void MouseInterceptor::handleCmdScrollZoom(double delta) {
    const double step = std::clamp(delta * cmdScrollZoomSensitivity_, -Config::cmdScrollZoomMaxStep,
                                   Config::cmdScrollZoomMaxStep);
    cmdScrollZoomPendingMagnification_ =
        std::clamp(cmdScrollZoomPendingMagnification_ + step, -Config::cmdScrollZoomMaxPending,
                   Config::cmdScrollZoomMaxPending);
    cmdScrollZoomLastInputAt_ = clock_.wallSeconds();
    if (!isCmdScrollZooming_) {
        isCmdScrollZooming_ = true;
        cmdScrollZoomGestureOpen_.store(true, std::memory_order_relaxed);
        postCmdScrollZoomEvent(CGGesturePhase::began, 0);
    }
    flushCmdScrollZoomFrame();
    startCmdScrollZoomTimerIfNeeded();
}

void MouseInterceptor::startCmdScrollZoomTimerIfNeeded() {
    if (cmdScrollZoomTimer_.isActive()) return;
    cmdScrollZoomTimer_ = cmdScrollZoomQueue_.addTimer(
        Config::cmdScrollZoomFrameInterval, Config::cmdScrollZoomFrameInterval, 0.001,
        [lifetime = lifetime_] {
            std::lock_guard guard(lifetime->mutex);
            if (!lifetime->target) return;
            std::lock_guard zoom(lifetime->target->cmdScrollZoomMutex_);
            lifetime->target->flushCmdScrollZoomFrame();
        });
}

void MouseInterceptor::flushCmdScrollZoomFrame() {
    if (std::abs(cmdScrollZoomPendingMagnification_) < Config::cmdScrollZoomMinFrameStep) {
        cmdScrollZoomPendingMagnification_ = 0;
        if (clock_.wallSeconds() - cmdScrollZoomLastInputAt_ >= Config::cmdScrollZoomEndDelay) {
            endCmdScrollZoomIfNeeded();
        }
        return;
    }
    const double step = smoothedCmdScrollZoomStep(cmdScrollZoomPendingMagnification_);
    cmdScrollZoomPendingMagnification_ -= step;
    postCmdScrollZoomEvent(CGGesturePhase::changed, step);
}

double MouseInterceptor::smoothedCmdScrollZoomStep(double pending) {
    const double sign = pending >= 0 ? 1.0 : -1.0;
    const double magnitude = std::abs(pending);
    double step = std::max(Config::cmdScrollZoomMinFrameStep,
                           magnitude * Config::cmdScrollZoomSmoothingFactor);
    step = std::min(Config::cmdScrollZoomMaxFrameStep, step);
    step = std::min(magnitude, step);
    return sign * step;
}

void MouseInterceptor::stopCmdScrollZoomTimer() {
    cmdScrollZoomTimer_.cancel();
}

void MouseInterceptor::endCmdScrollZoomIfNeeded() {
    stopCmdScrollZoomTimer();
    cmdScrollZoomPendingMagnification_ = 0;
    if (isCmdScrollZooming_) {
        postCmdScrollZoomEvent(CGGesturePhase::ended, 0);
        isCmdScrollZooming_ = false;
        cmdScrollZoomGestureOpen_.store(false, std::memory_order_relaxed);
    }
}

void MouseInterceptor::postCmdScrollZoomEvent(CGGesturePhase phase, double magnification) {
    auto event = services_.createEvent();
    if (!event) return;
    event->setType(EventType::gesture);
    event->setIntegerValue(EventField::gestureHidType,
                           static_cast<std::int64_t>(CGGestureHIDType::zoom));
    event->setIntegerValue(EventField::gesturePhase, static_cast<std::int64_t>(phase));
    event->setDoubleValue(EventField::gestureZoomValue, magnification);
    services_.post(TapLocation::hid, *event);
}

// Button recording

void MouseInterceptor::startDetection(DetectionCallback completion) {
    stopDetection();
    detectionCallback_ = std::move(completion);

    EventMask mask = ~EventMask{0};
    mask &=
        ~(eventMaskBit(EventType::mouseMoved) | eventMaskBit(EventType::leftMouseDragged) |
          eventMaskBit(EventType::rightMouseDragged) | eventMaskBit(EventType::otherMouseDragged));

    auto tap = services_.createTap(TapLocation::hid, TapPlacement::headInsert,
                                   platform::TapOptions::listenOnly, mask,
                                   &MouseInterceptor::detectionTapCallback, this);
    if (!tap) {
        console_.print(kDetectionTapFailureMessage);
        analytics_.captureException("EventTapError", std::string(kDetectionTapFailureMessage),
                                    AnalyticsProperties{{"context", "detection_tap"}});
        return;
    }
    detectionTap_ = std::move(tap);
    detectionRunLoopSource_ = detectionTap_->createRunLoopSource();
    if (!detectionRunLoopSource_) return;
    detectionRunLoopSource_->addToRunLoop(mainLoop_);
    detectionTap_->enable();
    console_.print("Detection tap started");
}

void MouseInterceptor::stopDetection() {
    if (!detectionTap_) return;
    detectionTap_->disable();
    if (detectionRunLoopSource_) detectionRunLoopSource_->removeFromRunLoop(mainLoop_);
    detectionTap_->invalidate();
    detectionRunLoopSource_.reset();
    detectionTap_.reset();
    detectionCallback_ = nullptr;
    console_.print("Detection tap stopped");
}

TapDecision MouseInterceptor::detectionTapCallback(TapProxy, EventType type, Event& event,
                                                   void* userInfo) {
    if (!userInfo) return TapDecision::pass;
    auto* self = static_cast<MouseInterceptor*>(userInfo);
    const std::int64_t buttonNumber = event.integerValue(EventField::buttonNumber);

    // Keyboard events print nothing: what is typed while recording, passwords included, must
    // not end up in a log. Their key code is not even read.
    if (isMouseEvent(type)) {
        self->console_.print("--- DETECTED EVENT ---");
        self->console_.print("Type: " + std::to_string(platform::raw(type)));
        self->console_.print("Button: " + std::to_string(buttonNumber));
        self->console_.print("----------------------");
    }

    if (isPress(type)) {
        self->mainLoop_.post([lifetime = self->lifetime_, type, buttonNumber, kept = event] {
            MouseInterceptor* target = nullptr;
            {
                std::lock_guard guard(lifetime->mutex);
                target = lifetime->target;
            }
            // The interceptor is destroyed only on this thread, so it cannot go meanwhile.
            if (!target || !target->detectionCallback_) return;
            // A copy: the callback may well stop the recording, which clears the stored one.
            const DetectionCallback callback = target->detectionCallback_;
            callback(type, buttonNumber, kept.location());
        });
    }
    return TapDecision::pass;
}

}  // namespace clikora
