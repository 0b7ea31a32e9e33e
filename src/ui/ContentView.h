#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "app/ContentViewModel.h"
#include "app/MainSection.h"
#include "state/Observable.h"

class QDialog;
class QMessageBox;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace clikora {
class AnalyticsClient;
class AppState;
class MouseDeviceManager;
}  // namespace clikora
namespace clikora::platform {
class Bundle;
class RunLoop;
}  // namespace clikora::platform

namespace clikora::ui {

class PermissionBanner;
class ProfileManagerSheet;
class Sidebar;
class WindowAccessView;

// What the root view works with. `availableVersion` is the update controller's published
// version; `setWindow` receives the window that hosts the view (the main-window store adopts
// it), `showSidebar` and `toggleSidebar` are the store's; any may be empty.
struct ContentViewDependencies {
    AppState& appState;
    MouseDeviceManager& mouseDeviceManager;
    Property<std::optional<std::string>>& availableVersion;
    AnalyticsClient& analytics;
    const platform::Bundle& bundle;
    platform::RunLoop& mainLoop;
    std::function<void(QWidget& window)> setWindow;
    std::function<void()> showSidebar;
    std::function<void()> toggleSidebar;
};

// The main window's root view: the sidebar and the page of the selected section side by side,
// the button that brings a hidden sidebar back, and the sheets and alerts the pages ask for.
// It reports every page change and every appearance as a screen view, and re-reads the input
// permission each time it comes on screen. Main thread only.
class ContentView final : public QWidget {
public:
    // Makes one page; the page may keep the view for its sheets, alerts and banner.
    using PageFactory = std::function<QWidget*(ContentView& view)>;
    // A page without a factory is a placeholder with its title.
    struct Pages {
        PageFactory features;
        PageFactory general;
        PageFactory devices;
        PageFactory activity;
        PageFactory about;
    };

    static constexpr int idealContentWidth = 900;
    static constexpr int idealContentHeight = 760;

    static constexpr std::string_view fixHelpTitle = "Click debounce";
    // The least width of an alert's text, in pixels.
    static constexpr int kAlertTextWidth = 320;
    static constexpr std::string_view fixHelpMessage =
        "Record the mouse buttons that accidentally double-click, then adjust the delay until "
        "accidental repeats stop without making normal clicks feel slow.";
    static constexpr std::string_view updateErrorTitle = "Couldn\u2019t Update Mouse";

    ContentView(ContentViewDependencies dependencies, const Pages& pages,
                QWidget* parent = nullptr);
    ~ContentView() override;

    ContentViewModel& model() { return model_; }
    const ContentViewDependencies& dependencies() const { return dependencies_; }

    Sidebar* sidebar() const { return sidebar_; }
    QSplitter* splitter() const { return splitter_; }
    QWidget* page(MainSection section) const;
    QWidget* currentPage() const;

    // For pages: the warning shown below a page's header while the permission is missing.
    PermissionBanner* permissionBanner(QWidget* parent);
    // Shows `sheet` modal to this window and takes it; it is deleted once closed. Its default
    // button answers Return and Escape cancels it, as dialogs do.
    void presentSheet(QDialog* sheet);
    // The Features page header's menu of profiles; its last item opens the profile manager.
    QWidget* profileHeaderActions(QWidget* parent);
    // The help alert of the Click debounce card.
    void showFixHelp();
    // A window-modal alert with one "OK" button, which Return and Escape both press; `message`
    // is shown as plain text. `onDismiss` runs once when it goes.
    QMessageBox* presentAlert(std::string_view title, const std::string& message,
                              std::function<void()> onDismiss = {});
    // The alert showing how to grant the input permission on this platform.
    void showPermissionGuide();
    // An alert that the user must see once: shown as soon as the view is on screen (now, when
    // it is), never again. `name` names the alert.
    void presentOnceShown(std::string title, std::string message, QString name);

    QMessageBox* updateErrorAlert() const;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makePage(const PageFactory& factory, MainSection section);
    QWidget* makePlaceholderPage(MainSection section);
    void openProfileManager();
    void showUpdateError(const std::optional<std::string>& error);
    bool sidebarCollapsed() const;
    void labelSidebarButton();

    ContentViewDependencies dependencies_;
    ContentViewModel model_;
    WindowAccessView* windowAccess_ = nullptr;
    QToolButton* showSidebarButton_ = nullptr;
    QSplitter* splitter_ = nullptr;
    Sidebar* sidebar_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    std::array<QWidget*, allMainSections.size()> pageBySection_{};
    QPointer<QMessageBox> updateErrorAlert_;
    struct PendingAlert {
        std::string title;
        std::string message;
        QString name;
    };
    std::optional<PendingAlert> pendingAlert_;
    void presentPendingAlert();
    ProfileManagerSheet* profileManager_ = nullptr;
    Subscription selectionSubscription_;
    Subscription updateErrorSubscription_;
};

}  // namespace clikora::ui
