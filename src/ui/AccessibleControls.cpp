#include "ui/AccessibleControls.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessibleValueChangeEvent>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QWidget>

namespace clikora::ui {

namespace {

constexpr const char* kRoleProperty = "accessibleRole";
constexpr const char* kValueProperty = "accessibleValue";

// A widget with a role of our choosing: buttons keep their state and their press, sliders their
// range, and every one tells the value it shows.
class ChosenRoleAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    ChosenRoleAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Name: {
                QString name = widget()->accessibleName();
                if (name.isEmpty()) {
                    if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
                        name = button->text().remove(QLatin1Char('&'));
                    }
                }
                return name;
            }
            case QAccessible::Value:
                if (auto* combo = qobject_cast<QComboBox*>(widget())) return combo->currentText();
                return widget()->property(kValueProperty).toString();
            default:
                return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
            state.checkable = button->isCheckable();
            state.checked = button->isChecked();
            state.pressed = button->isDown();
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && slider()) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override {
        QStringList names;
        if (auto* button = qobject_cast<QAbstractButton*>(widget());
            button && button->isEnabled()) {
            names << (button->isCheckable() ? toggleAction() : pressAction());
        }
        if (auto* combo = qobject_cast<QComboBox*>(widget()); combo && combo->isEnabled()) {
            names << showMenuAction();
        }
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        if (button && button->isEnabled() &&
            (action == pressAction() || action == toggleAction())) {
            button->click();
            return;
        }
        auto* combo = qobject_cast<QComboBox*>(widget());
        if (combo && combo->isEnabled() && action == showMenuAction()) {
            combo->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    QAbstractSlider* slider() const { return qobject_cast<QAbstractSlider*>(widget()); }
};

QAccessibleInterface* chosenRoleFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid()) return nullptr;
    return new ChosenRoleAccessible(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

void installFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(chosenRoleFactory);
        return true;
    }();
    (void)installed;
}

// The role a widget has without a choice of ours, for one that is only given a value.
QAccessible::Role naturalRole(const QWidget* widget) {
    if (qobject_cast<const QAbstractSlider*>(widget)) return QAccessible::Slider;
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }
    return QAccessible::Client;
}

}  // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    installFactory();
    widget->setProperty(kRoleProperty, int(role));
    // Qt makes and keeps a widget's interface at its first accessibility event (a text set while
    // it is built): one made before the role was chosen goes, the next is made with it.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<ChosenRoleAccessible*>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

void setAccessibleValue(QWidget* widget, const QString& value) {
    if (!widget->property(kRoleProperty).isValid()) setAccessibleRole(widget, naturalRole(widget));
    if (widget->property(kValueProperty).toString() == value) return;
    widget->setProperty(kValueProperty, value);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(widget, value);
        QAccessible::updateAccessibility(&change);
    }
}

void setAccessibleLabel(QComboBox* picker, const QString& label) {
    picker->setAccessibleName(label);
    setAccessibleRole(picker, QAccessible::ComboBox);
}

void presentAsChoiceGroup(QWidget* strip, const QString& name) {
    setAccessibleRole(strip, QAccessible::Grouping);
    strip->setAccessibleName(name);
    for (auto* segment :
         strip->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        setAccessibleRole(segment, QAccessible::RadioButton);
    }
}

}  // namespace clikora::ui
