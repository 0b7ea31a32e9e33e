#include "ui/SettingsPage.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace clikora::ui {

SettingsPage::SettingsPage(int spacing, QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No tab stop of its own: the first is the page's first control, which the area scrolls to.
    setFocusPolicy(Qt::NoFocus);

    auto* canvas = new QWidget;
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* columnWidget = new QWidget(canvas);
    columnWidget->setObjectName(QStringLiteral("pageColumn"));
    columnWidget->setMaximumWidth(700);
    columnWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The column takes the width up to its limit, the two stretches share what is left over.
    centring->addStretch(0);
    centring->addWidget(columnWidget, 1);
    centring->addStretch(0);

    column_ = new QVBoxLayout(columnWidget);
    column_->setContentsMargins(32, 32, 32, 32);
    column_->setSpacing(spacing);
    column_->setAlignment(Qt::AlignTop);
    setWidget(canvas);
}

}  // namespace clikora::ui
