#include "ui/QtWindowApplication.h"

#include <QApplication>
#include <QWidget>

namespace clikora::ui {

std::vector<Window*> QtWindowApplication::windows() const {
    std::vector<Window*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = dynamic_cast<Window*>(widget)) found.push_back(window);
    }
    return found;
}

void QtWindowApplication::activateIgnoringOtherApps() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (dynamic_cast<Window*>(widget) && widget->isVisible()) {
            widget->raise();
            widget->activateWindow();
            return;
        }
    }
}

}  // namespace clikora::ui
