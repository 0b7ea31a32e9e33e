#include "platform/sim/SimWindowServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ThreadRunLoop.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::platform::sim {
namespace {

constexpr EventMask kMouseAndScroll =
    eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::scrollWheel);

// One tap of a test: logs "name:<button number>" for each event it sees, may act on it, and
// answers with a fixed decision.
struct Probe {
    std::string name;
    std::vector<std::string>* log = nullptr;
    TapDecision decision = TapDecision::pass;
    std::function<void(TapProxy, Event&)> action;
    std::vector<EventType> types;
    bool onMainThread = true;
    RunLoop* mainLoop = nullptr;
    std::unique_ptr<EventTap> tap;
    std::unique_ptr<EventTapSource> source;

    static TapDecision callback(TapProxy proxy, EventType type, Event& event, void* userInfo) {
        auto* probe = static_cast<Probe*>(userInfo);
        probe->types.push_back(type);
        probe->onMainThread = probe->onMainThread && probe->mainLoop->isCurrent();
        if (probe->log) {
            probe->log->push_back(probe->name + ":" +
                                  std::to_string(event.integerValue(EventField::buttonNumber)));
        }
        if (probe->action) probe->action(proxy, event);
        return probe->decision;
    }
};

class SimWindowServerTest : public ::testing::Test {
protected:
    static constexpr std::int32_t kFrontPid = 321;

    SimWindowServerTest() { server.setFrontmostApplication(kFrontPid, "com.example.front"); }

    Probe& install(std::string name, TapLocation location, TapPlacement placement,
                   EventMask mask = kMouseAndScroll, TapOptions options = TapOptions::filter,
                   TapDecision decision = TapDecision::pass) {
        auto probe = std::make_unique<Probe>();
        probe->name = std::move(name);
        probe->log = &log;
        probe->decision = decision;
        probe->mainLoop = &mainLoop;
        probe->tap =
            server.createTap(location, placement, options, mask, &Probe::callback, probe.get());
        probe->source = probe->tap->createRunLoopSource();
        probe->source->addToRunLoop(mainLoop);
        probes.push_back(std::move(probe));
        return *probes.back();
    }

    static Event press(std::int64_t button) {
        Event event(EventType::leftMouseDown);
        event.setIntegerValue(EventField::buttonNumber, button);
        return event;
    }

    std::vector<std::int64_t> deliveredButtons() const {
        std::vector<std::int64_t> buttons;
        for (const auto& d : server.deliveredEvents()) {
            buttons.push_back(d.event.integerValue(EventField::buttonNumber));
        }
        return buttons;
    }

    VirtualClock clock;
    ThreadRunLoop mainLoop{clock};
    SimWindowServer server{mainLoop, clock};
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Probe>> probes;
};

TEST_F(SimWindowServerTest, RoutesThroughLocationsInOrderAndHonoursMasks) {
    // Created out of order on purpose: the order of routing is the platform's, not creation's.
    install("annotated-tail", TapLocation::annotatedSession, TapPlacement::tailAppend);
    install("session-head", TapLocation::session, TapPlacement::headInsert);
    install("hid-tail-1", TapLocation::hid, TapPlacement::tailAppend);
    install("hid-head-1", TapLocation::hid, TapPlacement::headInsert);
    install("hid-head-2", TapLocation::hid, TapPlacement::headInsert);
    install("hid-tail-2", TapLocation::hid, TapPlacement::tailAppend);
    install("annotated-head", TapLocation::annotatedSession, TapPlacement::headInsert);
    install("keys-only", TapLocation::hid, TapPlacement::tailAppend,
            eventMaskBit(EventType::keyDown));
    install("everything", TapLocation::session, TapPlacement::tailAppend, ~EventMask{0});

    server.inject(press(0));
    EXPECT_EQ(log, (std::vector<std::string>{"hid-head-2:0", "hid-head-1:0", "hid-tail-1:0",
                                             "hid-tail-2:0", "session-head:0", "everything:0",
                                             "annotated-head:0", "annotated-tail:0"}));

    log.clear();
    Event key(EventType::keyDown);
    server.inject(key);
    EXPECT_EQ(log, (std::vector<std::string>{"keys-only:0", "everything:0"}));

    // Types from 64 up have no mask bit: even a tap of every type never sees them.
    log.clear();
    server.inject(Event(EventType{70}));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(server.deliveredEvents().size(), 3u);
}

TEST_F(SimWindowServerTest, AnnotatesTheTargetProcessBeforeTheAnnotatedSessionTaps) {
    std::vector<std::int64_t> seenPids;
    auto record = [&](TapProxy, Event& event) {
        seenPids.push_back(event.integerValue(EventField::targetProcessId));
    };
    install("session", TapLocation::session, TapPlacement::tailAppend).action = record;
    install("annotated", TapLocation::annotatedSession, TapPlacement::tailAppend).action = record;

    server.inject(press(0));
    Event aimed = press(1);
    aimed.setIntegerValue(EventField::targetProcessId, 777);
    server.inject(aimed);

    EXPECT_EQ(seenPids, (std::vector<std::int64_t>{0, kFrontPid, 777, 777}));
    const auto delivered = server.deliveredEvents();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].pid, kFrontPid);
    EXPECT_EQ(delivered[1].pid, 777);
}

