#include "ui/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>

namespace clikora::ui {

namespace {

class WheelGuard final : public QObject {
public:
    explicit WheelGuard(QWidget* control) : QObject(control) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* control = static_cast<QWidget*>(watched);
        if (control->hasFocus()) return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        QAbstractScrollArea* area = nullptr;
        for (QWidget* up = control->parentWidget(); up && !area; up = up->parentWidget()) {
            area = qobject_cast<QAbstractScrollArea*>(up);
        }
        if (!area) {
            // Nothing to scroll here: the event goes on to the control's parents.
            event->ignore();
            return true;
        }
        // Straight to the scroll view, as if the wheel had been turned over its empty space.
        QWidget* viewport = area->viewport();
        const QPointF where = viewport->isAncestorOf(control)
                                  ? control->mapTo(viewport, wheel->position())
                                  : viewport->mapFromGlobal(wheel->globalPosition());
        QWheelEvent passed(where, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                           wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                           wheel->source());
        QCoreApplication::sendEvent(viewport, &passed);
        event->accept();
        return true;
    }
};

}  // namespace

void passWheelToPageUnlessFocused(QWidget* control) {
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelGuard(control));
}

}  // namespace clikora::ui
