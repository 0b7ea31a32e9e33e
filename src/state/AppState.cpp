#include "state/AppState.h"

#include <algorithm>

#include "settings/Config.h"
#include "support/JsonCoding.h"
#include "support/Text.h"

namespace clikora {

namespace {

constexpr std::string_view kIsActivatedKey = "isActivated";
constexpr std::string_view kMouseActivityStatsKey = "mouseActivityStats";

platform::Bytes bytesOf(const std::string& text) {
    return platform::Bytes(text.begin(), text.end());
}

std::string_view textOf(const platform::Bytes& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace

// Start-up values, computed before the properties exist so that they are set directly: no
// notification and no change rule runs while the store is created.
struct AppState::Startup {
    std::vector<MouseProfile> profiles;
    Uuid activeID;
    MouseProfileSettings settings;
    bool accessibilityGranted = false;
    bool mouseWheelOnly = Config::defaultMouseWheelOnly;
    bool analyticsTrackingEnabled = Config::defaultAnalyticsTrackingEnabled;
    AppTheme appTheme = Config::defaultAppTheme;
    bool isActivated = false;
    MouseActivityStats stats;

    static Startup load(const AppStateDependencies& d) {
        Startup s;
        s.accessibilityGranted = d.accessibility.isProcessTrusted(false);
        const bool legacyLaunchAtLogin =
            d.loginItem.isAvailable() &&
            d.loginItem.status() == platform::LoginItem::Status::enabled;
        std::tie(s.profiles, s.activeID) =
            loadMouseProfiles(legacyLaunchAtLogin, d.defaults, &d.console);
        auto active = std::find_if(s.profiles.begin(), s.profiles.end(),
                                   [&](const MouseProfile& p) { return p.id == s.activeID; });
        s.settings = active->settings.normalized();

        if (auto value = d.defaults.object(Config::mouseWheelOnlyKey); value && value->isBool()) {
            s.mouseWheelOnly = *value->asBool();
        }
        if (d.defaults.objectExists(Config::analyticsTrackingKey)) {
            s.analyticsTrackingEnabled = d.defaults.boolValue(Config::analyticsTrackingKey);
        }
        if (auto text = d.defaults.object(Config::appThemeKey); text && text->isString()) {
            s.appTheme = fromRaw<AppTheme>(*text->asString()).value_or(Config::defaultAppTheme);
        }
        s.isActivated = d.defaults.boolValue(kIsActivatedKey);
        if (auto data = d.defaults.data(kMouseActivityStatsKey)) {
            if (auto stats = MouseActivityStats::decode(textOf(*data))) s.stats = std::move(*stats);
        }
        return s;
    }
};

// The rule of a profile setting: save the profile and, unless told otherwise, re-send the input
// configuration.
auto AppState::profileRule(bool updateInput) {
    return [this, updateInput](const auto&) { persistActiveMouseProfile(updateInput); };
}

// A preset other than "custom" first writes its number into the companion custom number (whose
// own rule saves and re-sends), then the preset's profile rule runs.
template <class Preset>
void AppState::presetRule(const Property<Preset>& preset, Property<double>& custom,
                          double (*number)(Preset)) {
    if (preset.get() != Preset::custom) custom.set(number(preset.get()));
    persistActiveMouseProfile();
}

AppState::AppState(const AppStateDependencies& dependencies)
    : AppState(dependencies, Startup::load(dependencies)) {}

AppState::AppState(const AppStateDependencies& d, Startup s)
    : defaults_(d.defaults),
      mainLoop_(d.mainLoop),
      interceptor_(d.interceptor),
      analytics_(d.analytics),
      accessibility_(d.accessibility),
      loginItem_(d.loginItem),
      console_(d.console),
      appearance_(d.appearance),
      mouseProfiles(*this, std::move(s.profiles)),
      activeMouseProfileID(*this, s.activeID),
      targetedButtons(*this, s.settings.targetedButtons, profileRule()),
      isActivated(*this, s.isActivated,
                  [this](const auto&) {
                      defaults_.set(kIsActivatedKey, isActivated.get());
                      updateMouseInterceptor();
                  }),
      fixDoubleClicksEnabled(*this, s.settings.fixDoubleClicksEnabled, profileRule()),
      cmdScrollZoomEnabled(*this, s.settings.cmdScrollZoomEnabled, profileRule()),
      smoothScrollEnabled(*this, s.settings.smoothScrollEnabled, profileRule()),
      shiftHorizontalScrollEnabled(*this, s.settings.shiftHorizontalScrollEnabled, profileRule()),
      safariNavigationEnabled(
          *this,
          s.settings.safariNavigationEnabled.value_or(Config::defaultSafariNavigationEnabled),
          profileRule()),
      shiftHorizontalScrollSpeed(*this, s.settings.shiftHorizontalScrollSpeed,
                                 [this](const auto&) {
                                     presetRule(shiftHorizontalScrollSpeed,
                                                shiftHorizontalScrollCustomSpeed, speed);
                                 }),
      shiftHorizontalScrollCustomSpeed(*this, s.settings.shiftHorizontalScrollCustomSpeed,
                                       profileRule()),
      smoothScrollSpeed(
          *this, s.settings.smoothScrollSpeed,
          [this](const auto&) { presetRule(smoothScrollSpeed, smoothScrollCustomSpeed, speed); }),
      smoothScrollSmoothness(*this, s.settings.smoothScrollSmoothness,
                             [this](const auto&) {
                                 presetRule(smoothScrollSmoothness, smoothScrollCustomSmoothness,
                                            sensitivity);
                             }),
      smoothScrollCustomSpeed(*this, s.settings.smoothScrollCustomSpeed, profileRule()),
      smoothScrollCustomSmoothness(*this, s.settings.smoothScrollCustomSmoothness, profileRule()),
      cmdScrollZoomSpeed(*this, s.settings.cmdScrollZoomSpeed,
                         [this](const auto&) {
                             presetRule(cmdScrollZoomSpeed, cmdScrollZoomCustomSpeed, sensitivity);
                         }),
      cmdScrollZoomCustomSpeed(*this, s.settings.cmdScrollZoomCustomSpeed, profileRule()),
      cmdScrollZoomShortcutModifiers(*this, s.settings.cmdScrollZoomShortcutModifiers,
                                     profileRule()),
      horizontalScrollShortcutModifiers(*this, s.settings.horizontalScrollShortcutModifiers,
                                        profileRule()),
      mouseWheelOnly(*this, s.mouseWheelOnly,
                     [this](const auto&) {
                         defaults_.set(Config::mouseWheelOnlyKey, mouseWheelOnly.get());
                         updateMouseInterceptor();
                     }),
      isDetecting(*this, false),
      stopRecordingButtonFrame(*this, std::nullopt),
      accessibilityGranted(*this, s.accessibilityGranted,
                           [this](bool wasGranted) {
                               if (!wasGranted && accessibilityGranted.get()) {
                                   analytics_.capture("accessibility_granted");
                               }
                               updateMouseInterceptor();
                           }),
      mouseActivityStats(*this, std::move(s.stats),
                         [this](const auto&) { storeMouseActivityStats(); }),
      showMenuBarIcon(*this, s.settings.showMenuBarIcon, profileRule(false)),
      launchAtLogin(*this, s.settings.launchAtLogin,
                    [this](const auto&) {
                        persistActiveMouseProfile(false);
                        updateLaunchAtLoginSetting();
                    }),
      analyticsTrackingEnabled(*this, s.analyticsTrackingEnabled,
                               [this](const auto&) {
                                   // The client reads the stored opt-in when it activates.
                                   defaults_.set(Config::analyticsTrackingKey,
                                                 analyticsTrackingEnabled.get());
                                   analytics_.setAnalyticsEnabled(analyticsTrackingEnabled.get());
                               }),
      appTheme(*this, s.appTheme,
               [this](const auto&) {
                   defaults_.set(Config::appThemeKey, std::string(rawValue(appTheme.get())));
                   applyAppTheme();
               }),
      lifetime_(std::make_shared<Lifetime>(Lifetime{this})) {
    profileListWrites_ = mouseProfiles.subscribe([this](const auto&) {
        if (!editingOneProfile_) encodedProfiles_.invalidate();
    });
    // Reports arrive on the thread of the taps; they are recorded in a later turn of the main
    // loop, never inside the tap callback.
    activityInbox_ = MouseActivityInbox::make(
        mainLoop_, [this](const MouseActivityEvent& e) { recordMouseActivity(e); });
    interceptor_.setActivityHandler(
        [inbox = activityInbox_](const MouseActivityEvent& e) { inbox->push(e); });
    if (isActivated.get()) {
        deferredReapplication_ = mainLoop_.postAfter(0.5, [this] { updateMouseInterceptor(); });
    }
    applyAppTheme();
}

AppState::~AppState() {
    activityInbox_->close();
    lifetime_->store = nullptr;
    deferredReapplication_.cancel();
}

// MARK: Profiles

std::pair<std::vector<MouseProfile>, Uuid> AppState::loadMouseProfiles(
    bool legacyLaunchAtLogin, platform::UserDefaults& defaults, platform::Console* console) {
    const auto stored = defaults.object(Config::mouseProfilesKey);
    std::optional<std::vector<MouseProfile>> decoded;
    std::size_t droppedButtons = 0;
    if (stored && stored->isData()) {
        // One profile at a time: a long list never stands in memory as one tree.
        std::vector<MouseProfile> list;
        const bool read =
            json::forEachArrayElement(textOf(*stored->asData()), [&](const json::Json& element) {
                list.push_back(MouseProfile::fromJson(element));
                if (const json::Json* settings = json::optionalMember(element, "settings")) {
                    droppedButtons += MouseProfileSettings::excessTargetedButtons(*settings);
                }
            });
        if (read) decoded = std::move(list);
    }
    if (decoded && droppedButtons > 0 && console) {
        console->print(
            "Stored profiles list more debounced buttons than a mouse has: kept the "
            "first " +
            std::to_string(MouseProfileSettings::maxTargetedButtons) + " of each, dropped " +
            std::to_string(droppedButtons) + ".");
    }

    if (decoded && !decoded->empty()) {
        auto& profiles = *decoded;
        for (std::size_t i = 0; i < profiles.size(); ++i) {
            auto& profile = profiles[i];
            profile.name = trimmed(profile.name);
            if (profile.name.empty()) {
                profile.name = i == 0 ? std::string(Config::defaultMouseProfileName)
                                      : "Mouse " + std::to_string(i + 1);
            }
            profile.settings = profile.settings.normalized();
        }
        Uuid activeID = profiles.front().id;
        if (auto text = defaults.string(Config::activeMouseProfileIDKey)) {
            if (auto id = Uuid::parse(*text);
                id && std::any_of(profiles.begin(), profiles.end(),
                                  [&](const MouseProfile& p) { return p.id == *id; })) {
                activeID = *id;
            }
        }
        if (auto text = json::encodeList(profiles)) {
            defaults.set(Config::mouseProfilesKey, bytesOf(*text));
        }
        defaults.set(Config::activeMouseProfileIDKey, activeID.uuidString());
        return {std::move(profiles), activeID};
    }

    // Something is stored that this version cannot read (a newer version's list, say): keep it,
    // so that replacing it by a migrated profile never destroys a user's profiles without a trace.
    if (stored && !decoded) defaults.set(undecodableMouseProfilesKey, *stored);

    MouseProfile profile{Uuid::random(), std::string(Config::defaultMouseProfileName),
                         std::string(MouseProfile::defaultIconName),
                         MouseProfileSettings::legacy(legacyLaunchAtLogin, defaults)};
    std::vector<MouseProfile> profiles{profile};
    if (auto text = json::encodeList(profiles)) {
        defaults.set(Config::mouseProfilesKey, bytesOf(*text));
    }
    defaults.set(Config::activeMouseProfileIDKey, profile.id.uuidString());
    return {std::move(profiles), profile.id};
}

const MouseProfile* AppState::activeProfile() const {
    const auto& profiles = mouseProfiles.get();
    auto it = std::find_if(profiles.begin(), profiles.end(), [&](const MouseProfile& p) {
        return p.id == activeMouseProfileID.get();
    });
    return it == profiles.end() ? nullptr : &*it;
}

// Edits the one profile where it is kept and encodes it alone: with many profiles, a change of a
// setting costs what it costs with one.
template <class Edit>
void AppState::editActiveProfile(Edit&& edit, bool settingsAlone) {
    const MouseProfile* active = activeProfile();
    if (!active) return;
    const auto index = static_cast<std::size_t>(active - mouseProfiles.get().data());
    editingOneProfile_ = true;
    const auto outer = std::exchange(
        settingsOnlyEdit_, settingsAlone ? std::optional<std::size_t>(index) : std::nullopt);
    mouseProfiles.editInPlace([&](std::vector<MouseProfile>& profiles) { edit(profiles[index]); });
    settingsOnlyEdit_ = outer;
    editingOneProfile_ = false;
    if (encodedProfiles_.isValid()) encodedProfiles_.replace(index, mouseProfiles.get()[index]);
    saveMouseProfiles();
}

std::string AppState::activeMouseProfileName() const {
    const auto* profile = activeProfile();
    return profile ? profile->name : std::string(Config::defaultMouseProfileName);
}

void AppState::appendAndActivate(MouseProfile profile) {
    const Uuid id = profile.id;
    const MouseProfileSettings settings = profile.settings;
    mouseProfiles.modify([&](auto& profiles) { profiles.push_back(std::move(profile)); });
    activeMouseProfileID.set(id);
    saveMouseProfiles();
    saveActiveMouseProfileID();
    applyMouseProfileSettings(settings);
}

Uuid AppState::addMouseProfile() {
    stopButtonDetectionIfNeeded();
    const Uuid id = Uuid::random();
    const std::string wanted = "Mouse " + std::to_string(mouseProfiles.get().size() + 1);
    appendAndActivate(MouseProfile{id, uniqueMouseProfileName(wanted, std::nullopt),
                                   std::string(MouseProfile::defaultIconName),
                                   MouseProfileSettings::defaults()});
    return id;
}

Uuid AppState::duplicateActiveMouseProfile() {
    stopButtonDetectionIfNeeded();
    const std::string base = activeMouseProfileName() + " Copy";
    const Uuid id = Uuid::random();
    const auto* source = activeProfile();
    appendAndActivate(MouseProfile{id, uniqueMouseProfileName(base, std::nullopt),
                                   source ? source->iconName : std::nullopt,
                                   currentMouseProfileSettings()});
    return id;
}

void AppState::renameActiveMouseProfile(std::string_view name) {
    const std::string wanted = trimmed(name);
    if (wanted.empty()) return;
    const std::string unique = uniqueMouseProfileName(wanted, activeMouseProfileID.get());
    editActiveProfile([&](MouseProfile& profile) { profile.name = unique; });
}

void AppState::updateActiveMouseProfileIcon(std::string iconName) {
    editActiveProfile([&](MouseProfile& profile) { profile.iconName = std::move(iconName); });
}

void AppState::deleteActiveMouseProfile() {
    const auto& current = mouseProfiles.get();
    if (current.size() <= 1) return;
    const auto* active = activeProfile();
    if (!active) return;
    stopButtonDetectionIfNeeded();
    auto profiles = current;
    const auto index = static_cast<std::size_t>(active - current.data());
    profiles.erase(profiles.begin() + static_cast<std::ptrdiff_t>(index));
    const MouseProfile next = profiles[std::min(index, profiles.size() - 1)];
    mouseProfiles.set(std::move(profiles));
    activeMouseProfileID.set(next.id);
    saveMouseProfiles();
    saveActiveMouseProfileID();
    applyMouseProfileSettings(next.settings);
}

void AppState::selectMouseProfile(const Uuid& id) {
    if (id == activeMouseProfileID.get()) return;
    const auto& profiles = mouseProfiles.get();
    auto it = std::find_if(profiles.begin(), profiles.end(),
                           [&](const MouseProfile& p) { return p.id == id; });
    if (it == profiles.end()) return;
    const MouseProfileSettings settings = it->settings;
    stopButtonDetectionIfNeeded();
    activeMouseProfileID.set(id);
    saveActiveMouseProfileID();
    applyMouseProfileSettings(settings);
}

void AppState::resetActiveMouseProfileToDefaults() {
    stopButtonDetectionIfNeeded();
    editActiveProfile(
        [](MouseProfile& profile) { profile.settings = MouseProfileSettings::defaults(); }, true);
    applyMouseProfileSettings(MouseProfileSettings::defaults());
}

void AppState::persistActiveMouseProfile(bool updateInput) {
    if (isApplyingMouseProfile_) return;
    saveCurrentSettingsToActiveMouseProfile();
    if (updateInput) updateMouseInterceptor();
}

void AppState::saveCurrentSettingsToActiveMouseProfile() {
    const MouseProfileSettings settings = currentMouseProfileSettings();
    editActiveProfile([&](MouseProfile& profile) { profile.settings = settings; }, true);
}

MouseProfileSettings AppState::currentMouseProfileSettings() const {
    MouseProfileSettings s;
    s.targetedButtons = targetedButtons.get();
    s.fixDoubleClicksEnabled = fixDoubleClicksEnabled.get();
    s.cmdScrollZoomEnabled = cmdScrollZoomEnabled.get();
    s.cmdScrollZoomSpeed = cmdScrollZoomSpeed.get();
    s.cmdScrollZoomCustomSpeed = cmdScrollZoomCustomSpeed.get();
    s.cmdScrollZoomShortcutModifiers = cmdScrollZoomShortcutModifiers.get();
    s.smoothScrollEnabled = smoothScrollEnabled.get();
    s.smoothScrollSpeed = smoothScrollSpeed.get();
    s.smoothScrollSmoothness = smoothScrollSmoothness.get();
    s.smoothScrollCustomSpeed = smoothScrollCustomSpeed.get();
    s.smoothScrollCustomSmoothness = smoothScrollCustomSmoothness.get();
    s.shiftHorizontalScrollEnabled = shiftHorizontalScrollEnabled.get();
    s.shiftHorizontalScrollSpeed = shiftHorizontalScrollSpeed.get();
    s.shiftHorizontalScrollCustomSpeed = shiftHorizontalScrollCustomSpeed.get();
    s.horizontalScrollShortcutModifiers = horizontalScrollShortcutModifiers.get();
    s.safariNavigationEnabled = safariNavigationEnabled.get();
    s.showMenuBarIcon = showMenuBarIcon.get();
    s.launchAtLogin = launchAtLogin.get();
    return s.normalized();
}

void AppState::applyMouseProfileSettings(const MouseProfileSettings& given) {
    const MouseProfileSettings s = given.normalized();
    isApplyingMouseProfile_ = true;
    // Each preset goes before its custom number: the preset's rule overwrites the number, and
    // the next write restores the one the profile stores.
    targetedButtons.set(s.targetedButtons);
    fixDoubleClicksEnabled.set(s.fixDoubleClicksEnabled);
    cmdScrollZoomEnabled.set(s.cmdScrollZoomEnabled);
    cmdScrollZoomSpeed.set(s.cmdScrollZoomSpeed);
    cmdScrollZoomCustomSpeed.set(s.cmdScrollZoomCustomSpeed);
    cmdScrollZoomShortcutModifiers.set(s.cmdScrollZoomShortcutModifiers);
    smoothScrollEnabled.set(s.smoothScrollEnabled);
    smoothScrollSpeed.set(s.smoothScrollSpeed);
    smoothScrollSmoothness.set(s.smoothScrollSmoothness);
    smoothScrollCustomSpeed.set(s.smoothScrollCustomSpeed);
    smoothScrollCustomSmoothness.set(s.smoothScrollCustomSmoothness);
    shiftHorizontalScrollEnabled.set(s.shiftHorizontalScrollEnabled);
    shiftHorizontalScrollSpeed.set(s.shiftHorizontalScrollSpeed);
    shiftHorizontalScrollCustomSpeed.set(s.shiftHorizontalScrollCustomSpeed);
    horizontalScrollShortcutModifiers.set(s.horizontalScrollShortcutModifiers);
    safariNavigationEnabled.set(
        s.safariNavigationEnabled.value_or(Config::defaultSafariNavigationEnabled));
    showMenuBarIcon.set(s.showMenuBarIcon);
    launchAtLogin.set(s.launchAtLogin);
    isApplyingMouseProfile_ = false;
    updateMouseInterceptor();
}

// The bytes are joined when the settings need them, once for a burst of changes.
void AppState::saveMouseProfiles() {
    if (!encodedProfiles_.isValid()) encodedProfiles_.reset(mouseProfiles.get());
    defaults_.setProduced(Config::mouseProfilesKey, encodedProfiles_.producer());
}

void AppState::saveActiveMouseProfileID() {
    defaults_.set(Config::activeMouseProfileIDKey, activeMouseProfileID.get().uuidString());
}

std::string AppState::uniqueMouseProfileName(std::string_view name,
                                             const std::optional<Uuid>& excluding) const {
    std::string base = trimmed(name);
    if (base.empty()) base = "Mouse";
    const auto& profiles = mouseProfiles.get();
    const auto taken = [&](const std::string& candidate) {
        return std::any_of(profiles.begin(), profiles.end(), [&](const MouseProfile& p) {
            return (!excluding || p.id != *excluding) && p.name == candidate;
        });
    };
    if (!taken(base)) return base;
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        if (!taken(candidate)) return candidate;
    }
}

void AppState::stopButtonDetectionIfNeeded() {
    if (!isDetecting.get()) return;
    isDetecting.set(false);
    interceptor_.stopDetection();
}

// MARK: Input configuration

std::vector<TargetButton> AppState::enabledTargetedButtons() const {
    return fixDoubleClicksEnabled.get() ? targetedButtons.get() : std::vector<TargetButton>{};
}

bool AppState::hasEnabledInputFeature() const {
    return (fixDoubleClicksEnabled.get() && !targetedButtons.get().empty()) ||
           cmdScrollZoomEnabled.get() || smoothScrollEnabled.get() ||
           shiftHorizontalScrollEnabled.get() || safariNavigationEnabled.get();
}

double AppState::cmdScrollZoomSensitivity() const {
    const auto preset = cmdScrollZoomSpeed.get();
    return preset == CmdScrollZoomSpeed::custom ? cmdScrollZoomCustomSpeed.get()
                                                : sensitivity(preset);
}

double AppState::effectiveSmoothScrollSpeed() const {
    const auto preset = smoothScrollSpeed.get();
    return preset == SmoothScrollSpeed::custom ? smoothScrollCustomSpeed.get() : speed(preset);
}

double AppState::effectiveShiftHorizontalScrollSpeed() const {
    const auto preset = shiftHorizontalScrollSpeed.get();
    return preset == SmoothScrollSpeed::custom ? shiftHorizontalScrollCustomSpeed.get()
                                               : speed(preset);
}

double AppState::effectiveSmoothScrollSmoothness() const {
    const auto preset = smoothScrollSmoothness.get();
    return preset == SmoothScrollSmoothness::custom ? smoothScrollCustomSmoothness.get()
                                                    : sensitivity(preset);
}

ScrollZoomShortcutModifier AppState::cmdScrollZoomShortcutModifier() const {
    return firstBySortOrder(cmdScrollZoomShortcutModifiers.get(),
                            ScrollZoomShortcutModifier::command);
}

ScrollZoomShortcutModifier AppState::horizontalScrollShortcutModifier() const {
    return firstBySortOrder(horizontalScrollShortcutModifiers.get(),
                            ScrollZoomShortcutModifier::shift);
}

std::uint64_t AppState::cmdScrollZoomShortcutFlags() const {
    return flag(cmdScrollZoomShortcutModifier());
}

std::uint64_t AppState::horizontalScrollShortcutFlags() const {
    return flag(horizontalScrollShortcutModifier());
}

std::string_view AppState::cmdScrollZoomShortcutTitle() const {
    return title(cmdScrollZoomShortcutModifier());
}

InputConfiguration AppState::inputConfiguration() const {
    return InputConfiguration{
        enabledTargetedButtons(),
        cmdScrollZoomEnabled.get(),
        cmdScrollZoomSensitivity(),
        cmdScrollZoomShortcutFlags(),
        mouseWheelOnly.get(),
        shiftHorizontalScrollEnabled.get(),
        effectiveShiftHorizontalScrollSpeed(),
        horizontalScrollShortcutFlags(),
        safariNavigationEnabled.get(),
        smoothScrollEnabled.get(),
        effectiveSmoothScrollSpeed(),
        effectiveSmoothScrollSmoothness(),
    };
}

void AppState::setCmdScrollZoomShortcutModifier(ScrollZoomShortcutModifier modifier) {
    cmdScrollZoomShortcutModifiers.set({modifier});
}

void AppState::setHorizontalScrollShortcutModifier(ScrollZoomShortcutModifier modifier) {
    horizontalScrollShortcutModifiers.set({modifier});
}

void AppState::updateMouseInterceptor() {
    const bool mayRun = accessibilityGranted.get() && hasEnabledInputFeature();
    if (!mayRun) {
        interceptor_.stop();
        hasTrackedFixEnabled_ = false;
        // Its rule calls back in here; the flag is cleared last.
        if (isActivated.get()) isActivated.set(false);
        return;
    }
    if (!isActivated.get()) {
        // The rule of the flag calls back in here, and that call starts interception.
        isActivated.set(true);
        return;
    }
    interceptor_.start(inputConfiguration());
    if (!hasTrackedFixEnabled_) {
        hasTrackedFixEnabled_ = true;
        analytics_.capture("fix_enabled",
                           {{"fix_double_clicks_enabled", fixDoubleClicksEnabled.get()},
                            {"cmd_scroll_zoom_enabled", cmdScrollZoomEnabled.get()},
                            {"smooth_scroll_enabled", smoothScrollEnabled.get()},
                            {"shift_horizontal_scroll_enabled", shiftHorizontalScrollEnabled.get()},
                            {"safari_navigation_enabled", safariNavigationEnabled.get()},
                            {"targeted_button_count",
                             static_cast<std::int64_t>(enabledTargetedButtons().size())}});
    }
}

// MARK: Activity, permission, login item and theme

void AppState::recordMouseActivity(const MouseActivityEvent& event) {
    MouseActivityStats stats = mouseActivityStats.get();
    stats.record(event, Date{mainLoop_.clock().absoluteSeconds()});
    mouseActivityStats.set(std::move(stats));
}

// Encoding the whole log at every click would cost more the longer the log is; the defaults
// encode a snapshot when they need the bytes, once for a burst of clicks.
void AppState::storeMouseActivityStats() {
    defaults_.setProduced(
        kMouseActivityStatsKey,
        [stats = std::make_shared<const MouseActivityStats>(
             mouseActivityStats.get())]() -> std::optional<platform::PropertyValue> {
            // Statistics that cannot be encoded leave the stored ones in place.
            auto text = json::encode(*stats);
            if (!text) return std::nullopt;
            return bytesOf(*text);
        });
}

void AppState::resetMouseActivity() {
    mouseActivityStats.set(MouseActivityStats{});
}

void AppState::checkAccessibility(bool prompt) {
    accessibilityGranted.set(accessibility_.isProcessTrusted(prompt));
}

void AppState::updateLaunchAtLoginSetting() {
    if (!loginItem_.isAvailable()) return;
    using Status = platform::LoginItem::Status;
    const Status status = loginItem_.status();
    std::optional<platform::ServiceError> failure;
    std::string operation;
    if (launchAtLogin.get()) {
        if (status != Status::enabled) {
            operation = "register";
            failure = loginItem_.registerItem();
        }
    } else if (status == Status::enabled) {
        operation = "unregister";
        failure = loginItem_.unregisterItem();
    }
    if (!failure) return;
    console_.print("Failed to update login item status: " + failure->description);
    // The report names the operation and the cause only: a path would carry the user's name.
    const std::string reported =
        failure->reason.empty() ? operation : operation + ": " + failure->reason;
    analytics_.captureException(
        ReportedError{failure->typeName, reported, reported},
        {{"context", "launch_at_login"}, {"launch_at_login_enabled", launchAtLogin.get()}});
}

void AppState::applyAppTheme() {
    mainLoop_.post([weak = std::weak_ptr<Lifetime>(lifetime_)] {
        auto lifetime = weak.lock();
        if (!lifetime || !lifetime->store || !lifetime->store->appearance_) return;
        AppState& store = *lifetime->store;
        store.appearance_->setAppearance(nsAppearance(store.appTheme.get()));
    });
}

}  // namespace clikora
