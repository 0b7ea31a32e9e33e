#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QToolButton>

#include "settings/MouseProfile.h"
#include "state/Observable.h"
#include "support/Uuid.h"

class QMenu;

namespace clikora {
class AppState;
}

namespace clikora::ui {

// The Features page's header control: the active profile's icon and name, and a menu that
// switches profiles or opens the profile manager. It follows every profile change, whoever makes
// it.
class ProfileHeaderMenu final : public QToolButton {
public:
    ProfileHeaderMenu(AppState& store, std::function<void()> openProfileManager,
                      QWidget* parent = nullptr);

    QMenu* profileMenu() const { return menu_; }

private:
    // What the menu shows of a profile; the menu is made again only when these change.
    struct Row {
        Uuid id;
        std::string name;
        std::string icon;
        bool operator==(const Row&) const = default;
    };

    void rebuild();

    AppState& store_;
    std::function<void()> openProfileManager_;
    QMenu* menu_;
    std::vector<Row> rows_;
    Uuid activeID_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace clikora::ui
