#include "ui/SplitViewWidthAccessor.h"

#include <QPointer>
#include <QSplitter>
#include <cmath>

#include "platform/RunLoop.h"

namespace clikora::ui {

SplitViewWidthAccessView::SplitViewWidthAccessView(SidebarWidths widths,
                                                   platform::RunLoop& mainLoop, QWidget* parent)
    : QWidget(parent), widths_(widths), mainLoop_(mainLoop) {
    setObjectName("splitViewWidthAccessor");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
}

void SplitViewWidthAccessView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    schedule();
}

// Each call adds its own pair of checks; the checks hold the view weakly.
void SplitViewWidthAccessView::schedule() {
    QPointer<SplitViewWidthAccessView> self(this);
    mainLoop_.post([self] {
        if (self) self->apply();
    });
    // The delayed check is not kept: it may run after its view is gone and then does nothing.
    (void)mainLoop_.postAfter(secondCheckDelay, [self] {
        if (self) self->apply();
    });
}

QSplitter* SplitViewWidthAccessView::enclosingSplitView() const {
    for (QWidget* view = parentWidget(); view; view = view->parentWidget()) {
        if (auto* splitter = qobject_cast<QSplitter*>(view)) return splitter;
    }
    return nullptr;
}

void SplitViewWidthAccessView::apply() {
    QSplitter* splitter = enclosingSplitView();
    if (!splitter || splitter->count() < 2) return;
    QWidget* column = splitter->widget(0);
    column->setMinimumWidth(int(std::lround(widths_.minimumWidth)));
    column->setMaximumWidth(int(std::lround(widths_.maximumWidth)));
    const QList<int> sizes = splitter->sizes();
    const auto corrected = widths_.correction(sizes.value(0));
    if (!corrected) return;
    QList<int> moved = sizes;
    const int total = sizes.value(0) + sizes.value(1);
    moved[0] = int(std::lround(*corrected));
    moved[1] = std::max(0, total - moved[0]);
    splitter->setSizes(moved);
}

}  // namespace clikora::ui
