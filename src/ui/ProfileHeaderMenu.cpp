#include "ui/ProfileHeaderMenu.h"

#include <QAction>
#include <QMenu>

#include "settings/Config.h"
#include "state/AppState.h"
#include "ui/AccessibleControls.h"
#include "ui/MenuChoice.h"
#include "ui/PageStyle.h"
#include "ui/Symbols.h"

namespace clikora::ui {

namespace {
constexpr int kLabelWidth = 170;
}

ProfileHeaderMenu::ProfileHeaderMenu(AppState& store, std::function<void()> openProfileManager,
                                     QWidget* parent)
    : QToolButton(parent), store_(store), openProfileManager_(std::move(openProfileManager)) {
    setObjectName(QStringLiteral("profileHeaderMenu"));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("profileMenu"));
    makeScrollable(menu_);
    setMenu(menu_);
    // Named by what it picks; the chosen profile is its value.
    setAccessibleName(QStringLiteral("Profile"));
    setAccessibleRole(this, QAccessible::ButtonMenu);

    // Both arrive before the store keeps them; the menu builds from its own copies. A setting
    // of a profile changes nothing it shows, and with many profiles a rebuild is costly.
    subscriptions_.push_back(store_.mouseProfiles.subscribe([this](const auto& profiles) {
        if (store_.settingsOnlyEditIndex()) return;
        std::vector<Row> rows;
        rows.reserve(profiles.size());
        for (const auto& profile : profiles)
            rows.push_back({profile.id, profile.name, profile.icon()});
        if (rows == rows_) return;
        rows_ = std::move(rows);
        rebuild();
    }));
    subscriptions_.push_back(store_.activeMouseProfileID.subscribe([this](const Uuid& id) {
        activeID_ = id;
        rebuild();
    }));
}

void ProfileHeaderMenu::rebuild() {
    const Row* active = nullptr;
    for (const auto& row : rows_) {
        if (row.id == activeID_) {
            active = &row;
            break;
        }
    }
    const QString name =
        toQString(active ? std::string_view(active->name) : Config::defaultMouseProfileName);
    setIcon(symbolIcon(profileIconSymbol(active ? active->icon : "")));
    setProperty("profileName", name);
    setProperty("iconName", toQString(profileIconSymbol(active ? active->icon : "")));
    setToolTip(name);
    setAccessibleValue(this, name);
    // One line, cut at the tail where it does not fit.
    setFixedWidth(kLabelWidth + 24);
    setFittedButtonText(this, name);

    // The old items go later: the one being chosen is still sending its signal.
    for (QAction* old : menu_->actions()) {
        menu_->removeAction(old);
        old->deleteLater();
    }
    for (const auto& row : rows_) {
        auto* item =
            menu_->addAction(symbolIcon(profileIconSymbol(row.icon)), actionText(row.name));
        item->setObjectName(QStringLiteral("profileItem"));
        item->setData(toQString(row.id.uuidString()));
        if (row.id == activeID_) markCurrentChoice(item);
        connect(item, &QAction::triggered, this,
                [this, id = row.id] { store_.selectMouseProfile(id); });
    }
    menu_->addSeparator();
    auto* manage = menu_->addAction(QStringLiteral("Manage Profiles..."));
    manage->setObjectName(QStringLiteral("manageProfiles"));
    connect(manage, &QAction::triggered, this, [this] {
        if (openProfileManager_) openProfileManager_();
    });
}

}  // namespace clikora::ui
