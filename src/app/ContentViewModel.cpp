#include "app/ContentViewModel.h"

#include "analytics/AnalyticsClient.h"
#include "state/AppState.h"

namespace clikora {

ContentViewModel::ContentViewModel(AppState& appState, AnalyticsClient& analytics)
    : selectedSection(*this, MainSection::features,
                      [this](const std::optional<MainSection>& old) {
                          if (selectedSection.get() != old) trackScreenView(shownSection());
                      }),
      appState_(appState),
      analytics_(analytics) {}

void ContentViewModel::appear() {
    appState_.checkAccessibility(false);
    trackScreenView(shownSection());
}

void ContentViewModel::trackScreenView(MainSection section) {
    analytics_.screen(std::string(title(section)));
}

std::string ContentViewModel::updateErrorMessage(const std::optional<std::string>& error) {
    return error.value_or("The setting could not be changed.");
}

}  // namespace clikora
