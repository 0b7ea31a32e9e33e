#include "ui/QtRunLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstddef>
#include <new>

namespace clikora::ui {

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Storage for wake-up events that lives as long as the process: a loop has one wake-up queued at
// a time, and a second may be on its way while Qt still holds the last one it handled.
struct WakeSlot {
    alignas(std::max_align_t) unsigned char storage[64];
    std::atomic<bool> used{false};
};
std::array<WakeSlot, 8> wakeSlots;

// Qt takes posted events from the heap and deletes them; these come from the slots above, so
// that handing work to the loop allocates nothing (beyond the slots, from the heap).
class WakeEvent final : public QEvent {
public:
    WakeEvent() : QEvent(kWakeEvent) {}

    static void* operator new(std::size_t size) {
        if (size <= sizeof(WakeSlot::storage)) {
            for (WakeSlot& slot : wakeSlots) {
                if (!slot.used.exchange(true, std::memory_order_acquire)) return slot.storage;
            }
        }
        return ::operator new(size);
    }
    static void operator delete(void* event) noexcept {
        for (WakeSlot& slot : wakeSlots) {
            if (event == slot.storage) {
                slot.used.store(false, std::memory_order_release);
                return;
            }
        }
        ::operator delete(event);
    }
};

}  // namespace

class QtRunLoop::Receiver final : public QObject {
public:
    explicit Receiver(QtRunLoop& loop) : loop_(loop) {}

protected:
    bool event(QEvent* event) override {
        bool wake = false;
        {
            // The wake-up was made under this lock on another thread; Qt's own queue hands it
            // over through locks the thread sanitizer cannot see, so the lock is taken before
            // the event is read.
            std::lock_guard guard(loop_.mutex_);
            wake = event->type() == kWakeEvent;
            if (wake) loop_.wakePending_ = false;
        }
        if (!wake) return QObject::event(event);
        loop_.runPending();
        return true;
    }

private:
    QtRunLoop& loop_;
};

QtRunLoop::QtRunLoop(platform::Clock& clock)
    : QueuedRunLoop(clock), receiver_(new Receiver(*this)) {}

QtRunLoop::~QtRunLoop() {
    leaveClock();
    Receiver* receiver;
    {
        std::lock_guard guard(mutex_);
        receiver = receiver_;
        receiver_ = nullptr;
    }
    // Deleting the receiver drops its wake-up still in Qt's queue.
    delete receiver;
}

void* QtRunLoop::prepareWakeLocked() {
    if (wakePending_ || !receiver_) return nullptr;
    wakePending_ = true;
    return new WakeEvent;
}

void QtRunLoop::wakeOwner(void* wake) {
    // The receiver goes only once the loop's destruction has waited for the posts under way.
    QCoreApplication::postEvent(receiver_, static_cast<WakeEvent*>(wake));
}

int QtRunLoop::run() {
    return QCoreApplication::exec();
}

void QtRunLoop::stop() {
    // Through the loop's own queue, as any post from another thread (a stop signal's): handed over
    // under its lock, which the thread sanitizer sees, where Qt's queue alone hands it over
    // through locks it cannot see. A stop made before `run()` waits in Qt's queue for it.
    post([] { QCoreApplication::exit(0); });
}

bool QtRunLoop::runUntil(const std::function<bool()>& predicate, double timeout) {
    QDeadlineTimer deadline(static_cast<qint64>(timeout * 1000));
    // Wakes the event wait once the guard has passed.
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(static_cast<int>(deadline.remainingTime()));
    for (;;) {
        runPending();
        if (predicate()) return true;
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

}  // namespace clikora::ui
