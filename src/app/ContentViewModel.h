#pragma once

#include <optional>
#include <string>

#include "app/MainSection.h"
#include "state/Observable.h"

namespace clikora {

class AnalyticsClient;
class AppState;

// What the main window's root view decides without drawing: the selected page, the screen view
// sent for every page change and every appearance, and the permission re-read on appearance.
// Main thread only.
class ContentViewModel final : public ObservableStore {
public:
    ContentViewModel(AppState& appState, AnalyticsClient& analytics);
    ContentViewModel(const ContentViewModel&) = delete;
    ContentViewModel& operator=(const ContentViewModel&) = delete;

    // Not persisted: every new window opens on Features; none counts as Features. A write of
    // another value sends one screen view, a write of the same value none.
    Property<std::optional<MainSection>> selectedSection;

    // The page the detail column shows.
    MainSection shownSection() const {
        return selectedSection.get().value_or(MainSection::features);
    }

    // Each time the window comes on screen: the permission is read again without the system's
    // prompt, then the shown page is reported.
    void appear();
    void trackScreenView(MainSection section);

    // The text of the alert that shows a failed device write.
    static std::string updateErrorMessage(const std::optional<std::string>& error);

private:
    AppState& appState_;
    AnalyticsClient& analytics_;
};

}  // namespace clikora
