#include "ui/SettingsToggleRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/PageStyle.h"
#include "ui/SwitchButton.h"

namespace clikora::ui {

SettingsToggleRow::SettingsToggleRow(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(12);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = plainLabel(title, systemFont(13, QFont::Medium), this);
    titleLabel->setObjectName(QStringLiteral("toggleTitle"));
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* subtitleLabel = plainLabel(subtitle, captionFont(), this);
        subtitleLabel->setObjectName(QStringLiteral("toggleSubtitle"));
        subtitleLabel->setWordWrap(true);
        setSecondaryForeground(subtitleLabel);
        texts->addWidget(subtitleLabel);
    }
    row->addLayout(texts, 1);

    toggle_ = new SwitchButton(this);
    toggle_->setObjectName(QStringLiteral("toggleSwitch"));
    toggle_->setAccessibleName(title);
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    connect(toggle_, &QAbstractButton::toggled, this, &SettingsToggleRow::toggled);
}

bool SettingsToggleRow::isOn() const {
    return toggle_->isChecked();
}

void SettingsToggleRow::setOn(bool on) {
    const QSignalBlocker blocker(toggle_);
    toggle_->setChecked(on);
}

}  // namespace clikora::ui
