#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "input/SmoothScrollDispatchContext.h"
#include "input/SmoothScrollFilter.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/EventServices.h"
#include "platform/FrameClock.h"
#include "settings/Config.h"
#include "support/ProcessWide.h"

namespace clikora {

// The phase model of a smooth-scroll gesture. The engine never enters hold or leave.
enum class SmoothScrollPhase {
    idle,
    hold,
    trackingBegin,
    trackingOngoing,
    trackingEnd,
    momentumBegin,
    momentumOngoing,
    momentumEnd,
    leave,
};

struct SmoothScrollPhaseTransition {
    SmoothScrollPhase phase = SmoothScrollPhase::idle;
    // Entered once one synthetic event has been handed to posting in `phase`.
    std::optional<SmoothScrollPhase> autoAdvance;
};

struct SmoothScrollPhasePlan {
    // A planner queues at most two transitions; they are kept inline so that planning never
    // allocates.
    class Queue {
    public:
        void push_back(const SmoothScrollPhaseTransition& transition) {
            if (size_ < items_.size()) items_[size_++] = transition;
        }
        const SmoothScrollPhaseTransition* begin() const { return items_.data(); }
        const SmoothScrollPhaseTransition* end() const { return items_.data() + size_; }
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }

    private:
        std::array<SmoothScrollPhaseTransition, 2> items_{};
        std::size_t size_ = 0;
    };

    Queue queue;
    std::optional<SmoothScrollPhaseTransition> target;

    bool isEmpty() const { return queue.empty() && !target; }
};

struct SmoothScrollAxisData {
    bool valid = false;
    double usableValue = 0;
};

enum class SmoothScrollAxis { y, x };

// The wheel input of one event per axis: the point delta if non-zero, else the fixed-point
// delta, else the line delta.
struct SmoothScrollInput {
    SmoothScrollAxisData y;
    SmoothScrollAxisData x;

    explicit SmoothScrollInput(const platform::Event& event);
    static SmoothScrollAxisData axisData(const platform::Event& event, SmoothScrollAxis axis);
};

// Turns wheel notches into a continuous glide: each accepted notch adds a target distance, and
// every frame of the frame clock posts a fixed fraction of what remains, smoothed by a small
// filter, to the process the notch was going to. Zero-distance boundary events mark the start
// and end of tracking and the end of momentum.
//
// Threads: handle(), prepare(), stop() and isSyntheticSmoothEvent() run on the taps' thread,
// frames on the frame clock's thread, deliveries on the dispatch context's queue. Lock order:
// the engine's state lock, then the context's lock.
class SmoothScrollEngine : public ProcessWide<SmoothScrollEngine> {
public:
    // Written into field 42 of every synthetic event: the ASCII bytes "ClkSmScr".
    static constexpr std::int64_t syntheticSmoothEventMarker = 0x436C6B536D536372;

    static constexpr bool simulateTrackpadEvents = false;
    static constexpr double manualContinuationThreshold = 0.18;
    static constexpr double manualSeparationThreshold = 0.45;
    static constexpr double trackingEndAdvance = 0.04;
    static constexpr double momentumEndDelay = 0.13;

    // `services` and `clock` must outlive the engine: deliveries still queued when it goes are
    // made on the way out.
    SmoothScrollEngine(platform::EventServices& services, platform::Clock& clock);
    ~SmoothScrollEngine();
    SmoothScrollEngine(const SmoothScrollEngine&) = delete;
    SmoothScrollEngine& operator=(const SmoothScrollEngine&) = delete;

    // Makes the frame clock ready ahead of the first notch.
    void prepare();
    bool isSyntheticSmoothEvent(const platform::Event& event) const;
    // Offers one wheel event; true when the engine took it over and the caller must swallow it.
    bool handle(const platform::Event& event, double speed, double durationTransition);
    // Ends any motion at once, closing it with the boundary event of its phase.
    void stop();

    // The motion, as the engine keeps it under its state lock; tests read a copy.
    struct MotionState {
        SmoothScrollPair current;
        SmoothScrollPair delta;
        SmoothScrollPair buffer;
        double speed = Config::smoothScrollSpeed / Config::smoothScrollSpeedScale;
        double durationTransition = Config::smoothScrollSensitivity;
        SmoothScrollPhase phase = SmoothScrollPhase::idle;
        std::optional<SmoothScrollPhase> pendingPhaseAfterDelivery;
        double lastManualEventTime = 0;
        bool manualInputEnded = true;
        bool momentumActive = false;
        std::optional<double> momentumEndScheduledTime;
        std::optional<double> trackingEndScheduledTime;
    };
    MotionState motionState() const;
    SmoothScrollDispatchContext& dispatchContext() { return dispatchContext_; }

private:
    using PhaseOverride = std::optional<std::pair<double, double>>;  // scroll, momentum

    static bool isTrackpad(const platform::Event& event);
    static double normalized(double value, double threshold);

    SmoothScrollPhasePlan planManualInput(bool isSeparated) const;
    SmoothScrollPhasePlan planManualInputEnded() const;
    SmoothScrollPhasePlan planMomentumStart() const;
    SmoothScrollPhasePlan planMomentumOngoing() const;
    SmoothScrollPhasePlan planMomentumFinish() const;
    void perform(const SmoothScrollPhasePlan& plan, bool emitTargetImmediately,
                 SmoothScrollPair delta);
    void apply(SmoothScrollPhase phase, std::optional<SmoothScrollPhase> autoAdvance);
    void didDeliverFrame();

    void emitPhase(const SmoothScrollPhaseTransition& transition, SmoothScrollPair delta);
    bool post(SmoothScrollPair delta, PhaseOverride phaseOverride,
              bool fallbackToCurrentPhase = true);
    bool post(SmoothScrollDispatchContext::PostingSnapshot& snapshot, SmoothScrollPair delta,
              PhaseOverride phaseOverride, bool fallbackToCurrentPhase);

    void createDisplayLink();  // displayLinkLock_ held
    bool startDisplayLink();
    void processFrame();
    void stop(SmoothScrollPhase phase);
    // Closes the motion with the boundary of `phase` and resets it (state lock held).
    void endMotion(SmoothScrollPhase phase);
    // On the frame thread after a motion ended there: stops the frames unless a notch has
    // started a new motion meanwhile.
    void stopFramesAfterEnd();
    void reset();
    void resetUnlocked();

    platform::EventServices& services_;
    platform::Clock& clock_;

    SmoothScrollFilter filter_;
    SmoothScrollDispatchContext dispatchContext_;

    // The frame clock is used from the taps' thread and from its own thread (a motion that ends
    // there stops it), so the handle has a lock of its own. It is never held while the clock
    // is stopped: stopping waits for a frame in progress, which may want the handle itself.
    mutable std::mutex displayLinkLock_;
    std::shared_ptr<platform::FrameClock> displayLink_;

    mutable std::mutex stateLock_;
    MotionState motion_;  // guarded by stateLock_
};

}  // namespace clikora