TEST_F(SimWindowServerTest, FilterDecisionsApplyAndListenOnlyTapsChangeNothing) {
    auto scribble = [](TapProxy, Event& event) {
        event.setIntegerValue(EventField::buttonNumber, 99);
        event.setIntegerValue(EventField::keyCode, 5);
    };
    install("listener", TapLocation::hid, TapPlacement::tailAppend, kMouseAndScroll,
            TapOptions::listenOnly, TapDecision::swallow)
        .action = scribble;
    install("passer", TapLocation::hid, TapPlacement::tailAppend).action = scribble;
    install("replacer", TapLocation::session, TapPlacement::tailAppend, kMouseAndScroll,
            TapOptions::filter, TapDecision::replace)
        .action = [](TapProxy, Event& event) { event.setIntegerValue(EventField::keyCode, 7); };
    install("swallower", TapLocation::session, TapPlacement::tailAppend,
            eventMaskBit(EventType::scrollWheel), TapOptions::filter, TapDecision::swallow);
    install("after", TapLocation::annotatedSession, TapPlacement::tailAppend);

    server.inject(press(2));
    Event scroll(EventType::scrollWheel);
    scroll.setIntegerValue(EventField::buttonNumber, 3);
    server.inject(scroll);

    // The listener's and the passer's writes are gone; the replacement goes on.
    EXPECT_EQ(log,
              (std::vector<std::string>{"listener:2", "passer:2", "replacer:2", "after:2",
                                        "listener:3", "passer:3", "replacer:3", "swallower:3"}));
    const auto delivered = server.deliveredEvents();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].event.integerValue(EventField::buttonNumber), 2);
    EXPECT_EQ(delivered[0].event.integerValue(EventField::keyCode), 7);
}

TEST_F(SimWindowServerTest, ProxyPostsEnterAfterTheirTapAndHidPostsFollowTheCurrentEvent) {
    install("hid-late", TapLocation::hid, TapPlacement::tailAppend);
    Probe& poster = install("poster", TapLocation::hid, TapPlacement::headInsert);
    install("hid-first", TapLocation::hid, TapPlacement::headInsert);
    install("session", TapLocation::session, TapPlacement::tailAppend);
    poster.action = [this](TapProxy proxy, Event& event) {
        if (event.integerValue(EventField::buttonNumber) != 0) return;
        server.postThroughProxy(proxy, press(1));
        server.post(TapLocation::hid, press(2));
    };

    server.inject(press(0));

    EXPECT_EQ(log,
              (std::vector<std::string>{"hid-first:0", "poster:0",
                                        // the proxy post: after the poster, at once
                                        "hid-late:1", "session:1",
                                        // the current event goes on
                                        "hid-late:0", "session:0",
                                        // the HID-level post: from the start, afterwards
                                        "hid-first:2", "poster:2", "hid-late:2", "session:2"}));
    EXPECT_EQ(deliveredButtons(), (std::vector<std::int64_t>{1, 0, 2}));
    const auto posted = server.postedEvents();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].route, PostRoute::throughProxy);
    EXPECT_EQ(posted[1].route, PostRoute::hidLevel);
}

TEST_F(SimWindowServerTest, WorkFromOtherThreadsRoutesOnTheMainRunLoop) {
    Probe& probe = install("hid", TapLocation::hid, TapPlacement::headInsert);
    std::thread other([&] {
        server.inject(press(4));
        server.post(TapLocation::session, press(5));
        server.postToPid(55, press(6));
    });
    other.join();

    // Straight to the process: recorded at once, past every tap.
    EXPECT_EQ(deliveredButtons(), (std::vector<std::int64_t>{6}));
    ASSERT_TRUE(mainLoop.runUntil([&] { return server.deliveredEvents().size() == 3; }));
    EXPECT_EQ(log, (std::vector<std::string>{"hid:4"}));
    EXPECT_TRUE(probe.onMainThread);
    const auto delivered = server.deliveredEvents();
    EXPECT_EQ(delivered[0].pid, 55);
    EXPECT_EQ(server.postedEvents()[1].route, PostRoute::toProcess);
}

