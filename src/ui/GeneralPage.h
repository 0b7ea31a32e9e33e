#pragma once

#include <vector>

#include "state/Observable.h"
#include "ui/SettingsPage.h"

class QButtonGroup;

namespace clikora {
class AppState;
}

namespace clikora::ui {

class SettingsToggleRow;

// The application-wide preferences: theme, login item, menu-bar icon, the trackpad exclusion and
// the analytics opt-in. Every control writes one store property and follows it; the store does
// the rest.
class GeneralPage final : public SettingsPage {
public:
    // `permissionBanner`, when given, is shown under the header while the permission is missing;
    // the page takes it over.
    explicit GeneralPage(AppState& store, QWidget* permissionBanner = nullptr,
                         QWidget* parent = nullptr);

private:
    void addSection(const QString& title, QWidget* content);
    SettingsToggleRow* bindToggle(const QString& title, const QString& subtitle,
                                  Property<bool>& property, const char* objectName);

    AppState& store_;
    QButtonGroup* themes_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace clikora::ui
