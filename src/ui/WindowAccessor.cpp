#include "ui/WindowAccessor.h"

#include <QEvent>

namespace clikora::ui {

WindowAccessView::WindowAccessView(OnResolve onResolve, QWidget* parent)
    : QWidget(parent), onResolve_(std::move(onResolve)) {
    setObjectName("windowAccessor");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
}

// Qt tells a widget neither that an ancestor moved to another window nor that its window was
// made, only that it was shown: the window is known for sure once it is on screen.
bool WindowAccessView::event(QEvent* event) {
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        viewDidMoveToWindow();
    }
    return result;
}

void WindowAccessView::viewDidMoveToWindow() {
    QWidget* host = window();
    if (!host || host == this || !host->isVisible() || host == reported_) return;
    reported_ = host;
    if (onResolve_) onResolve_(*host);
}

}  // namespace clikora::ui