TEST_F(SimWindowServerTest, CallbacksArriveOnlyWhileEnabledValidAndAddedToTheMainLoop) {
    Probe& probe = install("tap", TapLocation::hid, TapPlacement::headInsert);
    ThreadRunLoop otherLoop(clock);
    const auto seenAfter = [&](const std::function<void()>& change) {
        change();
        log.clear();
        server.inject(press(0));
        return !log.empty();
    };

    EXPECT_TRUE(seenAfter([] {}));
    EXPECT_FALSE(seenAfter([&] { probe.tap->disable(); }));
    EXPECT_TRUE(seenAfter([&] { probe.tap->enable(); }));
    EXPECT_FALSE(seenAfter([&] { probe.source->removeFromRunLoop(mainLoop); }));
    EXPECT_FALSE(seenAfter([&] { probe.source->addToRunLoop(otherLoop); }));
    EXPECT_TRUE(seenAfter([&] { probe.source->addToRunLoop(mainLoop); }));
    EXPECT_FALSE(seenAfter([&] { probe.tap->invalidate(); }));
    EXPECT_FALSE(seenAfter([&] { probe.tap->enable(); }));
    EXPECT_FALSE(probe.tap->isEnabled());
    EXPECT_EQ(server.deliveredEvents().size(), 8u);  // routing never stops delivery
}

TEST_F(SimWindowServerTest, RefusalsAndCreationFailuresOnDemand) {
    server.setRefusesTapCreation(true);
    EXPECT_EQ(server.createTap(TapLocation::hid, TapPlacement::headInsert, TapOptions::filter, 1,
                               &Probe::callback, nullptr),
              nullptr);
    server.setRefusesTapCreation(false);
    auto tap = server.createTap(TapLocation::hid, TapPlacement::headInsert, TapOptions::filter, 1,
                                &Probe::callback, nullptr);
    ASSERT_NE(tap, nullptr);
    server.setFailsRunLoopSourceCreation(true);
    EXPECT_EQ(tap->createRunLoopSource(), nullptr);

    server.setFailsEventCreation(true);
    EXPECT_FALSE(server.createEvent());
    EXPECT_FALSE(server.createKeyboardEvent(33, true));
    EXPECT_FALSE(server.createScrollWheelEvent(ScrollEventUnit::line, 1, 0));
    EXPECT_TRUE(server.copyEvent(Event{}));
    server.setFailsEventCopy(true);
    EXPECT_FALSE(server.copyEvent(Event{}));
}

TEST_F(SimWindowServerTest, DisablingATapHandsItThePseudoEventAndStopsItsEvents) {
    Probe& probe = install("tap", TapLocation::hid, TapPlacement::headInsert);
    std::thread other([&] { server.disableTap(*probe.tap, EventType::tapDisabledByUserInput); });
    other.join();
    ASSERT_TRUE(mainLoop.runUntil([&] { return !probe.types.empty(); }));
    EXPECT_EQ(probe.types, (std::vector<EventType>{EventType::tapDisabledByUserInput}));
    EXPECT_TRUE(probe.onMainThread);
    EXPECT_FALSE(probe.tap->isEnabled());

    server.inject(press(0));
    EXPECT_EQ(probe.types.size(), 1u);
    probe.tap->enable();
    server.disableTap(*probe.tap, EventType::tapDisabledByTimeout);
    EXPECT_EQ(probe.types.back(), EventType::tapDisabledByTimeout);
}

TEST_F(SimWindowServerTest, SessionStateAndFrameClockAsSet) {
    const auto isFront = [](std::string_view id) { return id == "com.example.front"; };
    const auto anything = [](std::string_view) { return true; };
    server.setModifierFlags(0x120000);
    EXPECT_EQ(server.combinedSessionFlags(), 0x120000u);
    EXPECT_EQ(server.frontmostApplicationBundleIdentifier(), "com.example.front");
    EXPECT_TRUE(server.frontmostApplicationMatches(isFront));
    server.setFrontmostApplication(kFrontPid, std::nullopt);
    EXPECT_EQ(server.frontmostApplicationBundleIdentifier(), std::nullopt);
    EXPECT_FALSE(server.frontmostApplicationMatches(anything));
    server.setFrontmostApplication(0, "com.example.gone");
    EXPECT_EQ(server.frontmostApplicationBundleIdentifier(), std::nullopt);
    EXPECT_FALSE(server.frontmostApplicationMatches(anything));

    EXPECT_EQ(server.createFrameClock(), server.manualFrameClock());
    server.setFrameClock(nullptr);
    EXPECT_EQ(server.createFrameClock(), nullptr);
    EXPECT_EQ(server.frameClockRequests(), 2);
}

TEST_F(SimWindowServerTest, WithoutRecordingEventsStillPassTheTapsButNothingIsKept) {
    install("tap", TapLocation::hid, TapPlacement::headInsert);
    server.setRecording(false);
    server.inject(press(1));
    server.post(TapLocation::hid, press(2));
    server.postToPid(kFrontPid, press(3));
    mainLoop.runPending();
    EXPECT_EQ(log, (std::vector<std::string>{"tap:1", "tap:2"}));
    EXPECT_TRUE(server.deliveredEvents().empty());
    EXPECT_TRUE(server.postedEvents().empty());

    server.setRecording(true);
    server.inject(press(4));
    EXPECT_EQ(deliveredButtons(), (std::vector<std::int64_t>{4}));
}

}  // namespace
}  // namespace clikora::platform::sim
