#include "ui/MenuChoice.h"

#include <QAction>
#include <QActionGroup>

namespace clikora::ui {

void markCurrentChoice(QAction* action) {
    QObject* owner = action->parent() ? action->parent() : action;
    auto* choices = owner->findChild<QActionGroup*>(QStringLiteral("currentChoice"),
                                                    Qt::FindDirectChildrenOnly);
    if (!choices) {
        choices = new QActionGroup(owner);
        choices->setObjectName(QStringLiteral("currentChoice"));
        choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    }
    action->setCheckable(true);
    action->setActionGroup(choices);
    action->setChecked(true);
}

}  // namespace clikora::ui
