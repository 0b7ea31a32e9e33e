#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "state/Observable.h"
#include "ui/SettingsPage.h"

class QLabel;

namespace clikora::platform {
class Bundle;
class UrlOpener;
}  // namespace clikora::platform

namespace clikora::ui {

// What the About page reads and calls.
struct AboutPageDependencies {
    const platform::Bundle& bundle;
    platform::UrlOpener& urlOpener;
    // The update controller's version of an update found, and its user-initiated check.
    Property<std::optional<std::string>>& availableVersion;
    std::function<void()> checkForUpdates;
    // The application icon view, 72 points square here; the page takes it over.
    QWidget* appIcon = nullptr;
    // Shows an alert with a title and a plain-text message; says that a link did not open.
    std::function<void(std::string_view title, const std::string& message)> alert;
};

// The application's icon, name, version and build; the links to the product web site; the
// update check with the version of an update already found.
class AboutPage final : public SettingsPage {
public:
    explicit AboutPage(AboutPageDependencies dependencies, QWidget* parent = nullptr);

private:
    AboutPageDependencies dependencies_;
    QLabel* updateLine_;
    Subscription updateSubscription_;
};

}  // namespace clikora::ui
