#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "input/SmoothScrollEngine.h"
#include "platform/SerialQueue.h"
#include "platform/ThreadRunLoop.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::testing {

// Holds a serial queue until released. It waits through the clock, so the virtual clock counts
// the queue as settled meanwhile and time can move.
class QueueLatch {
public:
    QueueLatch(platform::SerialQueue& queue, platform::Clock& clock)
        : queue_(queue), state_(std::make_shared<State>()) {
        // The task shares the state: it may still be waking when the latch is gone.
        queue.async([state = state_, &clock] {
            std::unique_lock lock(state->mutex);
            clock.waitFor(lock, state->changed, 1e9, [&] { return state->released; });
        });
    }
    ~QueueLatch() { release(); }
    QueueLatch(const QueueLatch&) = delete;
    QueueLatch& operator=(const QueueLatch&) = delete;

    void release() {
        {
            std::lock_guard guard(state_->mutex);
            if (state_->released) return;
            state_->released = true;
            // Busy from now on, so that settling waits for what the queue does next.
            queue_.setWaitingOnClock(false);
        }
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };

    platform::SerialQueue& queue_;
    std::shared_ptr<State> state_;
};

// The engine behind a scroll tap of the simulated window server, as the interceptor places it:
// annotated session, tail append, offering every wheel event and swallowing what it takes.
class SmoothScrollWorld {
public:
    static constexpr std::int32_t kPid = 4242;
    static constexpr double kFrame = 1.0 / 60.0;

    SmoothScrollWorld() {
        server.setFrontmostApplication(kPid, "com.example.reader");
        tap = server.createTap(platform::TapLocation::annotatedSession,
                               platform::TapPlacement::tailAppend, platform::TapOptions::filter,
                               platform::eventMaskBit(platform::EventType::scrollWheel),
                               &SmoothScrollWorld::callback, this);
        source = tap->createRunLoopSource();
        source->addToRunLoop(mainLoop);
    }

    static platform::Event wheel(double pointY, double pointX = 0) {
        platform::Event event(platform::EventType::scrollWheel);
        event.setDoubleValue(platform::EventField::scrollPointDeltaAxis1, pointY);
        event.setDoubleValue(platform::EventField::scrollPointDeltaAxis2, pointX);
        return event;
    }

    // Injects a wheel event and answers whether the engine took it.
    bool scroll(const platform::Event& event) {
        lastTaken = false;
        server.inject(event);
        clock.settle();
        return lastTaken;
    }
    bool scroll(double pointY, double pointX = 0) { return scroll(wheel(pointY, pointX)); }

    // One display frame: time moves a frame, the frame runs, its post is delivered.
    bool frame(double step = kFrame) {
        clock.advance(step);
        const bool ran = frames->tick();
        clock.settle();
        return ran;
    }

    std::vector<platform::sim::DeliveredEvent> synthetic() const {
        std::vector<platform::sim::DeliveredEvent> out;
        for (const auto& d : server.deliveredEvents()) {
            if (engine.isSyntheticSmoothEvent(d.event)) out.push_back(d);
        }
        return out;
    }
    std::size_t syntheticCount() const { return synthetic().size(); }

    platform::sim::VirtualClock clock;
    platform::ThreadRunLoop mainLoop{clock};
    platform::sim::SimWindowServer server{mainLoop, clock};
    SmoothScrollEngine engine{server, clock};
    std::shared_ptr<platform::sim::ManualFrameClock> frames = server.manualFrameClock();
    double speed = 50;
    double smoothness = 0.17;
    bool lastTaken = false;
    std::unique_ptr<platform::EventTap> tap;
    std::unique_ptr<platform::EventTapSource> source;

private:
    static platform::TapDecision callback(platform::TapProxy, platform::EventType type,
                                          platform::Event& event, void* userInfo) {
        auto* world = static_cast<SmoothScrollWorld*>(userInfo);
        if (type != platform::EventType::scrollWheel) return platform::TapDecision::pass;
        world->lastTaken = world->engine.handle(event, world->speed, world->smoothness);
        return world->lastTaken ? platform::TapDecision::swallow : platform::TapDecision::pass;
    }
};

}  // namespace clikora::testing
