#pragma once

#include <QColor>
#include <QFrame>
#include <functional>

#include "state/Observable.h"

class QPushButton;

namespace clikora {
class AppState;
}

namespace clikora::ui {

// The warning a page shows below its header while the input permission is missing. It follows
// the store by itself: hidden, and taking no space, while the permission is granted.
// "Settings" runs `showGuide` (on Linux, how to install the udev rule); "Check" asks the store
// to check again with the prompt.
class PermissionBanner final : public QFrame {
public:
    PermissionBanner(AppState& appState, std::function<void()> showGuide,
                     QWidget* parent = nullptr);
    ~PermissionBanner() override;

    QPushButton* settingsButton() const { return settingsButton_; }
    QPushButton* checkButton() const { return checkButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static QColor tinted(const QColor& window);
    void adoptTint();

private:
    QPushButton* settingsButton_ = nullptr;
    QPushButton* checkButton_ = nullptr;
    Subscription grantedSubscription_;
};

}  // namespace clikora::ui
