#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "analytics/AnalyticsClient.h"
#include "input/InputInterception.h"
#include "input/SmoothScrollEngine.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Event.h"
#include "platform/EventServices.h"
#include "platform/RunLoop.h"
#include "platform/SerialQueue.h"
#include "platform/WorkItem.h"
#include "settings/MouseActivityButton.h"
#include "settings/MouseProfileSettings.h"
#include "settings/TargetButton.h"
#include "support/ProcessWide.h"

namespace clikora {

// The process-wide input service: owns the event taps through which mouse and scroll events
// pass, and applies click debounce, modifier-and-wheel zoom, horizontal scrolling, Safari
// side-button navigation and smooth scrolling to them. A third, listen-only tap serves button
// recording.
//
// Threads: start, stop, the recording calls and every tap callback run on the main run loop,
// which owns all dispatch state without locks. Zoom state is guarded by the zoom lock: the
// dispatcher takes a notch's first step itself and the frame timer pays out the rest on the zoom
// queue.
class MouseInterceptor final : public InputInterception, public ProcessWide<MouseInterceptor> {
public:
    // Modifier flag bits of an event.
    static constexpr std::uint64_t commandFlag = 0x100000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t controlFlag = 0x40000;
    static constexpr std::uint64_t shiftFlag = 0x20000;
    // The modifiers both shortcut tests look at; other flag bits are ignored.
    static constexpr std::uint64_t horizontalScrollAvailableShortcutFlags =
        commandFlag | optionFlag | controlFlag | shiftFlag;

    // Every dependency must outlive the interceptor. Tap sources are added to `mainLoop`.
    MouseInterceptor(platform::EventServices& services, platform::RunLoop& mainLoop,
                     SmoothScrollEngine& smoothScrollEngine, AnalyticsClient& analytics,
                     platform::Clock& clock, platform::Console& console);
    // Removes its taps and stops the zoom timer; prints nothing and does not close an open zoom
    // gesture.
    ~MouseInterceptor() override;
    MouseInterceptor(const MouseInterceptor&) = delete;
    MouseInterceptor& operator=(const MouseInterceptor&) = delete;

    // InputInterception
    void start(const InputConfiguration& configuration) override;
    void stop() override;
    void startDetection(DetectionCallback completion) override;
    void stopDetection() override;
    void setActivityHandler(ActivityHandler handler) override;

    // For tests and benchmarks: the dispatcher exactly as the click and scroll taps call it, on
    // the main run loop. A replacement is written into `event`.
    platform::TapDecision handleEvent(platform::TapProxy proxy, platform::EventType type,
                                      platform::Event& event);

private:
    // What decides which taps exist and what they listen to. Speeds, smoothness, the zoom
    // sensitivity and the wheel-only switch are read at every event instead.
    struct TapConfiguration {
        std::vector<TargetButton> buttons;
        bool cmdScrollZoomEnabled = false;
        std::uint64_t cmdScrollZoomShortcutFlags = 0;
        bool shiftHorizontalScrollEnabled = false;
        std::uint64_t horizontalScrollShortcutFlags = 0;
        bool safariNavigationEnabled = false;
        bool smoothScrollEnabled = false;

        bool operator==(const TapConfiguration&) const = default;
    };

    // An early press held back until its release or a drag decides what it was.
    struct PendingClick {
        platform::Event event;
        TargetButton button;
        std::optional<MouseActivityButton> activityButton;
        double time = 0;
        std::int64_t gapMs = 0;
    };

    // Per-button-number state of the dispatcher, for at most `capacity` button numbers. A mouse
    // has a few dozen buttons at most, but a legacy target matches any number an event carries,
    // so the table is bounded: a new number past the bound takes the place of the number set
    // longest ago. A short list searched in order beats a map here, and with its room made up
    // front the taps' callbacks never allocate for it.
    template <typename Value, std::size_t capacity>
    class ButtonTable {
    public:
        ButtonTable() { entries_.reserve(capacity); }
        Value* find(std::int64_t buttonNumber) {
            Entry* entry = entryOf(buttonNumber);
            return entry ? &entry->value : nullptr;
        }
        void set(std::int64_t buttonNumber, Value value) {
            Entry* entry = entryOf(buttonNumber);
            if (!entry && entries_.size() < capacity) {
                entry = &entries_.emplace_back(Entry{buttonNumber, 0, std::move(value)});
            } else {
                if (!entry) {
                    entry = &*std::min_element(
                        entries_.begin(), entries_.end(),
                        [](const Entry& a, const Entry& b) { return a.lastSet < b.lastSet; });
                    entry->buttonNumber = buttonNumber;
                }
                entry->value = std::move(value);
            }
            entry->lastSet = ++sets_;
        }
        void erase(std::int64_t buttonNumber) {
            for (auto& entry : entries_) {
                if (entry.buttonNumber != buttonNumber) continue;
                if (&entry != &entries_.back()) entry = std::move(entries_.back());
                entries_.pop_back();
                return;
            }
        }
        void clear() { entries_.clear(); }

    private:
        struct Entry {
            std::int64_t buttonNumber;
            std::uint64_t lastSet;
            Value value;
        };
        Entry* entryOf(std::int64_t buttonNumber) {
            for (auto& entry : entries_) {
                if (entry.buttonNumber == buttonNumber) return &entry;
            }
            return nullptr;
        }

        std::vector<Entry> entries_;
        std::uint64_t sets_ = 0;
    };

    // Button numbers remembered at once: more than any mouse has, as many as a profile holds.
    static constexpr std::size_t rememberedButtonNumbers = MouseProfileSettings::maxTargetedButtons;

