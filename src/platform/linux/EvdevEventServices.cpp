#include "platform/linux/EvdevEventServices.h"

#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/EventFactory.h"
#include "platform/EventRouter.h"
#include "platform/linux/EvdevTranslation.h"
#include "platform/linux/ThreadFrameClock.h"
#include "support/DisplayText.h"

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

// Fields of this backend's own, numbers no event of the program otherwise uses: the virtual
// device of the mouse an event came from (copies of the event keep it, so what a feature makes
// of it leaves through the same device), and which event of which frame it is.
constexpr EventField kCopyField = EventField{0x434C0001};
constexpr EventField kFrameSlotField = EventField{0x434C0002};

// A mark in a frame's output: the event the taps let through unchanged goes here as it came.
constexpr std::uint16_t kOwnMark = 0xFFFF;

bool has(const std::vector<std::uint16_t>& codes, std::uint16_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool isSet(const KeyStateBits& bits, std::uint16_t code) {
    return code / 8 < bits.size() && (bits[code / 8] & (1u << (code % 8))) != 0;
}

void setBit(KeyStateBits& bits, std::uint16_t code, bool on) {
    if (code / 8 >= bits.size()) return;
    const auto bit = static_cast<std::uint8_t>(1u << (code % 8));
    bits[code / 8] = on ? std::uint8_t(bits[code / 8] | bit) : std::uint8_t(bits[code / 8] & ~bit);
}

// Whether a tap changed what an event would write out.
bool sameOutput(const Event& a, const Event& b) {
    if (a.type() != b.type()) return false;
    for (EventField field : {EventField::buttonNumber, EventField::mouseDeltaX,
                             EventField::mouseDeltaY, EventField::scrollDeltaAxis1,
                             EventField::scrollDeltaAxis2, EventField::scrollIsContinuous}) {
        if (a.integerValue(field) != b.integerValue(field)) return false;
    }
    for (EventField field :
         {EventField::scrollFixedPtDeltaAxis1, EventField::scrollFixedPtDeltaAxis2,
          EventField::scrollPointDeltaAxis1, EventField::scrollPointDeltaAxis2}) {
        if (a.doubleValue(field) != b.doubleValue(field)) return false;
    }
    return true;
}

// A raw event of a mouse on its way from the reader thread to the main run loop, or news that
// the mouse left. Nothing else goes this way, so that nothing waits for a main run loop that may
// not turn again (a grab ends on the reader thread).
struct Item {
    enum Kind : std::uint8_t {
        // A grabbed mouse's event; one the system has too.
        grabbedEvent,
        observedEvent,
        // The mouse left; its virtual device goes once the frames before have left.
        removed,
    };
    enum Flag : std::uint8_t {
        verticalHighResolution = 1,
        horizontalHighResolution = 2,
        // What came before is history (reading started again), or the buttons are all up (the
        // grab began): the frames start afresh.
        fresh = 4,
    };
    Kind kind = grabbedEvent;
    std::uint8_t flags = 0;
    std::uint32_t mouse = 0;
    std::uint32_t copy = 0;
    RawEvent raw;
};

// A first-in first-out list that reuses its storage once grown to the longest backlog.
class ItemRing {
public:
    bool empty() const { return size_ == 0; }
    void push(const Item& item) {
        if (size_ == slots_.size()) {
            std::vector<Item> bigger(slots_.empty() ? 256 : slots_.size() * 2);
            for (std::size_t i = 0; i < size_; ++i) bigger[i] = slots_[(head_ + i) % slots_.size()];
            slots_ = std::move(bigger);
            head_ = 0;
        }
        slots_[(head_ + size_) % slots_.size()] = item;
        ++size_;
    }
    Item pop() {
        Item item = slots_[head_];
        head_ = (head_ + 1) % slots_.size();
        --size_;
        return item;
    }
    void clear() { head_ = size_ = 0; }

private:
    std::vector<Item> slots_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

// The reader thread's view of a mouse.
struct Mouse {
    std::uint32_t id = 0;
    InputNodeInfo info;
    std::unique_ptr<EvdevMouseNode> node;
    DeviceCapabilities capabilities;
    // Its virtual device while it is grabbed, else 0.
    std::uint32_t copy = 0;
    // Item flags: its wheels, and whether its next frame starts afresh.
    std::uint8_t flags = Item::fresh;
    // Some of its events went to the main run loop.
    bool handedOver = false;
    // Codes held since the mouse appeared and not up since, and codes the desktop's quirks
    // disable: the desktop never saw them go down (a mode switch reported as a key held for
    // ever), so they neither wait for a release nor pass on.
    KeyStateBits heldFromStart{};
    KeyStateBits disabled{};
};

// The main run loop's view of a mouse: its frames.
struct Source {
    std::uint32_t id = 0;
    FrameReader reader{false, false};
};

// A grabbed mouse's virtual device.
struct Copy {
    std::uint32_t id = 0;
    std::unique_ptr<UinputDevice> device;
    FrameWriter writer{false, false};
    // What is down on the device, from what went out.
    KeyStateBits down{};
};

struct Keyboard {
    std::string node;
    std::unique_ptr<EvdevKeyboardNode> device;
};

// The copy of a mouse: everything it is, under a phys that tells it apart as the program's.
DeviceCapabilities copyOf(const DeviceCapabilities& mouse) {
    DeviceCapabilities copy = mouse;
    copy.phys = std::string(kOwnPhysPrefix) + mouse.phys;
    return copy;
}

// The keys that make udev call a device a keyboard (Esc, the digits, Q to D): Ctrl is among them.
DeviceCapabilities keyboardDescription() {
    DeviceCapabilities keyboard;
    for (std::uint16_t code = KEY_ESC; code <= KEY_D; ++code) keyboard.keys.push_back(code);
    keyboard.name = std::string(EvdevEventServices::keyboardDeviceName);
    keyboard.phys = std::string(kOwnPhysPrefix) + "keyboard";
    keyboard.bus = BUS_VIRTUAL;
    return keyboard;
}

}  // namespace

struct EvdevEventServices::Impl : std::enable_shared_from_this<Impl> {
    Impl(RunLoop& loop, Clock& c, std::unique_ptr<EvdevKernel> k, Console* out)
        : mainLoop(loop),
          clock(c),
          kernel(std::move(k)),
          console(out),
          router(loop,
                 // Every event is this process's to deliver (through a virtual device): with no
                 // target, the smooth-scroll engine would take a wheel for one it cannot glide.
                 EventRouter::Backend{[this](const Event& event) { deliver(event); },
                                      [] { return static_cast<std::int32_t>(::getpid()); },
                                      [this] { tapsChanged(); }}) {}

    RunLoop& mainLoop;
    Clock& clock;
    const std::unique_ptr<EvdevKernel> kernel;
    Console* const console;

    // What the taps want; set on the taps' thread, acted on by the reader thread.
    std::atomic<bool> wantGrab{false};
    std::atomic<bool> wantRead{false};
    std::atomic<bool> quit{false};

    // The virtual devices: one per grabbed mouse, and the keyboard for keys no mouse has.
    std::mutex outputMutex;
    std::vector<std::unique_ptr<Copy>> copies;
    std::unique_ptr<UinputDevice> keyboardDevice;
    // The device of the mouse that scrolled last: a zoom's steps leave through it.
    std::atomic<std::uint32_t> lastScrolled{0};

    mutable std::mutex keyboardMutex;
    std::vector<Keyboard> keyboards;

    // Raw events on their way from the reader thread to the main run loop.
    std::mutex queueMutex;
    ItemRing queue;
    bool drainPosted = false;
    // Set while a drain is posted: the posted work holds a plain pointer (a capture with a
    // count would make every hand-off allocate), so the services' state stays until it runs.
    std::shared_ptr<Impl> drainKeepAlive;
    // The services are gone (main run loop).
    bool closed = false;

    // Reader thread only.
    std::vector<Mouse> mice;
    bool reading = false;
    std::uint32_t nextMouse = 1;
    std::uint32_t nextCopy = 1;
    std::array<Item, kReadBatch> batch{};
    std::size_t batchSize = 0;
    // The pointers left alone that the console has named.
    std::vector<std::string> named;

    // Main run loop only.
    std::vector<Source> sources;
    // The frame being routed and what its events make, event by event.
    struct FrameOutput {
        bool active = false;
        std::uint32_t copy = 0;
        std::int64_t serial = 0;
        std::size_t slot = 0;
        std::span<const Event> events;
        std::array<bool, FrameReader::kMaxEvents> own{};
        std::array<std::size_t, FrameReader::kMaxEvents + 1> start{};
        std::array<RawEvent, 256> pool{};
        std::size_t poolSize = 0;
        std::array<RawEvent, FrameReader::kMaxFrame + 256 + 1> out{};
    };
    FrameOutput frame;
    // The frame reader of routeFrameOnMainLoop.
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

    // Output; outputMutex held.

    Copy* findCopy(std::uint32_t id) {
        if (id == 0) return nullptr;
        for (auto& copy : copies) {
            if (copy->id == id) return copy.get();
        }
        return nullptr;
    }

    static void writeTo(Copy& copy, std::span<const RawEvent> events) {
        if (events.empty()) return;
        copy.device->write(events);
        for (const RawEvent& event : events) {
            if (event.type == EV_KEY) setBit(copy.down, event.code, event.value != 0);
        }
    }

    // Every key still down on the device comes up, and the device goes.
    void closeCopy(std::uint32_t id) {
        auto it = std::find_if(copies.begin(), copies.end(),
                               [&](const auto& copy) { return copy->id == id; });
        if (it == copies.end()) return;
        std::vector<RawEvent> releases;
        for (std::uint16_t code = 0; code < (*it)->down.size() * 8; ++code) {
            if (isSet((*it)->down, code)) releases.push_back(RawEvent{EV_KEY, code, 0});
        }
        if (!releases.empty()) {
            releases.push_back(RawEvent{EV_SYN, SYN_REPORT, 0});
            writeTo(**it, releases);
        }
        copies.erase(it);
        // Its keys are only ever held within one zoom step.
        if (copies.empty()) keyboardDevice.reset();
    }

    // A zoom's wheel steps go out through the mouse's device with Ctrl held on the keyboard.
    void writeZoom(Copy& copy, const Event& event) {
        FrameWriter::Output out;
        const std::size_t count = copy.writer.writeZoom(event, out);
        if (count == 0) return;
        if (!keyboardDevice) keyboardDevice = kernel->createUinput(keyboardDescription());
        if (!keyboardDevice) return;
        const std::array<RawEvent, 2> press = {
            {{EV_KEY, KEY_LEFTCTRL, 1}, {EV_SYN, SYN_REPORT, 0}}};
        const std::array<RawEvent, 2> release = {
            {{EV_KEY, KEY_LEFTCTRL, 0}, {EV_SYN, SYN_REPORT, 0}}};
        keyboardDevice->write(press);
        writeTo(copy, std::span<const RawEvent>(out.data(), count));
        keyboardDevice->write(release);
    }

    // An event on its own: posted by a feature, or let through outside a frame. It leaves
    // through the device of the mouse it came from; one made from nothing (a zoom step) through
    // that of the mouse that scrolled last.
    void writeOut(const Event& event) {
        std::lock_guard guard(outputMutex);
        std::uint32_t id = static_cast<std::uint32_t>(event.integerValue(kCopyField));
        if (id == 0) id = lastScrolled;
        Copy* copy = findCopy(id);
        if (!copy) return;
        if (event.type() == EventType::gesture) {
            writeZoom(*copy, event);
            return;
        }
        FrameWriter::Output out;
        writeTo(*copy, std::span<const RawEvent>(out.data(), copy->writer.write(event, out)));
    }

    // Routing

    static std::int64_t slotTag(std::int64_t serial, std::size_t slot) {
        return serial * std::int64_t(FrameReader::kMaxEvents + 1) + std::int64_t(slot) + 1;
    }

    void deliver(const Event& event) {
        const auto id = static_cast<std::uint32_t>(event.integerValue(kCopyField));
        if (!frame.active || event.type() == EventType::gesture || (id != 0 && id != frame.copy)) {
            writeOut(event);
            return;
        }
        const std::size_t slot = frame.slot;
        if (event.integerValue(kFrameSlotField) == slotTag(frame.serial, slot) &&
            !frame.own[slot] && sameOutput(event, frame.events[slot])) {
            frame.own[slot] = true;
            pool(RawEvent{kOwnMark, 0, 0});
            return;
        }
        // Anything else the taps let through in its place: as the event says.
        std::lock_guard guard(outputMutex);
        Copy* copy = findCopy(frame.copy);
        if (!copy) return;
        FrameWriter::Output out;
        const std::size_t count = copy->writer.write(event, out);
        for (std::size_t i = 0; i < count; ++i) {
            if (out[i].type != EV_SYN) pool(out[i]);
        }
    }

    void pool(const RawEvent& event) {
        if (frame.poolSize < frame.pool.size()) frame.pool[frame.poolSize++] = event;
    }

    // A grabbed mouse's frame: its events pass the taps one by one; then what passed leaves in
    // one frame, in the order it came, each event the taps left as it was as it came.
    void routeFrame(FrameReader& reader, std::uint32_t copy) {
        if (reader.hasScroll()) {
            reader.setScrollFlags(modifierFlags());
            lastScrolled = copy;
        }
        const auto events = reader.events();
        frame.active = true;
        frame.copy = copy;
        ++frame.serial;
        frame.events = events;
        frame.poolSize = 0;
        for (std::size_t slot = 0; slot < events.size(); ++slot) {
            frame.slot = slot;
            frame.own[slot] = false;
            frame.start[slot] = frame.poolSize;
            Event event = events[slot];
            event.setIntegerValue(kCopyField, copy);
            event.setIntegerValue(kFrameSlotField, slotTag(frame.serial, slot));
            router.inject(event);
        }
        frame.start[events.size()] = frame.poolSize;
        frame.active = false;
        writeFrame(reader);
    }

    void writeFrame(const FrameReader& reader) {
        auto& out = frame.out;
        std::size_t count = 0;
        bool substance = false;
        const auto emit = [&](const RawEvent& event) {
            if (count + 1 >= out.size()) return;
            out[count++] = event;
            substance = substance || event.type != EV_MSC;
        };
        std::lock_guard guard(outputMutex);
        Copy* copy = findCopy(frame.copy);
        if (!copy) return;
        // What stands in the place of event `slot`; `as` is its raw event there.
        const auto emitSlot = [&](std::size_t slot, const RawEvent* as) {
            for (std::size_t i = frame.start[slot]; i < frame.start[slot + 1]; ++i) {
                if (frame.pool[i].type != kOwnMark) {
                    emit(frame.pool[i]);
                } else if (as) {
                    emit(*as);
                } else {
                    FrameWriter::Output translated;
                    const std::size_t n = copy->writer.write(frame.events[slot], translated);
                    for (std::size_t j = 0; j < n; ++j) {
                        if (translated[j].type != EV_SYN) emit(translated[j]);
                    }
                }
            }
        };
        std::array<bool, FrameReader::kMaxEvents> placed{};
        const auto raw = reader.frame();
        const auto slots = reader.slots();
        // A frame too long to keep whole leaves its events as they say.
        const bool whole = reader.complete();
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const std::int16_t slot = slots[i];
            if (slot == FrameReader::kPassThrough) {
                emit(raw[i]);
            } else if (slot >= 0 && whole) {
                if (!placed[std::size_t(slot)]) {
                    placed[std::size_t(slot)] = true;
                    emitSlot(std::size_t(slot), &raw[i]);
                } else if (frame.own[std::size_t(slot)]) {
                    emit(raw[i]);
                }
            }
        }
        for (std::size_t slot = 0; slot < frame.events.size(); ++slot) {
            if (!placed[slot]) emitSlot(slot, nullptr);
        }
        // A frame of nothing but scan codes means nothing.
        if (!substance) return;
        out[count++] = RawEvent{EV_SYN, SYN_REPORT, 0};
        writeTo(*copy, std::span<const RawEvent>(out.data(), count));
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

    // The hand-off to the main run loop

    void enqueue(std::span<const Item> items) {
        if (items.empty()) return;
        bool post = false;
        {
            std::lock_guard guard(queueMutex);
            for (const Item& item : items) queue.push(item);
            if (!drainPosted) {
                drainPosted = post = true;
                drainKeepAlive = shared_from_this();
            }
        }
        if (post) mainLoop.post([this] { drain(); });
    }

    void enqueue(const Item& item) {
        flushBatch();
        enqueue(std::span<const Item>(&item, 1));
    }

    void flushBatch() {
        enqueue(std::span<const Item>(batch.data(), batchSize));
        batchSize = 0;
    }

    void drain() {
        std::shared_ptr<Impl> keepAlive;
        for (;;) {
            Item item;
            {
                std::lock_guard guard(queueMutex);
                // What arrives once the services are gone has nowhere to go.
                if (queue.empty() || closed) {
                    queue.clear();
                    drainPosted = false;
                    keepAlive = std::move(drainKeepAlive);
                    return;
                }
                item = queue.pop();
            }
            handle(item);
        }
    }

    Source* findSource(std::uint32_t id) {
        for (Source& source : sources) {
            if (source.id == id) return &source;
        }
        return nullptr;
    }

    void handle(const Item& item) {
        Source* source = findSource(item.mouse);
        if (item.kind == Item::removed) {
            if (source && item.copy != 0) releaseHeldButtons(source->reader, item.copy);
            std::erase_if(sources, [&](const Source& s) { return s.id == item.mouse; });
            retire(item.copy);
            return;
        }
        if (!source) {
            // A mouse's first frame: what its state is kept in is made once.
            sources.push_back(Source{item.mouse, FrameReader(false, false)});
            source = &sources.back();
        }
        if ((item.flags & Item::fresh) != 0) {
            source->reader = FrameReader((item.flags & Item::verticalHighResolution) != 0,
                                         (item.flags & Item::horizontalHighResolution) != 0);
        }
        if (!source->reader.add(item.raw)) return;
        if (item.kind == Item::grabbedEvent) {
            routeFrame(source->reader, item.copy);
        } else if (wantRead) {
            for (const Event& event : source->reader.events()) router.inject(event, true);
        }
    }

    // The buttons of a mouse that left will never come up by themselves: the taps see them
    // come up, and so does its device.
    void releaseHeldButtons(const FrameReader& reader, std::uint32_t copy) {
        const std::uint64_t held = reader.heldButtons();
        for (std::int64_t number = 0; number < 64; ++number) {
            if ((held & buttonBit(number)) == 0) continue;
            Event release(buttonEventType(number, false));
            release.setIntegerValue(EventField::buttonNumber, number);
            release.setIntegerValue(kCopyField, copy);
            router.inject(release);
        }
    }

    void retire(std::uint32_t copy) {
        if (copy == 0) return;
        std::lock_guard guard(outputMutex);
        closeCopy(copy);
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
        // The main run loop may not turn again: the devices go from here.
        for (Mouse& mouse : mice) {
            if (mouse.copy != 0) mouse.node->setGrabbed(false);
            mouse.copy = 0;
        }
        std::lock_guard guard(outputMutex);
        while (!copies.empty()) closeCopy(copies.back()->id);
        keyboardDevice.reset();
    }

    void apply() {
        const bool grab = wantGrab;
        const bool read = grab || wantRead;
        if (read && !reading) {
            // What came while nobody listened is history: start at the present.
            RawEvent event;
            for (Mouse& mouse : mice) {
                while (mouse.node->next(event) == ReadStatus::event) {
                    if (event.type == EV_KEY && event.value == 0) {
                        setBit(mouse.heldFromStart, event.code, false);
                    }
                }
                mouse.flags |= Item::fresh;
            }
        }
        reading = read;
        for (Mouse& mouse : mice) {
            if (grab) {
                tryGrab(mouse);
            } else {
                ungrab(mouse);
            }
        }
    }

    // What the desktop would see as held: any key down but those held since the mouse appeared.
    bool holdsAKey(const Mouse& mouse, const KeyStateBits* state) const {
        return std::any_of(
            mouse.capabilities.keys.begin(), mouse.capabilities.keys.end(),
            [&](std::uint16_t code) {
                if (isSet(mouse.heldFromStart, code) || isSet(mouse.disabled, code)) {
                    return false;
                }
                return state ? isSet(*state, code) : mouse.node->isKeyDown(code);
            });
    }

    void tryGrab(Mouse& mouse) {
        if (mouse.copy != 0) return;
        // Keys too: a key passed through would come up where it never went down.
        if (holdsAKey(mouse, nullptr)) return;
        // Without its virtual device a grabbed mouse would be dead.
        auto device = kernel->createUinput(copyOf(mouse.capabilities));
        if (!device) return;
        auto copy = std::make_unique<Copy>();
        copy->id = nextCopy++;
        copy->device = std::move(device);
        copy->writer = FrameWriter(has(mouse.capabilities.relativeAxes, REL_WHEEL_HI_RES),
                                   has(mouse.capabilities.relativeAxes, REL_HWHEEL_HI_RES));
        const std::uint32_t id = copy->id;
        {
            std::lock_guard guard(outputMutex);
            copies.push_back(std::move(copy));
        }
        if (!mouse.node->setGrabbed(true)) {
            retire(id);
            return;
        }
        mouse.copy = id;
        // Nothing is held: its grabbed frames start from there.
        mouse.flags |= Item::fresh;
        // A press that came after the last read went to the desktop before the grab; grabbed, its
        // release would reach only the virtual device, and the desktop would hold it for ever.
        // Let the release pass and try again after it.
        KeyStateBits state;
        if (mouse.node->readKeyState(state) && holdsAKey(mouse, &state)) ungrab(mouse);
    }

    // Its virtual device goes at once: what it holds comes up, and frames of it still on
    // their way to the main run loop have nowhere to go.
    void ungrab(Mouse& mouse) {
        if (mouse.copy == 0) return;
        mouse.node->setGrabbed(false);
        retire(mouse.copy);
        mouse.copy = 0;
    }

    void add(const InputNodeInfo& info) {
        if (info.own) return;
        if (info.keyboard) {
            // Every keyboard is asked for its modifiers, also one that udev calls a mouse too: no
            // keyboard is grabbed.
            auto device = kernel->openKeyboard(info.node);
            if (!device) return;
            std::lock_guard guard(keyboardMutex);
            std::erase_if(keyboards, [&](const Keyboard& k) { return k.node == info.node; });
            keyboards.push_back(Keyboard{info.node, std::move(device)});
            return;
        }
        if (!isInterceptedMouse(info)) return;
        if (std::any_of(mice.begin(), mice.end(),
                        [&](const Mouse& mouse) { return mouse.info.node == info.node; })) {
            return;
        }
        auto node = kernel->openMouse(info.node);
        if (!node) return;
        DeviceCapabilities capabilities = node->capabilities();
        if (capabilities.hasProperty(INPUT_PROP_POINTING_STICK)) return;
        if (capabilities.absolutePosition()) {
            // Its virtual device could only move relatively: grabbed, it would not move at all.
            // Said once while it is there, though udev may announce it again.
            if (std::find(named.begin(), named.end(), info.node) != named.end()) return;
            named.push_back(info.node);
            if (console) {
                console->print("Left alone: \"" + displayText(info.name) + "\" (" +
                               displayText(info.node) +
                               ") points at absolute positions, as a virtual machine's pointer "
                               "does, so click debounce and the other mouse features do not "
                               "act on it.");
            }
            return;
        }
        Mouse mouse;
        mouse.id = nextMouse++;
        mouse.info = info;
        if (!node->readKeyState(mouse.heldFromStart)) mouse.heldFromStart.fill(0);
        for (std::uint16_t code : kernel->disabledKeys(capabilities)) {
            setBit(mouse.disabled, code, true);
        }
        mouse.node = std::move(node);
        mouse.capabilities = std::move(capabilities);
        if (has(mouse.capabilities.relativeAxes, REL_WHEEL_HI_RES)) {
            mouse.flags |= Item::verticalHighResolution;
        }
        if (has(mouse.capabilities.relativeAxes, REL_HWHEEL_HI_RES)) {
            mouse.flags |= Item::horizontalHighResolution;
        }
        mice.push_back(std::move(mouse));
        // Before the first reading, the next apply() grabs it, after it has dropped what came
        // before: grabbed here, its first events would be dropped as that history.
        if (wantGrab && reading) tryGrab(mice.back());
    }

    void remove(const std::string& node) {
        std::erase(named, node);
        {
            std::lock_guard guard(keyboardMutex);
            std::erase_if(keyboards, [&](const Keyboard& k) { return k.node == node; });
        }
        auto it = std::find_if(mice.begin(), mice.end(),
                               [&](const Mouse& mouse) { return mouse.info.node == node; });
        if (it == mice.end()) return;
        if (it->handedOver || it->copy != 0) {
            enqueue(Item{Item::removed, 0, it->id, it->copy, {}});
        }
        mice.erase(it);
    }

    // False when the mouse has gone.
    bool read(Mouse& mouse) {
        RawEvent event;
        for (int i = 0; i < kReadBatch; ++i) {
            switch (mouse.node->next(event)) {
                case ReadStatus::empty:
                    flushBatch();
                    return true;
                case ReadStatus::gone:
                    flushBatch();
                    return false;
                case ReadStatus::event:
                    take(mouse, event);
                    break;
            }
        }
        flushBatch();
        return true;
    }

    void take(Mouse& mouse, const RawEvent& event) {
        if (event.type == EV_KEY &&
            (isSet(mouse.heldFromStart, event.code) || isSet(mouse.disabled, event.code))) {
            // Never down for the desktop, so never down on the virtual device either.
            if (event.value == 0) setBit(mouse.heldFromStart, event.code, false);
            return;
        }
        if (mouse.copy != 0 || wantRead) {
            if (batchSize == batch.size()) flushBatch();
            batch[batchSize++] = Item{mouse.copy != 0 ? Item::grabbedEvent : Item::observedEvent,
                                      mouse.flags, mouse.id, mouse.copy, event};
            mouse.flags &= std::uint8_t(~Item::fresh);
            mouse.handedOver = true;
        }
        if (mouse.copy == 0 && wantGrab && event.type == EV_SYN && event.code == SYN_REPORT) {
            flushBatch();
            tryGrab(mouse);
        }
    }
};

EvdevEventServices::EvdevEventServices(RunLoop& mainLoop, Clock& clock,
                                       std::unique_ptr<EvdevKernel> kernel, Console* console)
    : impl_(std::make_shared<Impl>(mainLoop, clock, std::move(kernel), console)) {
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
    // No process gets events of its own here: the virtual devices are the only way out.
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
    std::uint32_t copy = 0;
    {
        std::lock_guard guard(impl_->outputMutex);
        if (!impl_->copies.empty()) copy = impl_->copies.front()->id;
    }
    for (const RawEvent& event : frame) {
        if (impl_->directReader.add(event)) impl_->routeFrame(impl_->directReader, copy);
    }
}

}  // namespace clikora::platform::linux
