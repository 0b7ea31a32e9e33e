#include "input/SmoothScrollEngine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "settings/Config.h"

namespace clikora {

using platform::Event;
using platform::EventField;
using Phase = SmoothScrollPhase;
using Transition = SmoothScrollPhaseTransition;

namespace {

// A value another program put into the event may be anything; one that is not finite would
// poison the motion for good (the glide would never end), so it counts as no input.
bool usable(double value) {
    return value != 0 && std::isfinite(value);
}

}  // namespace

SmoothScrollAxisData SmoothScrollInput::axisData(const Event& event, SmoothScrollAxis axis) {
    const bool y = axis == SmoothScrollAxis::y;
    const double point = event.doubleValue(y ? EventField::scrollPointDeltaAxis1
                                             : EventField::scrollPointDeltaAxis2);
    if (usable(point)) return {true, point};
    const double fixed = event.doubleValue(y ? EventField::scrollFixedPtDeltaAxis1
                                             : EventField::scrollFixedPtDeltaAxis2);
    if (usable(fixed)) return {true, fixed};
    const auto line = static_cast<double>(
        event.integerValue(y ? EventField::scrollDeltaAxis1 : EventField::scrollDeltaAxis2));
    if (usable(line)) return {true, line};
    return {};
}

SmoothScrollInput::SmoothScrollInput(const Event& event)
    : y(axisData(event, SmoothScrollAxis::y)), x(axisData(event, SmoothScrollAxis::x)) {}

SmoothScrollEngine::SmoothScrollEngine(platform::EventServices& services, platform::Clock& clock)
    : services_(services), clock_(clock), dispatchContext_(services, clock) {}

SmoothScrollEngine::~SmoothScrollEngine() {
    uninstall();
    std::shared_ptr<platform::FrameClock> link;
    {
        std::lock_guard guard(displayLinkLock_);
        link = std::move(displayLink_);
    }
    if (link) {
        link->stop();
        link->setFrameCallback(nullptr);
    }
}

// Offered events

bool SmoothScrollEngine::isSyntheticSmoothEvent(const Event& event) const {
    return event.integerValue(EventField::sourceUserData) == syntheticSmoothEventMarker;
}

bool SmoothScrollEngine::isTrackpad(const Event& event) {
    return event.doubleValue(EventField::scrollMomentumPhase) != 0 ||
           event.doubleValue(EventField::scrollPhase) != 0 ||
           event.doubleValue(EventField::scrollCount) != 0;
}

double SmoothScrollEngine::normalized(double value, double threshold) {
    const double magnitude = std::max(std::abs(value), threshold);
    return value > 0 ? magnitude : -magnitude;
}

bool SmoothScrollEngine::handle(const Event& event, double speed, double durationTransition) {
    if (isSyntheticSmoothEvent(event) || isTrackpad(event)) return false;

    const SmoothScrollInput input(event);
    double y = input.y.valid ? input.y.usableValue : 0;
    double x = input.x.valid ? input.x.usableValue : 0;
    if (y == 0 && x == 0) return false;
    if (y != 0 && std::abs(y) < Config::smoothScrollStep)
        y = normalized(y, Config::smoothScrollStep);
    if (x != 0 && std::abs(x) < Config::smoothScrollStep)
        x = normalized(x, Config::smoothScrollStep);

    {
        std::lock_guard guard(stateLock_);
        // Under the state lock, which a motion ending on the frame thread holds while it clears
        // the template: a template taken just before that end would be gone, and the notch with it.
        if (!dispatchContext_.capture(event)) return false;
        motion_.speed = std::max(0.1, speed / Config::smoothScrollSpeedScale);
        motion_.durationTransition =
            std::max(Config::smoothScrollMinDurationTransition,
                     std::min(Config::smoothScrollMaxDurationTransition, durationTransition));

        // A reversed (or newly started) axis drops what remained of the previous motion.
        const auto accumulate = [&](double value, double previous, double& buffer,
                                    double& current) {
            if (value * previous <= 0) {
                buffer = value * motion_.speed;
                current = 0;
            } else {
                buffer += value * motion_.speed;
            }
        };
        accumulate(y, motion_.delta.y, motion_.buffer.y, motion_.current.y);
        accumulate(x, motion_.delta.x, motion_.buffer.x, motion_.current.x);
        motion_.delta = {y, x};

        const double now = clock_.absoluteSeconds();
        const bool separated = motion_.manualInputEnded || motion_.lastManualEventTime <= 0 ||
                               now - motion_.lastManualEventTime >= manualSeparationThreshold ||
                               motion_.phase == Phase::idle || motion_.phase == Phase::leave ||
                               motion_.phase == Phase::momentumEnd ||
                               motion_.phase == Phase::trackingEnd;
        perform(planManualInput(separated), false, {0, 0});

        motion_.lastManualEventTime = now;
        motion_.manualInputEnded = false;
        motion_.momentumActive = false;
        motion_.momentumEndScheduledTime.reset();
        motion_.trackingEndScheduledTime.reset();
    }

    const bool started = startDisplayLink();
    if (!started) reset();
    return started;
}

// Phase planning

SmoothScrollPhasePlan SmoothScrollEngine::planManualInput(bool isSeparated) const {
    SmoothScrollPhasePlan plan;
    if (isSeparated) {
        if (motion_.phase == Phase::momentumBegin || motion_.phase == Phase::momentumOngoing) {
            plan.queue.push_back({Phase::momentumEnd, Phase::idle});
        }
        plan.queue.push_back({Phase::trackingBegin, Phase::trackingOngoing});
    } else {
        plan.target = Transition{Phase::trackingOngoing, std::nullopt};
    }
    return plan;
}

SmoothScrollPhasePlan SmoothScrollEngine::planManualInputEnded() const {
    SmoothScrollPhasePlan plan;
    if (motion_.phase == Phase::trackingBegin || motion_.phase == Phase::trackingOngoing) {
        plan.target = Transition{Phase::trackingEnd, std::nullopt};
    }
    return plan;
}

SmoothScrollPhasePlan SmoothScrollEngine::planMomentumStart() const {
    SmoothScrollPhasePlan plan;
    if (motion_.phase == Phase::trackingEnd || motion_.phase == Phase::momentumEnd) {
        plan.target = Transition{Phase::momentumBegin, Phase::momentumOngoing};
    } else if (motion_.phase == Phase::momentumBegin) {
        plan.target = Transition{Phase::momentumOngoing, std::nullopt};
    }
    return plan;
}

SmoothScrollPhasePlan SmoothScrollEngine::planMomentumOngoing() const {
    SmoothScrollPhasePlan plan;
    if (motion_.phase == Phase::momentumBegin) {
        plan.target = Transition{Phase::momentumOngoing, std::nullopt};
    }
    return plan;
}

SmoothScrollPhasePlan SmoothScrollEngine::planMomentumFinish() const {
    SmoothScrollPhasePlan plan;
    switch (motion_.phase) {
        case Phase::trackingBegin:
        case Phase::trackingOngoing:
        case Phase::trackingEnd:
            plan.target = Transition{Phase::trackingEnd, Phase::idle};
            break;
        case Phase::momentumBegin:
        case Phase::momentumOngoing:
            plan.target = Transition{Phase::momentumEnd, Phase::idle};
            break;
        default:
            break;
    }
    return plan;
}

void SmoothScrollEngine::perform(const SmoothScrollPhasePlan& plan, bool emitTargetImmediately,
                                 SmoothScrollPair delta) {
    if (plan.isEmpty()) return;
    for (const Transition& transition : plan.queue) emitPhase(transition, delta);
    if (!plan.target) return;
    if (emitTargetImmediately) {
        emitPhase(*plan.target, delta);
    } else {
        apply(plan.target->phase, plan.target->autoAdvance);
    }
}

void SmoothScrollEngine::apply(Phase phase, std::optional<Phase> autoAdvance) {
    motion_.phase = phase;
    motion_.pendingPhaseAfterDelivery = autoAdvance;
}

void SmoothScrollEngine::didDeliverFrame() {
    if (motion_.pendingPhaseAfterDelivery) {
        motion_.phase = *motion_.pendingPhaseAfterDelivery;
        motion_.pendingPhaseAfterDelivery.reset();
    }
}

// Posting (state lock held)

void SmoothScrollEngine::emitPhase(const Transition& transition, SmoothScrollPair delta) {
    apply(transition.phase, transition.autoAdvance);
    auto snapshot = dispatchContext_.preparePostingSnapshot();
    if (!snapshot) {
        didDeliverFrame();
        return;
    }
    post(*snapshot, delta, std::nullopt, false);
}

bool SmoothScrollEngine::post(SmoothScrollPair delta, PhaseOverride phaseOverride,
                              bool fallbackToCurrentPhase) {
    auto snapshot = dispatchContext_.preparePostingSnapshot();
    if (!snapshot) return false;
    return post(*snapshot, delta, phaseOverride, fallbackToCurrentPhase);
}

bool SmoothScrollEngine::post(SmoothScrollDispatchContext::PostingSnapshot& snapshot,
                              SmoothScrollPair delta, PhaseOverride phaseOverride,
                              bool /*fallbackToCurrentPhase*/) {
    Event& event = snapshot.event;
    // Phase fields stay as the template had them (0) unless trackpad gestures are simulated.
    if constexpr (simulateTrackpadEvents) {
        if (phaseOverride) {
            event.setDoubleValue(EventField::scrollPhase, phaseOverride->first);
            event.setDoubleValue(EventField::scrollMomentumPhase, phaseOverride->second);
        }
    } else {
        (void)phaseOverride;
    }
    event.setDoubleValue(EventField::scrollPointDeltaAxis1, delta.y);
    event.setDoubleValue(EventField::scrollPointDeltaAxis2, delta.x);
    event.setDoubleValue(EventField::scrollIsContinuous, 1.0);
    event.setIntegerValue(EventField::sourceUserData, syntheticSmoothEventMarker);
    dispatchContext_.enqueue(std::move(snapshot));
    didDeliverFrame();
    return true;
}

// Frames

void SmoothScrollEngine::prepare() {
    std::lock_guard guard(displayLinkLock_);
    if (!displayLink_) createDisplayLink();
}

void SmoothScrollEngine::createDisplayLink() {
    displayLink_ = services_.createFrameClock();
    if (displayLink_) displayLink_->setFrameCallback([this] { processFrame(); });
}

bool SmoothScrollEngine::startDisplayLink() {
    std::lock_guard guard(displayLinkLock_);
    if (!displayLink_) createDisplayLink();
    if (!displayLink_) return false;
    if (!displayLink_->isRunning() && !displayLink_->start()) {
        // A clock that is handed out again must not call into an engine that let it go.
        displayLink_->setFrameCallback(nullptr);
        displayLink_.reset();
        return false;
    }
    return true;
}

void SmoothScrollEngine::processFrame() {
    std::optional<Phase> end;
    {
        std::lock_guard guard(stateLock_);
        const SmoothScrollPair frameDelta{
            (motion_.buffer.y - motion_.current.y) * motion_.durationTransition,
            (motion_.buffer.x - motion_.current.x) * motion_.durationTransition};
        motion_.current.y += frameDelta.y;
        motion_.current.x += frameDelta.x;
        const SmoothScrollPair filtered = filter_.fill(frameDelta);
        const double now = clock_.absoluteSeconds();

        if (!motion_.manualInputEnded && motion_.lastManualEventTime > 0 &&
            now - motion_.lastManualEventTime > manualContinuationThreshold) {
            perform(planManualInputEnded(), true, {0, 0});
            motion_.manualInputEnded = true;
            if (!motion_.trackingEndScheduledTime)
                motion_.trackingEndScheduledTime = now + trackingEndAdvance;
        }

        const double remaining = std::max(std::abs(motion_.buffer.y - motion_.current.y),
                                          std::abs(motion_.buffer.x - motion_.current.x));
        const double deadZone = Config::smoothScrollDeadZone;

        if (motion_.manualInputEnded && remaining > deadZone) {
            if (!motion_.momentumActive) {
                perform(planMomentumStart(), false, {0, 0});
                motion_.momentumActive = true;
            } else {
                perform(planMomentumOngoing(), false, {0, 0});
            }
            motion_.momentumEndScheduledTime.reset();
            motion_.trackingEndScheduledTime.reset();
        } else if (motion_.momentumActive && remaining <= deadZone) {
            if (!motion_.momentumEndScheduledTime)
                motion_.momentumEndScheduledTime = now + momentumEndDelay;
        } else {
            motion_.momentumEndScheduledTime.reset();
            motion_.momentumActive = false;
        }

        const double frameMax = std::max(std::abs(filtered.y), std::abs(filtered.x));
        if (frameMax > deadZone) post(filtered, std::nullopt);

        if (motion_.momentumEndScheduledTime && motion_.momentumActive &&
            *motion_.momentumEndScheduledTime <= now) {
            motion_.momentumEndScheduledTime.reset();
            motion_.momentumActive = false;
            motion_.trackingEndScheduledTime.reset();
            end = Phase::momentumEnd;
        } else if (motion_.manualInputEnded && !motion_.momentumActive && remaining <= deadZone) {
            if (motion_.trackingEndScheduledTime && *motion_.trackingEndScheduledTime <= now &&
                frameMax <= deadZone) {
                motion_.trackingEndScheduledTime.reset();
                end = Phase::trackingEnd;
            }
        } else {
            motion_.trackingEndScheduledTime.reset();
        }
        // Ended in the same hold of the lock as the decision, so that a notch either still
        // finds the glide or finds the engine idle and starts a new one.
        if (end) endMotion(*end);
    }
    if (end) stopFramesAfterEnd();
}

// Ending

void SmoothScrollEngine::stop() {
    stop(Phase::momentumEnd);
}

void SmoothScrollEngine::stop(Phase phase) {
    std::shared_ptr<platform::FrameClock> link;
    {
        std::lock_guard guard(displayLinkLock_);
        link = displayLink_;
    }
    if (link && link->isRunning()) link->stop();

    std::lock_guard guard(stateLock_);
    endMotion(phase);
}

void SmoothScrollEngine::endMotion(Phase phase) {
    dispatchContext_.advanceGeneration();
    perform(phase == Phase::momentumEnd ? planMomentumFinish() : planManualInputEnded(), true,
            {0, 0});
    motion_.manualInputEnded = true;
    motion_.momentumActive = false;
    motion_.momentumEndScheduledTime.reset();
    motion_.trackingEndScheduledTime.reset();
    resetUnlocked();
}

void SmoothScrollEngine::stopFramesAfterEnd() {
    std::shared_ptr<platform::FrameClock> link;
    {
        std::lock_guard guard(displayLinkLock_);
        link = displayLink_;
    }
    // From inside its own frame the clock stops at once.
    if (link) link->stop();
    // A notch that came in since the end found the clock still running and left it to run; the
    // new motion needs its frames.
    bool inputSinceEnd;
    {
        std::lock_guard guard(stateLock_);
        inputSinceEnd = !motion_.manualInputEnded;
    }
    if (inputSinceEnd && !startDisplayLink()) reset();
}

void SmoothScrollEngine::reset() {
    dispatchContext_.invalidateAll();
    std::lock_guard guard(stateLock_);
    resetUnlocked();
}

void SmoothScrollEngine::resetUnlocked() {
    dispatchContext_.clearContext();
    filter_.reset();
    // Speed and smoothness keep the values the last event set.
    const double speed = motion_.speed;
    const double durationTransition = motion_.durationTransition;
    motion_ = MotionState{};
    motion_.speed = speed;
    motion_.durationTransition = durationTransition;
}

SmoothScrollEngine::MotionState SmoothScrollEngine::motionState() const {
    std::lock_guard guard(stateLock_);
    return motion_;
}

}  // namespace clikora
