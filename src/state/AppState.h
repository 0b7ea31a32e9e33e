#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analytics/AnalyticsClient.h"
#include "input/InputInterception.h"
#include "platform/Accessibility.h"
#include "platform/Console.h"
#include "platform/Geometry.h"
#include "platform/LoginItem.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/WorkItem.h"
#include "settings/AppTheme.h"
#include "settings/Config.h"
#include "settings/MouseActivityStats.h"
#include "settings/MouseProfile.h"
#include "state/ApplicationAppearance.h"
#include "state/EncodedProfileList.h"
#include "state/MouseActivityInbox.h"
#include "state/Observable.h"

namespace clikora {

// What the settings store works with. `appearance` may be null while there is no application
// object (headless).
struct AppStateDependencies {
    platform::UserDefaults& defaults;
    platform::RunLoop& mainLoop;
    InputInterception& interceptor;
    AnalyticsClient& analytics;
    platform::Accessibility& accessibility;
    platform::LoginItem& loginItem;
    platform::Console& console;
    ApplicationAppearance* appearance = nullptr;
};

// The application's single observable settings store: the active profile's settings mirrored in
// properties of their own, the global settings, the profiles, the activity statistics and the
// Accessibility permission. Main thread only. Every write notifies, publishes, stores and then runs
// the property's change rule (see Property); creating the store runs no rule.
class AppState : public ObservableStore {
public:
    explicit AppState(const AppStateDependencies& dependencies);
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // The store the settings live in; the window keeps its own view choices there too.
    platform::UserDefaults& userDefaults() const { return defaults_; }

    // Undecodable stored profile lists are kept here before a migrated profile replaces them.
    static constexpr std::string_view undecodableMouseProfilesKey =
        Config::undecodableMouseProfilesKey;

private:
    struct Startup;
    AppState(const AppStateDependencies& dependencies, Startup startup);

    platform::UserDefaults& defaults_;
    platform::RunLoop& mainLoop_;
    InputInterception& interceptor_;
    AnalyticsClient& analytics_;
    platform::Accessibility& accessibility_;
    platform::LoginItem& loginItem_;
    platform::Console& console_;
    ApplicationAppearance* appearance_;

public:
    // The properties, in declaration order.
    Property<std::vector<MouseProfile>> mouseProfiles;
    Property<Uuid> activeMouseProfileID;
    Property<std::vector<TargetButton>> targetedButtons;
    Property<bool> isActivated;
    Property<bool> fixDoubleClicksEnabled;
    Property<bool> cmdScrollZoomEnabled;
    Property<bool> smoothScrollEnabled;
    Property<bool> shiftHorizontalScrollEnabled;
    Property<bool> safariNavigationEnabled;
    Property<SmoothScrollSpeed> shiftHorizontalScrollSpeed;
    Property<double> shiftHorizontalScrollCustomSpeed;
    Property<SmoothScrollSpeed> smoothScrollSpeed;
    Property<SmoothScrollSmoothness> smoothScrollSmoothness;
    Property<double> smoothScrollCustomSpeed;
    Property<double> smoothScrollCustomSmoothness;
    Property<CmdScrollZoomSpeed> cmdScrollZoomSpeed;
    Property<double> cmdScrollZoomCustomSpeed;
    Property<ScrollZoomShortcutModifierSet> cmdScrollZoomShortcutModifiers;
    Property<ScrollZoomShortcutModifierSet> horizontalScrollShortcutModifiers;
    Property<bool> mouseWheelOnly;
    Property<bool> isDetecting;
    Property<std::optional<platform::Rect>> stopRecordingButtonFrame;
    Property<bool> accessibilityGranted;
    Property<MouseActivityStats> mouseActivityStats;
    Property<bool> showMenuBarIcon;
    Property<bool> launchAtLogin;
    Property<bool> analyticsTrackingEnabled;
    Property<AppTheme> appTheme;

