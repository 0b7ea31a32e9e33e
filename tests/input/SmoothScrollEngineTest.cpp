#include "input/SmoothScrollEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SmoothScrollTestSupport.h"
#include "platform/linux/ThreadFrameClock.h"

namespace clikora {
namespace {

using platform::Event;
using platform::EventField;
using platform::sim::DeliveredEvent;
using testing::QueueLatch;
using testing::SmoothScrollWorld;
using Phase = SmoothScrollPhase;

// One notch at the default speed: raised to 33.6 points and scaled by 50 / 13.
constexpr double kNotch = 33.6 * 50.0 / 13.0;

double pointY(const DeliveredEvent& d) {
    return d.event.doubleValue(EventField::scrollPointDeltaAxis1);
}
double pointX(const DeliveredEvent& d) {
    return d.event.doubleValue(EventField::scrollPointDeltaAxis2);
}
bool isBoundary(const DeliveredEvent& d) {
    return pointY(d) == 0 && pointX(d) == 0;
}

class SmoothScrollEngineTest : public ::testing::Test, public SmoothScrollWorld {
protected:
    // The synthetic events delivered since the last call.
    std::vector<DeliveredEvent> newSynthetic() {
        auto all = synthetic();
        std::vector<DeliveredEvent> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_),
                                          all.end());
        seen_ = all.size();
        return fresh;
    }

private:
    std::size_t seen_ = 0;
};

TEST_F(SmoothScrollEngineTest, OneNotchGlidesThroughTrackingAndMomentumToItsEnd) {
    Event notch = wheel(10);
    notch.setIntegerValue(EventField::scrollDeltaAxis1, 1);
    notch.setFlags(0x100);
    notch.setLocation({5, 6});
    ASSERT_TRUE(scroll(notch));

    auto opening = newSynthetic();
    ASSERT_EQ(opening.size(), 1u);
    EXPECT_TRUE(isBoundary(opening[0]));
    EXPECT_EQ(engine.motionState().phase, Phase::trackingOngoing);
    EXPECT_NEAR(engine.motionState().buffer.y, 129.23, 0.005);
    EXPECT_TRUE(frames->isRunning());

    std::vector<double> frameDeltas;
    std::vector<std::vector<DeliveredEvent>> postsPerFrame(1);  // index = frame number
    std::vector<Phase> phases(1);
    for (int k = 1; k <= 40; ++k) {
        const double before = engine.motionState().current.y;
        frame();
        frameDeltas.push_back(engine.motionState().current.y - before);
        postsPerFrame.push_back(newSynthetic());
        phases.push_back(engine.motionState().phase);
    }

    // Reference figures, rounded to two places.
    const double expectedDeltas[] = {21.97, 18.23, 15.14, 12.56};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(frameDeltas[i], expectedDeltas[i], 0.006) << i;
    EXPECT_TRUE(postsPerFrame[1].empty());  // the filter lags one frame
    const double expectedOutputs[] = {5.05, 8.09, 9.71, 10.36};
    for (int k = 2; k <= 5; ++k) {
        ASSERT_EQ(postsPerFrame[k].size(), 1u) << k;
        EXPECT_NEAR(pointY(postsPerFrame[k][0]), expectedOutputs[k - 2], 0.006) << k;
    }

    // Frames 2 to 23 post; at frame 11 (0.183 s) the input has ended: the trackingEnd
    // boundary goes out first and momentum begins.
    for (int k = 2; k <= 23; ++k) {
        const auto& posts = postsPerFrame[k];
        ASSERT_EQ(posts.size(), k == 11 ? 2u : 1u) << k;
        if (k == 11) {
            EXPECT_TRUE(isBoundary(posts[0]));
        }
        EXPECT_GT(pointY(posts.back()), 1.0) << k;
        EXPECT_EQ(pointX(posts.back()), 0.0) << k;
    }
    EXPECT_NEAR(pointY(postsPerFrame[23][0]), 1.13, 0.006);
    EXPECT_EQ(phases[10], Phase::trackingOngoing);
    EXPECT_EQ(phases[11], Phase::momentumOngoing);

    // From frame 27 at most 1 point remains; 0.13 s later, at frame 35, momentum ends with
    // its boundary and everything is idle.
    for (int k = 24; k <= 34; ++k) EXPECT_TRUE(postsPerFrame[k].empty()) << k;
    ASSERT_EQ(postsPerFrame[35].size(), 1u);
    EXPECT_TRUE(isBoundary(postsPerFrame[35][0]));
    for (int k = 36; k <= 40; ++k) EXPECT_TRUE(postsPerFrame[k].empty()) << k;
    EXPECT_EQ(phases[34], Phase::momentumOngoing);
    EXPECT_EQ(phases[35], Phase::idle);
    EXPECT_FALSE(frames->isRunning());
    EXPECT_FALSE(engine.dispatchContext().preparePostingSnapshot());

    // Every synthetic event is the captured notch with new distances, to the notch's process.
    for (const auto& d : synthetic()) {
        EXPECT_EQ(d.pid, kPid);
        EXPECT_EQ(d.event.integerValue(EventField::sourceUserData),
                  SmoothScrollEngine::syntheticSmoothEventMarker);
        EXPECT_EQ(d.event.doubleValue(EventField::scrollIsContinuous), 1.0);
        EXPECT_EQ(d.event.integerValue(EventField::scrollDeltaAxis1), 1);
        EXPECT_EQ(d.event.flags(), 0x100u);
        EXPECT_EQ(d.event.location(), (platform::Point{5, 6}));
        EXPECT_EQ(d.event.doubleValue(EventField::scrollPhase), 0.0);
        EXPECT_EQ(d.event.doubleValue(EventField::scrollMomentumPhase), 0.0);
    }
}

