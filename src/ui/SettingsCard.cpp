#include "ui/SettingsCard.h"

#include <QVBoxLayout>

namespace clikora::ui {

SettingsCard::SettingsCard(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("settingsCard"));
    setFrameShape(QFrame::StyledPanel);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    content_ = new QVBoxLayout(this);
    content_->setContentsMargins(14, 12, 14, 12);
    content_->setSpacing(0);
    content_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

}  // namespace clikora::ui
