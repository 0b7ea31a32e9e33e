#include "ui/QtRunLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace clikora::ui {

namespace {
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

class QtRunLoop::Receiver final : public QObject {
public:
    explicit Receiver(QtRunLoop& loop) : loop_(loop) {}

protected:
    bool event(QEvent* event) override {
        bool wake = false;
        {
            // The wake-up was made and posted under this lock on another thread; Qt's own queue
            // hands it over through locks the thread sanitizer cannot see, so the lock is taken
            // before the event is read.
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

void QtRunLoop::wakeLocked() {
    // Posted under the lock so that the receiver cannot be deleted in between.
    if (!wakePending_ && receiver_) {
        wakePending_ = true;
        QCoreApplication::postEvent(receiver_, new QEvent(kWakeEvent));
    }
}

int QtRunLoop::run() {
    return QCoreApplication::exec();
}

void QtRunLoop::stop() {
    // Through Qt's own queue, which takes posts from any thread and keeps a stop made before
    // `run()`.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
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
