#include "ui/LinkRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/PageStyle.h"
#include "ui/Symbols.h"

namespace clikora::ui {

LinkRow::LinkRow(std::string_view icon, QWidget* titleWidget, QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 12);

    auto* symbol = new QLabel(this);
    symbol->setFixedWidth(22);
    symbol->setAlignment(Qt::AlignCenter);
    setSymbol(symbol, icon, 16);
    setAccentSymbolForeground(symbol);
    row->addWidget(symbol);
    row->addWidget(titleWidget, 1);

    auto* chevron = new QLabel(this);
    chevron->setObjectName(QStringLiteral("chevron"));
    setSymbol(chevron, "chevron.right", 10);
    row->addWidget(chevron);

    // The labels pass their clicks on, so the gaps and the texts all press the row.
    for (auto* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void LinkRow::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter painter(this);
    QColor focus = tintColor(PageTint::accent, this);
    focus.setAlphaF(0.12f);
    painter.fillRect(rect(), focus);
}

}  // namespace clikora::ui