struct InputCase {
    std::string name;
    std::function<void(Event&)> fill;
    double speed = 50;
    double smoothness = 0.17;
    std::int32_t frontPid = SmoothScrollWorld::kPid;
    bool taken = true;
    double bufferY = 0;
    double bufferX = 0;
    double durationTransition = 0.17;
};

void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class SmoothScrollInputTest : public ::testing::TestWithParam<InputCase>,
                              public SmoothScrollWorld {};

TEST_P(SmoothScrollInputTest, ReadsScalesAndRefusesWheelEvents) {
    const InputCase& c = GetParam();
    speed = c.speed;
    smoothness = c.smoothness;
    server.setFrontmostApplication(c.frontPid, "com.example.reader");
    Event event(platform::EventType::scrollWheel);
    c.fill(event);

    EXPECT_EQ(scroll(event), c.taken);
    const auto state = engine.motionState();
    if (c.taken) {
        EXPECT_NEAR(state.buffer.y, c.bufferY, 1e-9);
        EXPECT_NEAR(state.buffer.x, c.bufferX, 1e-9);
        EXPECT_DOUBLE_EQ(state.durationTransition, c.durationTransition);
        EXPECT_EQ(syntheticCount(), 1u);
        return;
    }
    // Refused: the event goes on untouched and the engine stays as it was.
    const auto delivered = server.deliveredEvents();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].event.doubleValue(EventField::scrollPointDeltaAxis1),
              event.doubleValue(EventField::scrollPointDeltaAxis1));
    EXPECT_EQ(state.phase, Phase::idle);
    EXPECT_EQ(state.buffer, (SmoothScrollPair{0, 0}));
    EXPECT_FALSE(frames->isRunning());
    EXPECT_FALSE(engine.dispatchContext().preparePostingSnapshot());
}

