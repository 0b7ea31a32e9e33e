#include "ui/PaletteWatch.h"

#include <QCoreApplication>
#include <QEvent>

namespace clikora::ui {

// Qt 6 announces a new application palette only as an event to the application object.
ApplicationPaletteWatch::ApplicationPaletteWatch(std::function<void()> changed)
    : changed_(std::move(changed)) {
    QCoreApplication::instance()->installEventFilter(this);
}

ApplicationPaletteWatch::~ApplicationPaletteWatch() {
    if (auto* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool ApplicationPaletteWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange &&
        watched == QCoreApplication::instance()) {
        changed_();
    }
    return false;
}

}  // namespace clikora::ui
