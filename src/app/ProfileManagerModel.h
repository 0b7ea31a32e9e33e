#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/MouseProfile.h"
#include "state/Observable.h"
#include "support/Uuid.h"

namespace clikora {

class AppState;

// The profile manager sheet without its widgets: the list's highlight, the name field's draft and
// the sheet's actions, each one store operation followed by a refresh of the two from the store.
// The editor always edits the store's active profile. When the active profile changes from
// elsewhere (the tray's profile submenu) the sheet prepares itself again, so a draft typed for
// one profile is never submitted as the name of another. Main thread only.
class ProfileManagerModel {
public:
    explicit ProfileManagerModel(AppState& store);
    ProfileManagerModel(const ProfileManagerModel&) = delete;
    ProfileManagerModel& operator=(const ProfileManagerModel&) = delete;

    const std::optional<Uuid>& selection() const { return selection_; }
    const std::string& nameDraft() const { return nameDraft_; }
    // Typing in the name field; reaches the store only through `submitRename()`.
    void setNameDraft(std::string text) { nameDraft_ = std::move(text); }

    // The store's profiles and active profile as last published.
    const std::vector<MouseProfile>& profiles() const { return profiles_; }
    const Uuid& activeProfileID() const { return activeID_; }
    const MouseProfile* activeProfile() const;
    std::string activeProfileName() const;

    // Highlight the active profile and put its name in the field.
    void prepare();
    // A row chosen in the list: that profile becomes active at once; an absent row is ignored.
    void select(const std::optional<Uuid>& id);
    void submitRename();
    void add();
    void remove();
    void chooseIcon(const std::string& iconName);

    // Sent after the highlight or the draft changed by anything but `setNameDraft`.
    Signal<> stateChanged;
    // Sent after the store published a new profile list or active profile; not for a change of
    // one profile's settings, which the copy takes in quietly.
    Signal<> profilesChanged;

private:
    AppState& store_;
    std::optional<Uuid> selection_;
    std::string nameDraft_;
    std::vector<MouseProfile> profiles_;
    Uuid activeID_;
    Subscription profilesSubscription_;
    Subscription activeSubscription_;
};

}  // namespace clikora
