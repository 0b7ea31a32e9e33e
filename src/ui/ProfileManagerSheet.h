#pragma once

#include <array>
#include <string_view>
#include <vector>

#include <QDialog>

#include "app/ProfileManagerModel.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace clikora {
class AppState;
}

namespace clikora::ui {

// The icons a profile can take, in the order of the sheet's grid.
inline constexpr std::array<std::string_view, 23> profileIcons = {
    "computermouse", "brand_logitech",  "brand_razer",     "brand_steelseries", "brand_corsair",
    "brand_asus",    "brand_apple",     "brand_microsoft", "brand_hp",          "brand_dell",
    "brand_hyperx",  "brand_alienware", "brand_msi",       "brand_lenovo",      "brand_acer",
    "brand_sony",    "brand_samsung",   "brand_xiaomi",    "brand_huawei",      "brand_valve",
    "brand_nvidia",  "brand_intel",     "brand_amd",
};

// The window-modal sheet in which profiles are added, deleted, renamed, given icons and chosen.
// Return in the name field submits the name; elsewhere Return is "Done" and Escape closes; every
// way of closing submits the name field.
class ProfileManagerSheet final : public QDialog {
public:
    ProfileManagerSheet(AppState& store, QWidget* parent = nullptr);

    // Prepares the sheet for the active profile and shows it over its window.
    void present();

    ProfileManagerModel& model() { return model_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshProfiles();
    void refreshState();

    ProfileManagerModel model_;
    std::vector<MouseProfile> shownProfiles_;
    QListWidget* list_;
    QLabel* badge_;
    QLineEdit* nameField_;
    std::vector<QToolButton*> iconCells_;
    QToolButton* addButton_;
    QToolButton* deleteButton_;
    QPushButton* doneButton_;
    Subscription stateSubscription_;
    Subscription profilesSubscription_;
};

}  // namespace clikora::ui