    // Profiles.
    std::string activeMouseProfileName() const;
    bool canDeleteMouseProfile() const { return mouseProfiles.get().size() > 1; }
    // While `mouseProfiles` publishes a write that changed one profile's settings and nothing
    // else (every id, name and icon and their order as before): that profile's place in the
    // list. A view of the list has nothing to redo then, however many profiles there are.
    const std::optional<std::size_t>& settingsOnlyEditIndex() const { return settingsOnlyEdit_; }
    Uuid addMouseProfile();
    Uuid duplicateActiveMouseProfile();
    void renameActiveMouseProfile(std::string_view name);
    void updateActiveMouseProfileIcon(std::string iconName);
    void deleteActiveMouseProfile();
    void selectMouseProfile(const Uuid& id);
    void resetActiveMouseProfileToDefaults();
    void persistActiveMouseProfile(bool updateInput = true);
    MouseProfileSettings currentMouseProfileSettings() const;
    void applyMouseProfileSettings(const MouseProfileSettings& settings);
    std::string uniqueMouseProfileName(std::string_view name,
                                       const std::optional<Uuid>& excluding) const;

    // Input configuration and interception control.
    void updateMouseInterceptor();
    std::vector<TargetButton> enabledTargetedButtons() const;
    bool hasEnabledInputFeature() const;
    double cmdScrollZoomSensitivity() const;
    double effectiveSmoothScrollSpeed() const;
    double effectiveShiftHorizontalScrollSpeed() const;
    double effectiveSmoothScrollSmoothness() const;
    double smoothScrollSensitivity() const { return effectiveSmoothScrollSmoothness(); }
    ScrollZoomShortcutModifier cmdScrollZoomShortcutModifier() const;
    ScrollZoomShortcutModifier horizontalScrollShortcutModifier() const;
    std::uint64_t cmdScrollZoomShortcutFlags() const;
    std::uint64_t horizontalScrollShortcutFlags() const;
    std::string_view cmdScrollZoomShortcutTitle() const;
    InputConfiguration inputConfiguration() const;
    void setCmdScrollZoomShortcutModifier(ScrollZoomShortcutModifier modifier);
    void setHorizontalScrollShortcutModifier(ScrollZoomShortcutModifier modifier);

    // Activity, permission, login item and theme.
    void recordMouseActivity(const MouseActivityEvent& event);
    void resetMouseActivity();
    void checkAccessibility(bool prompt = false);
    void updateLaunchAtLoginSetting();
    void applyAppTheme();

    // Reads, repairs and writes back the stored profiles; never empty, the identifier always
    // names a listed profile. Says on `console` when stored profiles held more debounced
    // buttons than a profile keeps.
    static std::pair<std::vector<MouseProfile>, Uuid> loadMouseProfiles(
        bool legacyLaunchAtLogin, platform::UserDefaults& defaults,
        platform::Console* console = nullptr);

private:
    struct Lifetime {
        AppState* store;
    };

    auto profileRule(bool updateInput = true);
    template <class Preset>
    void presetRule(const Property<Preset>& preset, Property<double>& custom,
                    double (*number)(Preset));
    const MouseProfile* activeProfile() const;
    void saveCurrentSettingsToActiveMouseProfile();
    void saveMouseProfiles();
    void saveActiveMouseProfileID();
    void stopButtonDetectionIfNeeded();
    void storeMouseActivityStats();
    // Sets the active profile's list entry through `edit` and stores the list. `settingsAlone`
    // says that the edit touches the profile's settings and nothing else.
    template <class Edit>
    void editActiveProfile(Edit&& edit, bool settingsAlone = false);
    void appendAndActivate(MouseProfile profile);

    bool isApplyingMouseProfile_ = false;
    bool hasTrackedFixEnabled_ = false;
    // The profiles' stored form, kept in step with the edits of one profile that the store
    // makes; any other write of the list makes it encode the whole list at the next save.
    EncodedProfileList encodedProfiles_;
    bool editingOneProfile_ = false;
    std::optional<std::size_t> settingsOnlyEdit_;
    Subscription profileListWrites_;
    std::shared_ptr<Lifetime> lifetime_;
    std::shared_ptr<MouseActivityInbox> activityInbox_;
    platform::WorkItem deferredReapplication_;
};

}  // namespace clikora
