#include "platform/Executor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ClockLatch.h"
#include "platform/SerialQueue.h"
#include "platform/ThreadRunLoop.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::platform {
namespace {

enum class Kind { serialQueue, threadRunLoop };

// Delayed work and timers behave the same on a queue and on the test thread's run loop.
class ExecutorTest : public ::testing::TestWithParam<Kind> {
protected:
    ExecutorTest() { executor_ = make(); }

    std::unique_ptr<Executor> make() {
        if (GetParam() == Kind::serialQueue) {
            return std::make_unique<SerialQueue>("test.executor", clock_);
        }
        return std::make_unique<ThreadRunLoop>(clock_);
    }

    // Only the executor writes `times`; the test reads it between steps of the clock.
    std::function<void()> recordTime() {
        return [this] {
            times_.push_back(clock_.now());
            onExecutor_.push_back(executor_->isCurrent());
        };
    }

    sim::VirtualClock clock_;
    std::unique_ptr<Executor> executor_;
    std::vector<double> times_;
    std::vector<bool> onExecutor_;
};

TEST_P(ExecutorTest, DelayedWorkRunsOnTheExecutorAtItsDeadline) {
    executor_->postAfter(1, recordTime());
    clock_.advance(0.75);
    EXPECT_TRUE(times_.empty());
    clock_.advance(0.25);
    EXPECT_EQ(times_, std::vector<double>{1});
    EXPECT_EQ(onExecutor_, std::vector<bool>{true});
    clock_.advance(5);
    EXPECT_EQ(times_.size(), 1u);
}

TEST_P(ExecutorTest, NonPositiveDelayRunsAtTheNextStep) {
    executor_->postAfter(-3, recordTime());
    executor_->postAfter(0, recordTime());
    clock_.advance(0);
    EXPECT_EQ(times_, (std::vector<double>{0, 0}));
}

TEST_P(ExecutorTest, CancelledWorkNeverRuns) {
    auto item = executor_->postAfter(1, recordTime());
    auto copy = item;
    EXPECT_TRUE(item);
    EXPECT_FALSE(item.isCancelled());
    copy.cancel();
    EXPECT_TRUE(item.isCancelled());
    EXPECT_EQ(clock_.pendingTimerCount(), 0u);  // the clock forgot the timer too
    item.cancel();                              // twice is harmless
    WorkItem().cancel();                        // and so is an empty handle
    clock_.advance(2);
    EXPECT_TRUE(times_.empty());
}

TEST_P(ExecutorTest, RepeatingTimerKeepsItsPeriodAndStopsFromInsideItsHandler) {
    RepeatingTimer timer;
    timer = executor_->addTimer(0.5, 1, 0.1, [&] {
        recordTime()();
        if (times_.size() == 3) timer.cancel();
    });
    EXPECT_TRUE(timer.isActive());
    clock_.advance(100);
    EXPECT_EQ(times_, (std::vector<double>{0.5, 1.5, 2.5}));
    EXPECT_EQ(onExecutor_, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(clock_.pendingTimerCount(), 0u);
}

TEST_P(ExecutorTest, RepeatingTimerFiresOnItsGridAcrossOneLongStep) {
    auto timer = executor_->addTimer(0.25, 0.25, 0, recordTime());
    clock_.advance(2);
    ASSERT_EQ(times_.size(), 8u);
    for (std::size_t i = 0; i < times_.size(); ++i) EXPECT_EQ(times_[i], 0.25 * double(i + 1));
}

TEST_P(ExecutorTest, DestroyingOrReplacingTheTimerStopsIt) {
    {
        auto timer = executor_->addTimer(1, 1, 0, recordTime());
        clock_.advance(2.5);
    }
    EXPECT_EQ(times_.size(), 2u);
    auto timer = executor_->addTimer(1, 1, 0, recordTime());
    timer = executor_->addTimer(10, 10, 0, recordTime());
    clock_.advance(5);
    EXPECT_EQ(times_.size(), 2u);
    EXPECT_EQ(clock_.pendingTimerCount(), 1u);
}

TEST_P(ExecutorTest, ExecutorGoneBeforeItsDelayedWorkIsDue) {
    bool ran = false;
    auto item = executor_->postAfter(1, [&] { ran = true; });
    executor_.reset();
    clock_.advance(2);
    EXPECT_FALSE(ran);
    item.cancel();  // still safe
}

INSTANTIATE_TEST_SUITE_P(Executors, ExecutorTest,
                         ::testing::Values(Kind::serialQueue, Kind::threadRunLoop),
                         [](const auto& info) {
                             return info.param == Kind::serialQueue ? "SerialQueue"
                                                                    : "ThreadRunLoop";
                         });

TEST(SerialQueueTimers, WorkCancelledWhileQueuedBehindOtherWorkNeverRuns) {
    sim::VirtualClock clock;
    SerialQueue queue("test.blocked", clock);
    test::ClockLatch latch(clock);
    bool ran = false;
    queue.post([&] { latch.wait(); });
    auto item = queue.asyncAfter(1, [&] { ran = true; });
    clock.advance(1);  // the timer has fired: the work waits behind the blocked task
    EXPECT_EQ(clock.pendingTimerCount(), 1u);  // only the latch's own timed wait
    item.cancel();
    latch.open();
    queue.sync([] {});
    EXPECT_FALSE(ran);
}

TEST(SerialQueueTimers, SlowHandlerDoesNotShiftLaterFirings) {
    sim::VirtualClock clock;
    SerialQueue queue("test.slow", clock);
    std::vector<double> starts;
    auto timer = queue.addTimer(1, 1, 0, [&] {
        starts.push_back(clock.now());
        clock.sleepFor(0.3);  // the handler takes virtual time
    });
    clock.advance(3.5);
    queue.sync([] {});
    EXPECT_EQ(starts, (std::vector<double>{1, 2, 3}));
}

}  // namespace
}  // namespace clikora::platform
