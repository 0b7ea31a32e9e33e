#include "app/ProfileManagerModel.h"

#include "settings/Config.h"
#include "state/AppState.h"

namespace clikora {

ProfileManagerModel::ProfileManagerModel(AppState& store) : store_(store) {
    // Both arrive before the store keeps them, so the model holds its own copies.
    profilesSubscription_ = store_.mouseProfiles.subscribe([this](const auto& profiles) {
        // A setting of one profile: the copy follows it, and the sheet, which shows none of
        // the settings, is not made to look at every row again.
        if (const auto& index = store_.settingsOnlyEditIndex();
            index && *index < profiles.size() && profiles.size() == profiles_.size()) {
            profiles_[*index].settings = profiles[*index].settings;
            return;
        }
        profiles_ = profiles;
        profilesChanged.send();
    });
    activeSubscription_ = store_.activeMouseProfileID.subscribe([this](const Uuid& id) {
        const bool changed = id != activeID_;
        activeID_ = id;
        if (changed) prepare();
        profilesChanged.send();
    });
    prepare();
}

const MouseProfile* ProfileManagerModel::activeProfile() const {
    for (const auto& profile : profiles_) {
        if (profile.id == activeID_) return &profile;
    }
    return nullptr;
}

std::string ProfileManagerModel::activeProfileName() const {
    const auto* profile = activeProfile();
    return profile ? profile->name : std::string(Config::defaultMouseProfileName);
}

void ProfileManagerModel::prepare() {
    selection_ = activeID_;
    nameDraft_ = activeProfileName();
    stateChanged.send();
}

void ProfileManagerModel::select(const std::optional<Uuid>& id) {
    if (!id) return;
    selection_ = *id;
    store_.selectMouseProfile(*id);
    nameDraft_ = activeProfileName();
    stateChanged.send();
}

void ProfileManagerModel::submitRename() {
    store_.renameActiveMouseProfile(nameDraft_);
    nameDraft_ = activeProfileName();
    stateChanged.send();
}

void ProfileManagerModel::add() {
    selection_ = store_.addMouseProfile();
    nameDraft_ = activeProfileName();
    stateChanged.send();
}

void ProfileManagerModel::remove() {
    store_.deleteActiveMouseProfile();
    selection_ = activeID_;
    nameDraft_ = activeProfileName();
    stateChanged.send();
}

void ProfileManagerModel::chooseIcon(const std::string& iconName) {
    store_.updateActiveMouseProfileIcon(iconName);
}

}  // namespace clikora
