#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fakes/RecordingAnalytics.h"
#include "input/MouseInterceptor.h"
#include "input/SmoothScrollEngine.h"
#include "platform/Console.h"
#include "platform/ThreadRunLoop.h"
#include "platform/sim/SimWindowServer.h"
#include "platform/sim/VirtualClock.h"

namespace clikora::testing {

// A tap as it was asked for, and whether it still exists.
struct TapRecord {
    platform::TapLocation location = platform::TapLocation::hid;
    platform::TapPlacement placement = platform::TapPlacement::headInsert;
    platform::TapOptions options = platform::TapOptions::filter;
    platform::EventMask mask = 0;
    // The window server's own tap while it exists, for SimWindowServer::disableTap.
    platform::EventTap* tap = nullptr;
    bool alive() const { return tap != nullptr; }
};

// The simulated window server as the interceptor sees it, with a record of every tap it was
// asked for and tap creation refused per location on demand.
class TapRecordingServices final : public platform::EventServices {
public:
    explicit TapRecordingServices(platform::sim::SimWindowServer& server) : server_(server) {}

    std::unique_ptr<platform::EventTap> createTap(platform::TapLocation location,
                                                  platform::TapPlacement placement,
                                                  platform::TapOptions options,
                                                  platform::EventMask mask,
                                                  platform::TapCallback callback,
                                                  void* userInfo) override {
        if (refused.count(location)) return nullptr;
        auto inner = server_.createTap(location, placement, options, mask, callback, userInfo);
        if (!inner) return nullptr;
        auto record =
            std::make_shared<TapRecord>(TapRecord{location, placement, options, mask, inner.get()});
        taps.push_back(record);
        return std::make_unique<Tap>(std::move(inner), record);
    }
    std::optional<platform::Event> createEvent() override { return server_.createEvent(); }
    std::optional<platform::Event> copyEvent(const platform::Event& event) override {
        return server_.copyEvent(event);
    }
    std::optional<platform::Event> createScrollWheelEvent(platform::ScrollEventUnit unit,
                                                          std::int32_t wheel1,
                                                          std::int32_t wheel2) override {
        return server_.createScrollWheelEvent(unit, wheel1, wheel2);
    }
    std::optional<platform::Event> createKeyboardEvent(std::uint16_t keyCode,
                                                       bool keyDown) override {
        return server_.createKeyboardEvent(keyCode, keyDown);
    }
    void post(platform::TapLocation location, const platform::Event& event) override {
        server_.post(location, event);
    }
    void postThroughProxy(platform::TapProxy proxy, const platform::Event& event) override {
        server_.postThroughProxy(proxy, event);
    }
    void postToPid(std::int32_t pid, const platform::Event& event) override {
        server_.postToPid(pid, event);
    }
    std::uint64_t combinedSessionFlags() const override { return server_.combinedSessionFlags(); }
    std::optional<std::string> frontmostApplicationBundleIdentifier() const override {
        return server_.frontmostApplicationBundleIdentifier();
    }
    bool frontmostApplicationMatches(bool (*test)(std::string_view)) const override {
        return server_.frontmostApplicationMatches(test);
    }
    std::shared_ptr<platform::FrameClock> createFrameClock() override {
        return server_.createFrameClock();
    }

    // Taps that exist now, oldest first.
    std::vector<std::shared_ptr<TapRecord>> liveTaps() const {
        std::vector<std::shared_ptr<TapRecord>> live;
        for (const auto& record : taps) {
            if (record->alive()) live.push_back(record);
        }
        return live;
    }
    std::vector<std::shared_ptr<TapRecord>> taps;
    std::set<platform::TapLocation> refused;

private:
    class Tap final : public platform::EventTap {
    public:
        Tap(std::unique_ptr<platform::EventTap> inner, std::shared_ptr<TapRecord> record)
            : inner_(std::move(inner)), record_(std::move(record)) {}
        ~Tap() override { record_->tap = nullptr; }
        void enable() override { inner_->enable(); }
        void disable() override { inner_->disable(); }
        bool isEnabled() const override { return inner_->isEnabled(); }
        void invalidate() override { inner_->invalidate(); }
        bool isValid() const override { return inner_->isValid(); }
        std::unique_ptr<platform::EventTapSource> createRunLoopSource() override {
            return inner_->createRunLoopSource();
        }

    private:
        std::unique_ptr<platform::EventTap> inner_;
        std::shared_ptr<TapRecord> record_;
    };

    platform::sim::SimWindowServer& server_;
};

// The interceptor on the simulated window server, with everything it reports recorded.
class InterceptorWorld {
public:
    static constexpr std::int32_t kPid = 4242;

    InterceptorWorld() {
        server.setFrontmostApplication(kPid, "com.example.editor");
        interceptor.setActivityHandler(
            [this](const MouseActivityEvent& event) { reports.push_back(event); });
    }

    static platform::Event mouse(platform::EventType type, std::int64_t buttonNumber) {
        platform::Event event(type);
        event.setIntegerValue(platform::EventField::buttonNumber, buttonNumber);
        return event;
    }
    static platform::Event wheel(double pointY, std::uint64_t flags = 0) {
        platform::Event event(platform::EventType::scrollWheel);
        event.setDoubleValue(platform::EventField::scrollPointDeltaAxis1, pointY);
        event.setFlags(flags);
        return event;
    }

    // An event from the hardware, routed through every tap; the world settles afterwards.
    void inject(const platform::Event& event) {
        server.inject(event);
        clock.settle();
    }

    platform::sim::VirtualClock clock;
    platform::ThreadRunLoop mainLoop{clock};
    platform::sim::SimWindowServer server{mainLoop, clock};
    TapRecordingServices services{server};
    SmoothScrollEngine engine{services, clock};
    RecordingAnalytics analytics;
    platform::RecordingConsole console;
    std::vector<MouseActivityEvent> reports;
    MouseInterceptor interceptor{services, mainLoop, engine, analytics, clock, console};
};

}  // namespace clikora::testing

namespace clikora {

inline void PrintTo(const MouseActivityEvent& event, std::ostream* out) {
    *out << rawValue(event.kind) << "(" << rawValue(event.button) << ", gap "
         << (event.gapMs ? std::to_string(*event.gapMs) : std::string("none")) << ", delay "
         << event.debounceTimeMs << ")";
}

}  // namespace clikora
