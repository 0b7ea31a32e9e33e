#pragma once

#include <memory>
#include <vector>

#include "settings/TargetButton.h"
#include "state/Observable.h"
#include "ui/SettingsPage.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

class QTimer;

namespace clikora {
class AppState;
class InputInterception;
namespace features {
class ButtonRecording;
}
}  // namespace clikora
namespace clikora::platform {
class RunLoop;
class UrlOpener;
}  // namespace clikora::platform

namespace clikora::ui {

class ContentView;
class TargetButtonRow;

// What the Features page reads and calls; recording starts and stops the input service's
// button detection, the report link goes to the URL opener.
struct FeaturesPageDependencies {
    AppState& appState;
    InputInterception& interceptor;
    platform::RunLoop& mainLoop;
    platform::UrlOpener& urlOpener;
};

// The Features page: its header with the profile menu, the permission banner, and one card per
// input feature, every control bound to the settings store. Main thread only.
class FeaturesPage final : public SettingsPage {
public:
    FeaturesPage(FeaturesPageDependencies dependencies, ContentView& view,
                 QWidget* parent = nullptr);
    ~FeaturesPage() override;

private:
    QWidget* makeClickDebounceCard();
    QWidget* makeZoomCard();
    QWidget* makeSmoothScrollCard();
    QWidget* makeHorizontalScrollCard();
    QWidget* makeSafariCard();
    void showButtons(const std::vector<TargetButton>& buttons);
    void showDetecting(bool detecting);
    void drawSpinner();

    FeaturesPageDependencies dependencies_;
    ContentView& view_;
    std::unique_ptr<features::ButtonRecording> recording_;
    QVBoxLayout* buttonList_ = nullptr;
    QWidget* emptyRow_ = nullptr;
    std::vector<TargetButtonRow*> rows_;
    QPushButton* recordButton_ = nullptr;
    // Turns the small spinner beside "Stop Recording" while recording, and only then.
    QTimer* spinner_ = nullptr;
    int spinnerAngle_ = 0;
    QLabel* recordingHint_ = nullptr;
    QPushButton* reportLink_ = nullptr;
    std::vector<Subscription> subscriptions_;
};

}  // namespace clikora::ui
