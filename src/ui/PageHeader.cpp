#include "ui/PageHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/PageStyle.h"

namespace clikora::ui {

PageHeader::PageHeader(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("pageHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* titleLabel = plainLabel(title, titleFont(), this);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* subtitleLabel = plainLabel(subtitle, subheadlineFont(), this);
        subtitleLabel->setObjectName(QStringLiteral("pageSubtitle"));
        subtitleLabel->setWordWrap(true);
        setSecondaryForeground(subtitleLabel);
        texts->addWidget(subtitleLabel);
    }
    row->addLayout(texts, 1);
    row->addSpacing(20);

    actions_ = new QHBoxLayout;
    actions_->setSpacing(8);
    row->addLayout(actions_);
    row->setAlignment(actions_, Qt::AlignTop);
    row->setAlignment(texts, Qt::AlignTop);
}

void PageHeader::addAction(QWidget* action) {
    actions_->addWidget(action, 0, Qt::AlignTop);
}

}  // namespace clikora::ui