    struct InstalledTap {
        std::unique_ptr<platform::EventTap> tap;
        std::unique_ptr<platform::EventTapSource> source;
    };

    // Lets timer handlers and queued tasks reach the interceptor only while it exists.
    struct Lifetime {
        std::mutex mutex;
        MouseInterceptor* target = nullptr;
    };

    enum class CGGestureHIDType : std::int64_t { zoom = 8 };
    enum class CGGesturePhase : std::int64_t { began = 1, changed = 2, ended = 4 };

    // Taps
    std::optional<InstalledTap> createTap(platform::TapLocation location,
                                          platform::TapPlacement placement,
                                          platform::EventMask eventMask);
    void stopTapOnly();
    void stopTap(std::unique_ptr<platform::EventTap>& tap,
                 std::unique_ptr<platform::EventTapSource>& source);
    static platform::TapDecision tapCallback(platform::TapProxy proxy, platform::EventType type,
                                             platform::Event& event, void* userInfo);
    static platform::TapDecision detectionTapCallback(platform::TapProxy proxy,
                                                      platform::EventType type,
                                                      platform::Event& event, void* userInfo);

    // Dispatch
    static std::span<const platform::EventType> relatedClickEventTypes(platform::EventType type);
    static bool isButtonUp(platform::EventType type, platform::EventType pressType);
    static bool isMouseDragged(platform::EventType type, platform::EventType pressType);
    void report(const MouseActivityEvent& event);
    void printPreventedRepeat(std::int64_t buttonNumber, std::int64_t gapMs);

    // Safari navigation and horizontal scrolling
    bool isSafariFrontmost() const;
    void postSafariNavigationShortcut(bool back);
    bool isCmdScrollZoomShortcutActive(std::uint64_t flags) const;
    bool isHorizontalScrollShortcutActive(std::uint64_t flags) const;
    static bool isTrackpadScroll(const platform::Event& event);
    double horizontalScrollSpeedMultiplier() const;
    std::optional<platform::Event> horizontalScrollEvent(const platform::Event& from,
                                                         double speedMultiplier);
    static std::int64_t scaledLineDelta(std::int64_t delta, double speedMultiplier);
    static double verticalScrollDelta(const platform::Event& event);

    // Zoom, with cmdScrollZoomMutex_ held
    void handleCmdScrollZoom(double delta);
    void startCmdScrollZoomTimerIfNeeded();
    void flushCmdScrollZoomFrame();
    static double smoothedCmdScrollZoomStep(double pending);
    void stopCmdScrollZoomTimer();
    void endCmdScrollZoomIfNeeded();
    void postCmdScrollZoomEvent(CGGesturePhase phase, double magnification);
    // From the main thread: ends a gesture that may be open.
    void requestEndCmdScrollZoom();

    platform::EventServices& services_;
    platform::RunLoop& mainLoop_;
    SmoothScrollEngine& smoothScrollEngine_;
    AnalyticsClient& analytics_;
    platform::Clock& clock_;
    platform::Console& console_;

    std::unique_ptr<platform::EventTap> clickEventTap_;
    std::unique_ptr<platform::EventTapSource> clickRunLoopSource_;
    std::unique_ptr<platform::EventTap> scrollEventTap_;
    std::unique_ptr<platform::EventTapSource> scrollRunLoopSource_;
    std::vector<TargetButton> targetedButtons_;
    bool cmdScrollZoomEnabled_ = false;
    double cmdScrollZoomSensitivity_ = Config::cmdScrollZoomSensitivity;
    std::uint64_t cmdScrollZoomShortcutFlags_ = commandFlag;
    bool mouseWheelOnly_ = Config::defaultMouseWheelOnly;

    // Guarded by cmdScrollZoomMutex_. The timer handler takes it inside lifetime_->mutex.
    std::mutex cmdScrollZoomMutex_;
    bool isCmdScrollZooming_ = false;
    platform::RepeatingTimer cmdScrollZoomTimer_;
    double cmdScrollZoomPendingMagnification_ = 0;
    double cmdScrollZoomLastInputAt_ = 0;
    // Mirrors isCmdScrollZooming_ for the main thread, so that plain scrolling does not take the
    // zoom lock per event while no gesture is open. A gesture opens only on the main thread,
    // so a false read there is never stale.
    std::atomic<bool> cmdScrollZoomGestureOpen_{false};

    bool shiftHorizontalScrollEnabled_ = false;
    double shiftHorizontalScrollSpeed_ = Config::smoothScrollSpeed;
    std::uint64_t horizontalScrollShortcutFlags_ = shiftFlag;
    bool safariNavigationEnabled_ = false;
    std::unique_ptr<platform::EventTap> detectionTap_;
    std::unique_ptr<platform::EventTapSource> detectionRunLoopSource_;
    DetectionCallback detectionCallback_;
    bool smoothScrollEnabled_ = false;
    double smoothScrollSpeed_ = Config::smoothScrollSpeed;
    double smoothScrollSmoothness_ = Config::smoothScrollSensitivity;
    std::optional<TapConfiguration> activeTapConfiguration_;
    ActivityHandler activityHandler_;
    ButtonTable<double, rememberedButtonNumbers> lastEventTimes_;
    ButtonTable<PendingClick, rememberedButtonNumbers> pendingClicks_;

    std::shared_ptr<Lifetime> lifetime_;
    // Declared last so that it goes first: work still queued on it runs while every other
    // member is alive.
    platform::SerialQueue cmdScrollZoomQueue_;
};

}  // namespace clikora
