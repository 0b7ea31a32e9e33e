#include "platform/linux/EvdevEventServices.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/EventFactory.h"
#include "platform/EventRouter.h"
#include "platform/linux/EvdevTranslation.h"
#include "platform/linux/ThreadFrameClock.h"

namespace clikora::platform::linux {

namespace {

constexpr EventMask kGrabMask =
    eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::leftMouseUp) |
    eventMaskBit(EventType::rightMouseDown) | eventMaskBit(EventType::rightMouseUp) |
    eventMaskBit(EventType::otherMouseDown) | eventMaskBit(EventType::otherMouseUp) |
    eventMaskBit(EventType::leftMouseDragged) | eventMaskBit(EventType::rightMouseDragged) |
    eventMaskBit(EventType::otherMouseDragged) | eventMaskBit(EventType::scrollWheel);

// Events of one wake-up of one mouse before the others get their turn.
constexpr int kReadBatch = 256;

bool has(const std::vector<std::uint16_t>& codes, std::uint16_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

void addCode(std::vector<std::uint16_t>& codes, std::uint16_t code) {
    if (!has(codes, code)) codes.push_back(code);
}

struct QueuedEvent {
    Event event;
    bool observeOnly = false;
};

// A first-in first-out list that reuses its storage once grown to the longest backlog.
class EventRing {
public:
    bool empty() const { return size_ == 0; }
    void push(const QueuedEvent& item) {
        if (size_ == slots_.size()) {
            std::vector<QueuedEvent> bigger(slots_.empty() ? 64 : slots_.size() * 2);
            for (std::size_t i = 0; i < size_; ++i) bigger[i] = slots_[(head_ + i) % slots_.size()];
            slots_ = std::move(bigger);
            head_ = 0;
        }
        slots_[(head_ + size_) % slots_.size()] = item;
        ++size_;
    }
    QueuedEvent pop() {
        QueuedEvent item = slots_[head_];
        head_ = (head_ + 1) % slots_.size();
        --size_;
        return item;
    }

private:
    std::vector<QueuedEvent> slots_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

struct Mouse {
    InputNodeInfo info;
    std::unique_ptr<EvdevMouseNode> node;
    DeviceCapabilities capabilities;
    FrameReader reader;
    bool grabbed = false;
};

struct Keyboard {
    std::string node;
    std::unique_ptr<EvdevKeyboardNode> device;
};

FrameReader readerFor(const DeviceCapabilities& capabilities) {
    return FrameReader(has(capabilities.relativeAxes, REL_WHEEL_HI_RES),
                       has(capabilities.relativeAxes, REL_HWHEEL_HI_RES));
}

}  // namespace

struct EvdevEventServices::Impl : std::enable_shared_from_this<Impl> {
    Impl(RunLoop& loop, Clock& c, std::unique_ptr<EvdevKernel> k)
        : mainLoop(loop),
          clock(c),
          kernel(std::move(k)),
          router(loop,
                 EventRouter::Backend{[this](const Event& event) { writeOut(event); },
                                      [] { return std::int32_t{0}; }, [this] { tapsChanged(); }}) {}

    RunLoop& mainLoop;
    Clock& clock;
    const std::unique_ptr<EvdevKernel> kernel;

    // What the taps want; set on the taps' thread, acted on by the reader thread.
    std::atomic<bool> wantGrab{false};
    std::atomic<bool> wantRead{false};
    std::atomic<bool> quit{false};

    // The virtual device and its writer.
    std::mutex outputMutex;
    std::unique_ptr<UinputDevice> uinput;
    DeviceCapabilities uinputCapabilities;
    FrameWriter writer{false, false};

    mutable std::mutex keyboardMutex;
    std::vector<Keyboard> keyboards;

    // Events on their way from the reader thread to the main run loop.
    std::mutex queueMutex;
    EventRing queue;
    bool drainPosted = false;
    // Set while a drain is posted: the posted work holds a plain pointer (a capture with a
    // count would make every hand-off allocate), so the services' state stays until it runs.
    std::shared_ptr<Impl> drainKeepAlive;
    // The services are gone (main run loop).
    bool closed = false;

    // Reader thread only.
    std::vector<Mouse> mice;
    bool reading = false;
    // The virtual device exists and has every code of the mice: nothing to check at a wake-up.
    bool virtualDeviceCurrent = false;

    // Main run loop only: the frame reader of routeFrameOnMainLoop.
    FrameReader directReader{true, true};

    std::thread reader;

    // Last, so that it goes first: routing calls back into the members above.
    EventRouter router;

    void tapsChanged() {
        const auto interest = router.interest();
        wantGrab = (interest.filter & kGrabMask) != 0;
        wantRead = interest.listenOnly != 0;
        kernel->wake();
    }

    // Output

    void write(const FrameWriter::Output& out, std::size_t count) {
        if (count > 0 && uinput) uinput->write(std::span<const RawEvent>(out.data(), count));
    }

    void writeOut(const Event& event) {
        FrameWriter::Output out;
        std::lock_guard guard(outputMutex);
        if (!uinput) return;
        write(out, writer.write(event, out));
    }

    void writePassThrough(std::span<const RawEvent> events) {
        std::lock_guard guard(outputMutex);
        if (!uinput) return;
        uinput->write(events);
        const RawEvent report{EV_SYN, SYN_REPORT, 0};
        uinput->write(std::span<const RawEvent>(&report, 1));
    }

    DeviceCapabilities unionOfMice() const {
        DeviceCapabilities capabilities;
        for (std::uint16_t code : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, KEY_LEFTCTRL}) {
            addCode(capabilities.keys, code);
        }
        for (std::uint16_t code : {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL}) {
            addCode(capabilities.relativeAxes, code);
        }
        for (const Mouse& mouse : mice) {
            for (std::uint16_t code : mouse.capabilities.keys) addCode(capabilities.keys, code);
            for (std::uint16_t code : mouse.capabilities.relativeAxes) {
                addCode(capabilities.relativeAxes, code);
            }
        }
        std::sort(capabilities.keys.begin(), capabilities.keys.end());
        std::sort(capabilities.relativeAxes.begin(), capabilities.relativeAxes.end());
        return capabilities;
    }

    // Makes the virtual device, or makes it again when a mouse brought codes it lacks and it
    // holds no button (a new device would lose the press).
    void ensureVirtualDevice() {
        if (virtualDeviceCurrent) return;
        DeviceCapabilities wanted = unionOfMice();
        std::lock_guard guard(outputMutex);
        if (uinput) {
            const bool covers =
                std::includes(uinputCapabilities.keys.begin(), uinputCapabilities.keys.end(),
                              wanted.keys.begin(), wanted.keys.end()) &&
                std::includes(uinputCapabilities.relativeAxes.begin(),
                              uinputCapabilities.relativeAxes.end(), wanted.relativeAxes.begin(),
                              wanted.relativeAxes.end());
            virtualDeviceCurrent = covers;
            if (covers || writer.pressedButtons() != 0) return;
            uinput.reset();
        }
        uinput = kernel->createUinput(std::string(virtualDeviceName), wanted);
        if (!uinput) {
            // Nothing would pass a grab on.
            for (Mouse& mouse : mice) ungrab(mouse);
            return;
        }
        uinputCapabilities = std::move(wanted);
        virtualDeviceCurrent = true;
        writer = FrameWriter(has(uinputCapabilities.relativeAxes, REL_WHEEL_HI_RES),
                             has(uinputCapabilities.relativeAxes, REL_HWHEEL_HI_RES));
    }

    void removeVirtualDevice() {
        virtualDeviceCurrent = false;
        std::lock_guard guard(outputMutex);
        if (!uinput) return;
        FrameWriter::Output out;
        while (std::size_t count = writer.releaseAll(out)) write(out, count);
        uinput.reset();
    }

    // Modifiers

    std::uint64_t modifierFlags() const {
        std::uint64_t flags = 0;
        KeyStateBits keys{};
        std::lock_guard guard(keyboardMutex);
        for (const Keyboard& keyboard : keyboards) {
            if (keyboard.device->readKeyState(keys)) flags |= linux::modifierFlags(keys);
        }
        return flags;
    }

    // Input, on the main run loop

    void enqueue(std::span<const Event> events, bool observeOnly) {
        bool post = false;
        {
            std::lock_guard guard(queueMutex);
            for (const Event& event : events) queue.push(QueuedEvent{event, observeOnly});
            if (!drainPosted) {
                drainPosted = post = true;
                drainKeepAlive = shared_from_this();
            }
        }
        if (post) mainLoop.post([this] { drain(); });
    }

    void drain() {
        std::shared_ptr<Impl> keepAlive;
        for (;;) {
            QueuedEvent item;
            {
                std::lock_guard guard(queueMutex);
                // Events that arrive once the services are gone have nowhere to go.
                if (queue.empty() || closed) {
                    while (!queue.empty()) queue.pop();
                    drainPosted = false;
                    keepAlive = std::move(drainKeepAlive);
                    return;
                }
                item = queue.pop();
            }
            router.inject(item.event, item.observeOnly);
        }
    }

    // Reader thread

    void run() {
        kernel->startMonitor();
        for (const InputNodeInfo& info : kernel->enumerate()) add(info);
        std::vector<int> handles;
        while (!quit) {
            apply();
            handles.clear();
            if (reading) {
                for (const Mouse& mouse : mice) handles.push_back(mouse.node->pollHandle());
            }
            kernel->wait(handles);
            if (quit) break;
            while (auto change = kernel->nextChange()) {
                if (change->added) {
                    add(change->info);
                } else {
                    remove(change->info.node);
                }
            }
            if (!reading) continue;
            for (std::size_t i = 0; i < mice.size();) {
                if (read(mice[i])) {
                    ++i;
                } else {
                    remove(mice[i].info.node);
                }
            }
        }
        for (Mouse& mouse : mice) ungrab(mouse);
        removeVirtualDevice();
    }

    void apply() {
        const bool grab = wantGrab;
        const bool read = grab || wantRead;
        if (read && !reading) {
            // What came while nobody listened is history: start at the present.
            RawEvent event;
            for (Mouse& mouse : mice) {
                while (mouse.node->next(event) == ReadStatus::event) {
                }
                mouse.reader = readerFor(mouse.capabilities);
            }
        }
        reading = read;
        if (grab) {
            ensureVirtualDevice();
            for (Mouse& mouse : mice) tryGrab(mouse);
        } else {
            for (Mouse& mouse : mice) ungrab(mouse);
            removeVirtualDevice();
        }
    }

    void tryGrab(Mouse& mouse) {
        if (mouse.grabbed) return;
        {
            // Without the virtual device a grabbed mouse would be dead.
            std::lock_guard guard(outputMutex);
            if (!uinput) return;
        }
        // Keys too: a key passed through would come up where it never went down.
        for (std::uint16_t code : mouse.capabilities.keys) {
            if (mouse.node->isKeyDown(code)) return;
        }
        mouse.grabbed = mouse.node->setGrabbed(true);
        // A press that came after the last read went to the desktop before the grab; grabbed, its
        // release would reach only the virtual device, and the desktop would hold it for ever.
        // Let the release pass and try again after it.
        if (mouse.grabbed && kernelHoldsAKey(mouse)) ungrab(mouse);
    }

    static bool kernelHoldsAKey(const Mouse& mouse) {
        KeyStateBits bits;
        if (!mouse.node->readKeyState(bits)) return false;
        return std::any_of(mouse.capabilities.keys.begin(), mouse.capabilities.keys.end(),
                           [&](std::uint16_t code) {
                               return code / 8 < bits.size() &&
                                      (bits[code / 8] & (1u << (code % 8))) != 0;
                           });
    }

    void ungrab(Mouse& mouse) {
        if (!mouse.grabbed) return;
        mouse.node->setGrabbed(false);
        mouse.grabbed = false;
    }

    void add(const InputNodeInfo& info) {
        if (info.name == virtualDeviceName) return;
        if (isInterceptedMouse(info)) {
            if (std::any_of(mice.begin(), mice.end(),
                            [&](const Mouse& mouse) { return mouse.info.node == info.node; })) {
                return;
            }
            auto node = kernel->openMouse(info.node);
            if (!node) return;
            DeviceCapabilities capabilities = node->capabilities();
            // The virtual device moves relatively: grabbed, such a pointer would not move at all.
            if (capabilities.absolutePosition) return;
            FrameReader frameReader = readerFor(capabilities);
            mice.push_back(
                Mouse{info, std::move(node), std::move(capabilities), frameReader, false});
            virtualDeviceCurrent = false;
            // Before the first reading, the next apply() grabs it, after it has dropped what
            // came before: grabbed here, its first events would be dropped as that history.
            if (wantGrab && reading) {
                ensureVirtualDevice();
                tryGrab(mice.back());
            }
        } else if (info.keyboard) {
            auto device = kernel->openKeyboard(info.node);
            if (!device) return;
            std::lock_guard guard(keyboardMutex);
            std::erase_if(keyboards, [&](const Keyboard& k) { return k.node == info.node; });
            keyboards.push_back(Keyboard{info.node, std::move(device)});
        }
    }

    void remove(const std::string& node) {
        {
            std::lock_guard guard(keyboardMutex);
            std::erase_if(keyboards, [&](const Keyboard& k) { return k.node == node; });
        }
        auto it = std::find_if(mice.begin(), mice.end(),
                               [&](const Mouse& mouse) { return mouse.info.node == node; });
        if (it == mice.end()) return;
        if (it->grabbed) releaseWhatItHolds(*it);
        mice.erase(it);
    }

    // The buttons and the keys of a leaving mouse will never come up by themselves.
    void releaseWhatItHolds(const Mouse& mouse) {
        const std::uint64_t held = mouse.reader.heldButtons();
        if (held != 0) {
            std::array<Event, 64> releases;
            std::size_t count = 0;
            for (std::int64_t number = 0; number < 64; ++number) {
                if ((held & buttonBit(number)) == 0) continue;
                Event release(buttonEventType(number, false));
                release.setIntegerValue(EventField::buttonNumber, number);
                releases[count++] = release;
            }
            enqueue(std::span<const Event>(releases.data(), count), false);
        }
        // Keys went straight through, so their releases do too.
        std::vector<RawEvent> keyReleases;
        for (std::uint16_t code : mouse.capabilities.keys) {
            if (!buttonNumberForCode(code) && mouse.node->isKeyDown(code)) {
                keyReleases.push_back(RawEvent{EV_KEY, code, 0});
            }
        }
        if (!keyReleases.empty()) writePassThrough(keyReleases);
    }

    // False when the mouse has gone.
    bool read(Mouse& mouse) {
        RawEvent event;
        for (int i = 0; i < kReadBatch; ++i) {
            switch (mouse.node->next(event)) {
                case ReadStatus::empty:
                    return true;
                case ReadStatus::gone:
                    return false;
                case ReadStatus::event:
                    if (mouse.reader.add(event)) frameRead(mouse);
                    break;
            }
        }
        return true;
    }

    void frameRead(Mouse& mouse) {
        FrameReader& frame = mouse.reader;
        if (mouse.grabbed) {
            if (frame.hasScroll()) frame.setScrollFlags(modifierFlags());
            if (!frame.events().empty()) enqueue(frame.events(), false);
            if (!frame.passThrough().empty()) writePassThrough(frame.passThrough());
        } else {
            if (wantRead && !frame.events().empty()) enqueue(frame.events(), true);
            if (wantGrab) tryGrab(mouse);
        }
    }
};

EvdevEventServices::EvdevEventServices(RunLoop& mainLoop, Clock& clock,
                                       std::unique_ptr<EvdevKernel> kernel)
    : impl_(std::make_shared<Impl>(mainLoop, clock, std::move(kernel))) {
    impl_->reader = std::thread([impl = impl_.get()] { impl->run(); });
}

EvdevEventServices::~EvdevEventServices() {
    impl_->quit = true;
    impl_->kernel->wake();
    if (impl_->reader.joinable()) impl_->reader.join();
    std::lock_guard guard(impl_->queueMutex);
    impl_->closed = true;
}

std::unique_ptr<EventTap> EvdevEventServices::createTap(TapLocation location,
                                                        TapPlacement placement, TapOptions options,
                                                        EventMask mask, TapCallback callback,
                                                        void* userInfo) {
    return impl_->router.createTap(location, placement, options, mask, callback, userInfo);
}

std::optional<Event> EvdevEventServices::createEvent() {
    return Event{};
}

std::optional<Event> EvdevEventServices::copyEvent(const Event& event) {
    return event;
}

std::optional<Event> EvdevEventServices::createScrollWheelEvent(ScrollEventUnit unit,
                                                                std::int32_t wheel1,
                                                                std::int32_t wheel2) {
    return makeScrollWheelEvent(unit, wheel1, wheel2);
}

std::optional<Event> EvdevEventServices::createKeyboardEvent(std::uint16_t keyCode, bool keyDown) {
    return makeKeyboardEvent(keyCode, keyDown);
}

void EvdevEventServices::post(TapLocation location, const Event& event) {
    impl_->router.post(location, event);
}

void EvdevEventServices::postThroughProxy(TapProxy proxy, const Event& event) {
    impl_->router.postThroughProxy(proxy, event);
}

void EvdevEventServices::postToPid(std::int32_t, const Event& event) {
    // No process gets events of its own here: the virtual device is the only way out.
    impl_->writeOut(event);
}

std::uint64_t EvdevEventServices::combinedSessionFlags() const {
    return impl_->modifierFlags();
}

std::optional<std::string> EvdevEventServices::frontmostApplicationBundleIdentifier() const {
    return std::nullopt;
}

std::shared_ptr<FrameClock> EvdevEventServices::createFrameClock() {
    return std::make_shared<ThreadFrameClock>(impl_->clock);
}

void EvdevEventServices::routeFrameOnMainLoop(std::span<const RawEvent> frame) {
    for (const RawEvent& event : frame) {
        if (!impl_->directReader.add(event)) continue;
        for (const Event& routed : impl_->directReader.events()) impl_->router.inject(routed);
        if (!impl_->directReader.passThrough().empty()) {
            impl_->writePassThrough(impl_->directReader.passThrough());
        }
    }
}

}  // namespace clikora::platform::linux