void point(Event& e, double y, double x = 0) {
    e.setDoubleValue(EventField::scrollPointDeltaAxis1, y);
    e.setDoubleValue(EventField::scrollPointDeltaAxis2, x);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmoothScrollInputTest,
    ::testing::Values(
        InputCase{"one line", [](Event& e) { e.setIntegerValue(EventField::scrollDeltaAxis1, 1); },
                  50, 0.17, SmoothScrollWorld::kPid, true, kNotch},
        InputCase{"ten points", [](Event& e) { point(e, 10); }, 50, 0.17,
                  SmoothScrollWorld::kPid, true, kNotch},
        InputCase{"thirty-three points", [](Event& e) { point(e, 33); }, 50, 0.17,
                  SmoothScrollWorld::kPid, true, kNotch},
        InputCase{"forty points", [](Event& e) { point(e, 40); }, 50, 0.17,
                  SmoothScrollWorld::kPid, true, 40 * 50 / 13.0},
        InputCase{"fixed point without point delta",
                  [](Event& e) {
                      e.setDoubleValue(EventField::scrollFixedPtDeltaAxis1, 40);
                      e.setIntegerValue(EventField::scrollDeltaAxis1, 1);
                  },
                  50, 0.17, SmoothScrollWorld::kPid, true, 40 * 50 / 13.0},
        InputCase{"point delta preferred",
                  [](Event& e) {
                      point(e, -50);
                      e.setDoubleValue(EventField::scrollFixedPtDeltaAxis1, 3);
                      e.setIntegerValue(EventField::scrollDeltaAxis1, 1);
                  },
                  50, 0.17, SmoothScrollWorld::kPid, true, -50 * 50 / 13.0},
        InputCase{"line up", [](Event& e) { e.setIntegerValue(EventField::scrollDeltaAxis1, -1); },
                  50, 0.17, SmoothScrollWorld::kPid, true, -kNotch},
        InputCase{"horizontal", [](Event& e) { point(e, 0, 40); }, 50, 0.17,
                  SmoothScrollWorld::kPid, true, 0, 40 * 50 / 13.0},
        InputCase{"lowest speed floors at 0.1", [](Event& e) { point(e, 40); }, 1, 0.17,
                  SmoothScrollWorld::kPid, true, 40 * 0.1},
        InputCase{"smoothness clamped high", [](Event& e) { point(e, 40); }, 13, 0.9,
                  SmoothScrollWorld::kPid, true, 40, 0, 0.3},
        InputCase{"smoothness clamped low", [](Event& e) { point(e, 40); }, 13, 0.001,
                  SmoothScrollWorld::kPid, true, 40, 0, 0.02},
        InputCase{"non-finite point delta falls back to the line delta",
                  [](Event& e) {
                      point(e, NAN, INFINITY);
                      e.setIntegerValue(EventField::scrollDeltaAxis1, 50);
                  },
                  13, 0.17, SmoothScrollWorld::kPid, true, 50},
        InputCase{"no delta", [](Event&) {}, 50, 0.17, SmoothScrollWorld::kPid, false},
        InputCase{"scroll phase",
                  [](Event& e) {
                      point(e, 10);
                      e.setDoubleValue(EventField::scrollPhase, 1);
                  },
                  50, 0.17, SmoothScrollWorld::kPid, false},
        InputCase{"momentum phase",
                  [](Event& e) {
                      point(e, 10);
                      e.setDoubleValue(EventField::scrollMomentumPhase, 2);
                  },
                  50, 0.17, SmoothScrollWorld::kPid, false},
        InputCase{"scroll count",
                  [](Event& e) {
                      point(e, 10);
                      e.setIntegerValue(EventField::scrollCount, 1);
                  },
                  50, 0.17, SmoothScrollWorld::kPid, false},
        InputCase{"own synthetic event",
                  [](Event& e) {
                      point(e, 10);
                      e.setIntegerValue(EventField::sourceUserData,
                                        SmoothScrollEngine::syntheticSmoothEventMarker);
                  },
                  50, 0.17, SmoothScrollWorld::kPid, false},
        InputCase{"no target process", [](Event& e) { point(e, 10); }, 50, 0.17, 0, false}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

struct SecondNotchCase {
    std::string name;
    std::function<void(SmoothScrollWorld&)> between;
    std::size_t boundaries;
};

void PrintTo(const SecondNotchCase& c, std::ostream* os) {
    *os << c.name;
}

class SmoothScrollSecondNotchTest : public ::testing::TestWithParam<SecondNotchCase>,
                                    public SmoothScrollWorld {};

TEST_P(SmoothScrollSecondNotchTest, ContinuesOrSeparatesTheGesture) {
    ASSERT_TRUE(scroll(10));
    GetParam().between(*this);
    const auto before = engine.motionState();
    const auto count = syntheticCount();

    ASSERT_TRUE(scroll(10));
    const auto after = engine.motionState();
    const auto fresh = synthetic();
    ASSERT_EQ(fresh.size() - count, GetParam().boundaries);
    for (auto i = count; i < fresh.size(); ++i) EXPECT_TRUE(isBoundary(fresh[i]));
    // Same direction: the new distance adds to what remains.
    EXPECT_NEAR(after.buffer.y, before.buffer.y + kNotch, 1e-9);
    EXPECT_EQ(after.current.y, before.current.y);
    EXPECT_EQ(after.phase, Phase::trackingOngoing);
    EXPECT_FALSE(after.manualInputEnded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmoothScrollSecondNotchTest,
    ::testing::Values(SecondNotchCase{"fifty ms later",
                                      [](SmoothScrollWorld& w) {
                                          for (int i = 0; i < 3; ++i) w.frame();
                                      },
                                      0},
                      SecondNotchCase{"0.4 s later without frames",
                                      [](SmoothScrollWorld& w) { w.clock.advance(0.4); }, 0},
                      SecondNotchCase{"0.5 s later without frames",
                                      [](SmoothScrollWorld& w) { w.clock.advance(0.5); }, 1},
                      SecondNotchCase{"input ended during momentum",
                                      [](SmoothScrollWorld& w) {
                                          w.frame(0.2);
                                          w.frame();
                                          ASSERT_EQ(w.engine.motionState().phase,
                                                    Phase::momentumOngoing);
                                      },
                                      2},
                      SecondNotchCase{"input ended without momentum",
                                      [](SmoothScrollWorld& w) {
                                          for (int i = 0; i < 30; ++i) w.frames->tick();
                                          w.frame(0.2);
                                          ASSERT_EQ(w.engine.motionState().phase,
                                                    Phase::trackingEnd);
                                      },
                                      1}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST_F(SmoothScrollEngineTest, AReversedNotchDropsWhatRemainedOnItsAxis) {
    ASSERT_TRUE(scroll(10));
    for (int i = 0; i < 3; ++i) frame();
    newSynthetic();
    ASSERT_TRUE(scroll(-10));
    auto state = engine.motionState();
    EXPECT_NEAR(state.buffer.y, -kNotch, 1e-9);
    EXPECT_EQ(state.current.y, 0.0);
    EXPECT_TRUE(newSynthetic().empty());  // same gesture: no boundary

    std::vector<double> outputs;
    for (int i = 0; i < 8; ++i) {
        frame();
        for (const auto& d : newSynthetic()) outputs.push_back(pointY(d));
    }
    // The filter still carries the old direction for a frame or two, then turns.
    ASSERT_GE(outputs.size(), 4u);
    EXPECT_GT(outputs.front(), 0.0);
    EXPECT_LT(outputs.back(), -1.0);
    EXPECT_LT(engine.motionState().current.y, 0.0);
}

TEST_F(SmoothScrollEngineTest, AVerticalNotchLetsAHorizontalGlideDieAwayThroughTheFilter) {
    ASSERT_TRUE(scroll(0, 40));
    for (int i = 0; i < 3; ++i) frame();
    const double levelX = pointX(synthetic().back());
    ASSERT_GT(levelX, 1.0);
    ASSERT_TRUE(scroll(10, 0));
    auto state = engine.motionState();
    EXPECT_EQ(state.buffer.x, 0.0);
    EXPECT_EQ(state.current.x, 0.0);
    EXPECT_NEAR(state.buffer.y, kNotch, 1e-9);

    newSynthetic();
    double previous = INFINITY;
    for (int i = 0; i < 6; ++i) {
        frame();
        EXPECT_EQ(engine.motionState().current.x, 0.0);
        for (const auto& d : newSynthetic()) {
            EXPECT_GE(pointX(d), 0.0);
            EXPECT_LT(pointX(d), previous);
            previous = pointX(d);
        }
    }
    EXPECT_LT(previous, levelX * 0.5);
}

struct StopCase {
    std::string name;
    std::function<void(SmoothScrollWorld&)> reach;
    Phase phase;
    std::size_t closingBoundaries;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class SmoothScrollStopTest : public ::testing::TestWithParam<StopCase>, public SmoothScrollWorld {};

TEST_P(SmoothScrollStopTest, ClosesThePhaseOnceAndResets) {
    GetParam().reach(*this);
    ASSERT_EQ(engine.motionState().phase, GetParam().phase);
    const auto count = syntheticCount();

    engine.stop();
    clock.settle();
    const auto all = synthetic();
    ASSERT_EQ(all.size() - count, GetParam().closingBoundaries);
    if (GetParam().closingBoundaries == 1) {
        EXPECT_TRUE(isBoundary(all.back()));
    }

    const auto state = engine.motionState();
    EXPECT_EQ(state.phase, Phase::idle);
    EXPECT_EQ(state.buffer, (SmoothScrollPair{0, 0}));
    EXPECT_TRUE(state.manualInputEnded);
    EXPECT_FALSE(frames->isRunning());
    EXPECT_FALSE(engine.dispatchContext().preparePostingSnapshot());
    // Nothing follows the closing boundary.
    EXPECT_FALSE(frame());
    clock.advance(1);
    EXPECT_EQ(syntheticCount(), all.size());
}

INSTANTIATE_TEST_SUITE_P(Phases, SmoothScrollStopTest,
                         ::testing::Values(StopCase{"idle", [](SmoothScrollWorld&) {}, Phase::idle,
                                                    0},
                                           StopCase{"tracking",
                                                    [](SmoothScrollWorld& w) {
                                                        w.scroll(10);
                                                        w.frame();
                                                        w.frame();
                                                    },
                                                    Phase::trackingOngoing, 1},
                                           StopCase{"tracking ended",
                                                    [](SmoothScrollWorld& w) {
                                                        w.scroll(10);
                                                        for (int i = 0; i < 30; ++i)
                                                            w.frames->tick();
                                                        w.frame(0.2);
                                                    },
                                                    Phase::trackingEnd, 1},
                                           StopCase{"momentum begun",
                                                    [](SmoothScrollWorld& w) {
                                                        w.scroll(10);
                                                        w.frame(0.2);
                                                    },
                                                    Phase::momentumBegin, 1},
                                           StopCase{"momentum",
                                                    [](SmoothScrollWorld& w) {
                                                        w.scroll(10);
                                                        w.frame(0.2);
                                                        w.frame();
                                                    },
                                                    Phase::momentumOngoing, 1}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// Hands out the world's manual frame clock and runs a notch when the engine stops it, just
// before or just after the clock stops: after a frame has decided that the glide is over.
class NotchAtStopFrameClock final : public platform::FrameClock {
public:
    NotchAtStopFrameClock(SmoothScrollWorld& world, bool beforeClockStops)
        : world_(world), beforeClockStops_(beforeClockStops) {}

    void arm() { armed_ = true; }
    bool fired() const { return fired_; }
    bool notchTaken() const { return notchTaken_; }

    void setFrameCallback(std::function<void()> callback) override {
        world_.frames->setFrameCallback(std::move(callback));
    }
    bool start() override { return world_.frames->start(); }
    bool isRunning() const override { return world_.frames->isRunning(); }
    void stop() override {
        const bool notch = std::exchange(armed_, false);
        if (notch && beforeClockStops_) scrollOnce();
        world_.frames->stop();
        if (notch && !beforeClockStops_) scrollOnce();
    }

private:
    void scrollOnce() {
        fired_ = true;
        notchTaken_ = world_.scroll(10);
    }

    SmoothScrollWorld& world_;
    bool beforeClockStops_;
    bool armed_ = false;
    bool fired_ = false;
    bool notchTaken_ = false;
};

struct GlideEndCase {
    std::string name;
    std::function<void(SmoothScrollWorld&)> reach;  // to a glide that the next frames end
    bool beforeClockStops;
};

void PrintTo(const GlideEndCase& c, std::ostream* os) {
    *os << c.name;
}

class SmoothScrollGlideEndTest : public ::testing::TestWithParam<GlideEndCase>,
                                 public SmoothScrollWorld {};

// A notch that arrives after a frame has decided to end the glide, while the end is still being
// carried out, must not be swallowed by that end: it starts a new glide of its own.
TEST_P(SmoothScrollGlideEndTest, ANotchAsTheGlideEndsStartsANewGlide) {
    auto hooked = std::make_shared<NotchAtStopFrameClock>(*this, GetParam().beforeClockStops);
    server.setFrameClock(hooked);
    ASSERT_TRUE(scroll(10));
    GetParam().reach(*this);
    hooked->arm();
    for (int k = 0; k < 100 && !hooked->fired(); ++k) frame();
    ASSERT_TRUE(hooked->fired());
    ASSERT_TRUE(hooked->notchTaken());
    const auto before = syntheticCount();

    for (int k = 0; k < 200 && frames->isRunning(); ++k) frame();
    const auto all = synthetic();
    const std::vector<DeliveredEvent> after(all.begin() + static_cast<std::ptrdiff_t>(before),
                                            all.end());
    double glided = 0;
    for (const auto& d : after) glided += pointY(d);
    // The whole notch less what the filter's lag and the dead zone hold back.
    EXPECT_GT(glided, 0.9 * kNotch);
    EXPECT_LE(glided, kNotch);
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(isBoundary(after.back()));
    EXPECT_FALSE(frames->isRunning());
    EXPECT_EQ(engine.motionState().phase, Phase::idle);
}

// One notch left alone glides into momentum and ends there.
void leaveTheGlideAlone(SmoothScrollWorld&) {}

// All but spent before the input counts as ended: no momentum, the glide ends with tracking.
void spendTheGlideBeforeTheInputEnds(SmoothScrollWorld& w) {
    for (int i = 0; i < 30; ++i) w.frames->tick();
    w.frame(0.2);
    ASSERT_EQ(w.engine.motionState().phase, Phase::trackingEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SmoothScrollGlideEndTest,
    ::testing::Values(
        GlideEndCase{"momentum end, notch before the clock stops", leaveTheGlideAlone, true},
        GlideEndCase{"momentum end, notch after the clock stops", leaveTheGlideAlone, false},
        GlideEndCase{"tracking end, notch before the clock stops", spendTheGlideBeforeTheInputEnds,
                     true},
        GlideEndCase{"tracking end, notch after the clock stops", spendTheGlideBeforeTheInputEnds,
                     false}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST_F(SmoothScrollEngineTest, StopDropsQueuedPostsButDeliversItsClosingBoundary) {
    QueueLatch latch(engine.dispatchContext().postQueue(), clock);
    clock.settle();
    ASSERT_TRUE(scroll(10));
    for (int i = 0; i < 5; ++i) frame();
    engine.stop();
    latch.release();
    clock.settle();

    const auto delivered = synthetic();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(isBoundary(delivered[0]));
}

class SmoothScrollTimeToLiveTest : public ::testing::TestWithParam<std::pair<double, bool>>,
                                   public SmoothScrollWorld {};

TEST_P(SmoothScrollTimeToLiveTest, CountsFromTheCaptureOfTheTemplate) {
    const auto [age, delivered] = GetParam();
    QueueLatch latch(engine.dispatchContext().postQueue(), clock);
    clock.settle();
    ASSERT_TRUE(scroll(10));  // captured at virtual time 0; its boundary waits on the queue
    clock.advance(age);
    latch.release();
    clock.settle();
    EXPECT_EQ(syntheticCount(), delivered ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Ages, SmoothScrollTimeToLiveTest,
                         ::testing::Values(std::make_pair(5.0, true), std::make_pair(5.01, false)));

TEST_F(SmoothScrollEngineTest, QueuedFramesKeepTheirTargetWhenTheNextNotchGoesElsewhere) {
    constexpr std::int32_t kOtherPid = 777;
    QueueLatch latch(engine.dispatchContext().postQueue(), clock);
    clock.settle();
    ASSERT_TRUE(scroll(10));
    for (int i = 0; i < 4; ++i) frame();  // frames 2 to 4 post
    Event elsewhere = wheel(10);
    elsewhere.setIntegerValue(EventField::targetProcessId, kOtherPid);
    ASSERT_TRUE(scroll(elsewhere));
    for (int i = 0; i < 3; ++i) frame();
    latch.release();
    clock.settle();

    std::vector<std::int32_t> pids;
    for (const auto& d : synthetic()) pids.push_back(d.pid);
    EXPECT_EQ(pids,
              (std::vector<std::int32_t>{kPid, kPid, kPid, kPid, kOtherPid, kOtherPid, kOtherPid}));
}

TEST_F(SmoothScrollEngineTest, WithoutAFrameClockWheelEventsPassAndTheNextOneTriesAgain) {
    {
        // The opening boundary is queued before the clock is tried; the failure drops it.
        QueueLatch latch(engine.dispatchContext().postQueue(), clock);
        clock.settle();
        server.setFrameClock(nullptr);
        EXPECT_FALSE(scroll(10));
        EXPECT_EQ(engine.motionState().phase, Phase::idle);
        EXPECT_FALSE(engine.dispatchContext().preparePostingSnapshot());

        // A clock that will not start is let go and asked for again at the next notch.
        server.setFrameClock(frames);
        frames->setStartFails(true);
        EXPECT_FALSE(scroll(10));
        EXPECT_EQ(server.frameClockRequests(), 2);
    }
    clock.settle();
    EXPECT_EQ(server.deliveredEvents().size(), 2u);
    EXPECT_EQ(syntheticCount(), 0u);

    frames->setStartFails(false);
    EXPECT_TRUE(scroll(10));
    EXPECT_EQ(server.frameClockRequests(), 3);
    EXPECT_TRUE(frames->isRunning());
    EXPECT_EQ(syntheticCount(), 1u);
}

TEST_F(SmoothScrollEngineTest, CopyFailuresPostNothingAndOnlySkippedBoundariesAdvanceThePhase) {
    server.setFailsEventCopy(true);
    EXPECT_FALSE(scroll(10));
    EXPECT_EQ(engine.motionState().phase, Phase::idle);

    server.setFailsEventCopy(false);
    ASSERT_TRUE(scroll(10));
    newSynthetic();
    server.setFailsEventCopy(true);
    for (int k = 1; k <= 10; ++k) frame();
    EXPECT_EQ(engine.motionState().phase, Phase::trackingOngoing);
    frame();  // input ended: the skipped boundary still moves on; the skipped frame does not
    EXPECT_EQ(engine.motionState().phase, Phase::momentumBegin);
    frame();
    EXPECT_EQ(engine.motionState().phase, Phase::momentumOngoing);
    EXPECT_TRUE(newSynthetic().empty());
}

TEST_F(SmoothScrollEngineTest, PrepareMakesTheFrameClockOnceWithoutStartingIt) {
    engine.prepare();
    engine.prepare();
    EXPECT_EQ(server.frameClockRequests(), 1);
    EXPECT_FALSE(frames->isRunning());
    ASSERT_TRUE(scroll(10));
    EXPECT_EQ(server.frameClockRequests(), 1);
}

// The same glide on a frame clock with a thread of its own: frames, the end of the motion and
// a stop from the taps' thread cross threads as they do in the program.
TEST_F(SmoothScrollEngineTest, OnAFrameThreadTheGlideIsTheSameAndEndsOnThatThread) {
    std::vector<double> manual;
    {
        SmoothScrollWorld reference;
        reference.scroll(10);
        for (int k = 0; k < 40; ++k) reference.frame();
        for (const auto& d : reference.synthetic()) manual.push_back(pointY(d));
    }

    auto threaded = std::make_shared<platform::linux::ThreadFrameClock>(clock, 60.0);
    server.setFrameClock(threaded);
    ASSERT_TRUE(scroll(10));
    clock.advance(40 * kFrame);
    std::vector<double> outputs;
    for (const auto& d : newSynthetic()) outputs.push_back(pointY(d));
    ASSERT_EQ(outputs.size(), manual.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) EXPECT_NEAR(outputs[i], manual[i], 1e-9);
    EXPECT_FALSE(threaded->isRunning());
    EXPECT_EQ(engine.motionState().phase, Phase::idle);

    // A stop from this thread while the frame thread glides.
    ASSERT_TRUE(scroll(10));
    clock.advance(5 * kFrame);
    ASSERT_TRUE(threaded->isRunning());
    newSynthetic();
    engine.stop();
    clock.advance(10 * kFrame);
    const auto closing = newSynthetic();
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_TRUE(isBoundary(closing[0]));
    EXPECT_FALSE(threaded->isRunning());
}

TEST(SmoothScrollEngineSharedTest, TheInstalledEngineIsSharedUntilItGoes) {
    SmoothScrollWorld world;
    {
        SmoothScrollEngine engine(world.server, world.clock);
        SmoothScrollEngine::setShared(&engine);
        EXPECT_EQ(&SmoothScrollEngine::shared(), &engine);
    }
    SmoothScrollEngine::setShared(&world.engine);
    EXPECT_EQ(&SmoothScrollEngine::shared(), &world.engine);
    SmoothScrollEngine::setShared(nullptr);
}

}  // namespace
}  // namespace clikora
