#include "ui/ContentView.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/PermissionBannerText.h"
#include "app/SidebarRules.h"
#include "devices/MouseDeviceManager.h"
#include "platform/Bundle.h"
#include "ui/PageHeader.h"
#include "ui/PermissionBanner.h"
#include "ui/PlainText.h"
#include "ui/ProfileHeaderMenu.h"
#include "ui/ProfileManagerSheet.h"
#include "ui/SettingsPage.h"
#include "ui/Sidebar.h"
#include "ui/Symbols.h"
#include "ui/WindowAccessor.h"

namespace clikora::ui {

namespace {

constexpr int toolbarSymbolSize = 16;
constexpr int pageSpacing = 20;

std::size_t indexOf(MainSection section) {
    return std::size_t(section);
}

}  // namespace

ContentView::ContentView(ContentViewDependencies dependencies, const Pages& pages, QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      model_(dependencies_.appState, dependencies_.analytics) {
    setObjectName("contentView");
    // The window sets the size range, fitted to its screen; the view fills whatever it is given.

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName("toolbar");
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(8, 4, 8, 4);
    showSidebarButton_ = new QToolButton(toolbar);
    showSidebarButton_->setObjectName("showSidebarButton");
    const QIcon symbol = symbolIcon("sidebar.left");
    if (symbol.isNull()) {
        showSidebarButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    } else {
        showSidebarButton_->setIcon(symbol);
        showSidebarButton_->setIconSize(QSize(toolbarSymbolSize, toolbarSymbolSize));
        showSidebarButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    showSidebarButton_->setAutoRaise(true);
    // It brings a collapsed sidebar back and, while the sidebar shows, hides it; its name says
    // which it does now.
    connect(showSidebarButton_, &QToolButton::clicked, this, [this] {
        const auto& act =
            sidebarCollapsed() ? dependencies_.showSidebar : dependencies_.toggleSidebar;
        if (act) act();
    });
    toolbarLayout->addWidget(showSidebarButton_);
    toolbarLayout->addStretch(1);
    layout->addWidget(toolbar);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName("mainSplitter");
    splitter_->setChildrenCollapsible(true);
    sidebar_ = new Sidebar(model_, dependencies_.availableVersion, dependencies_.bundle,
                           dependencies_.mainLoop, splitter_);
    auto* detail = new QWidget(splitter_);
    detail->setObjectName("detail");
    detail->setBackgroundRole(QPalette::Window);
    detail->setAutoFillBackground(true);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    pages_ = new QStackedWidget(detail);
    pages_->setObjectName("pages");
    detailLayout->addWidget(pages_);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail);
    sidebar_->installEventFilter(this);
    labelSidebarButton();
    splitter_->setCollapsible(1, false);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    const int sidebarWidth = int(SidebarWidths{}.defaultWidth);
    splitter_->setSizes({sidebarWidth, idealContentWidth - sidebarWidth});
    layout->addWidget(splitter_, 1);

    // The pages in declaration order, each made once and kept, so that a page left and
    // chosen again shows the stores as they are now without being rebuilt.
    const std::array<const PageFactory*, allMainSections.size()> factories{
        &pages.features, &pages.general, &pages.devices, &pages.activity, &pages.about};
    for (const MainSection section : allMainSections) {
        QWidget* page = makePage(*factories[indexOf(section)], section);
        pageBySection_[indexOf(section)] = page;
        pages_->addWidget(page);
    }

    windowAccess_ = new WindowAccessView(
        [this](QWidget& window) {
            if (dependencies_.setWindow) dependencies_.setWindow(window);
        },
        this);

    selectionSubscription_ =
        model_.selectedSection.subscribe([this](const std::optional<MainSection>& section) {
            const QSignalBlocker blocker(pages_);
            pages_->setCurrentWidget(page(section.value_or(MainSection::features)));
        });
    updateErrorSubscription_ = dependencies_.mouseDeviceManager.updateError.subscribe(
        [this](const std::optional<std::string>& error) { showUpdateError(error); });
}

ContentView::~ContentView() {
    updateErrorSubscription_.cancel();
    selectionSubscription_.cancel();
    if (updateErrorAlert_) updateErrorAlert_->disconnect(this);
}

// The splitter keeps a collapsed sidebar's size and moves it out of sight: its share says.
bool ContentView::sidebarCollapsed() const {
    return !sidebar_ || !sidebar_->isVisible() || splitter_->sizes().value(0) == 0;
}

void ContentView::labelSidebarButton() {
    const QString label =
        sidebarCollapsed() ? QStringLiteral("Show Sidebar") : QStringLiteral("Hide Sidebar");
    if (showSidebarButton_->accessibleName() == label) return;
    showSidebarButton_->setToolTip(label);
    showSidebarButton_->setAccessibleName(label);
    if (showSidebarButton_->icon().isNull()) showSidebarButton_->setText(label);
}

bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sidebar_) {
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Move:
            case QEvent::Show:
            case QEvent::Hide:
                labelSidebarButton();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* ContentView::page(MainSection section) const {
    return pageBySection_[indexOf(section)];
}

QWidget* ContentView::currentPage() const {
    return pages_->currentWidget();
}

QMessageBox* ContentView::updateErrorAlert() const {
    return updateErrorAlert_;
}

QSize ContentView::sizeHint() const {
    return {idealContentWidth, idealContentHeight};
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show is the window manager restoring the window, not a new appearance.
    if (!event->spontaneous()) model_.appear();
    if (pendingAlert_) presentPendingAlert();
}

void ContentView::presentOnceShown(std::string title, std::string message, QString name) {
    pendingAlert_ = PendingAlert{std::move(title), std::move(message), std::move(name)};
    if (isVisible()) presentPendingAlert();
}

void ContentView::presentPendingAlert() {
    // In a later turn of the loop: a window-modal alert needs its window on screen first.
    dependencies_.mainLoop.post([view = QPointer<ContentView>(this)] {
        if (!view || !view->pendingAlert_ || !view->isVisible()) return;
        const PendingAlert alert = std::move(*view->pendingAlert_);
        view->pendingAlert_.reset();
        view->presentAlert(alert.title, alert.message)->setObjectName(alert.name);
    });
}

QWidget* ContentView::makePage(const PageFactory& factory, MainSection section) {
    QWidget* page = factory ? factory(*this) : nullptr;
    if (!page) page = makePlaceholderPage(section);
    if (page->objectName().isEmpty()) page->setObjectName("page_" + toQString(rawValue(section)));
    return page;
}

// A page without its own view is shown as its title.
QWidget* ContentView::makePlaceholderPage(MainSection section) {
    auto* page = new SettingsPage(pageSpacing);
    page->setObjectName("page_" + toQString(rawValue(section)));
    auto* header = new PageHeader(toQString(title(section)), QString(), page);
    header->findChild<QLabel*>(QStringLiteral("pageTitle"))
        ->setObjectName("pageTitle_" + toQString(rawValue(section)));
    page->column()->addWidget(header);
    page->column()->addStretch(1);
    return page;
}

QWidget* ContentView::profileHeaderActions(QWidget* parent) {
    return new ProfileHeaderMenu(
        dependencies_.appState, [this] { openProfileManager(); }, parent);
}

void ContentView::openProfileManager() {
    if (!profileManager_) profileManager_ = new ProfileManagerSheet(dependencies_.appState, this);
    profileManager_->present();
}

PermissionBanner* ContentView::permissionBanner(QWidget* parent) {
    return new PermissionBanner(
        dependencies_.appState, [this] { showPermissionGuide(); }, parent);
}

void ContentView::presentSheet(QDialog* sheet) {
    sheet->setParent(window(), sheet->windowFlags() | Qt::Sheet);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

QMessageBox* ContentView::presentAlert(std::string_view title, const std::string& message,
                                       std::function<void()> onDismiss) {
    auto* alert = new QMessageBox(window());
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::NoIcon);
    alert->setWindowTitle(toQString(title));
    alert->setTextFormat(Qt::PlainText);
    alert->setText(toQString(title));
    // As wide as a desktop's alerts, so that the title bar holds the title and the message
    // reads in a few lines: on its own the box is only as wide as its heading.
    if (auto* heading = alert->findChild<QLabel*>("qt_msgbox_label")) {
        const QFont bold = [&] {
            QFont font = heading->font();
            font.setBold(true);
            return font;
        }();
        heading->setMinimumWidth(
            std::max(kAlertTextWidth, QFontMetrics(bold).horizontalAdvance(alert->text()) + 120));
    }
    alert->setInformativeText(QString::fromStdString(message));
    // The message may come from outside (a device's error): never read as markup.
    if (auto* informative = alert->findChild<QLabel*>("qt_msgbox_informativelabel")) {
        informative->setTextFormat(Qt::PlainText);
    }
    QPushButton* ok = alert->addButton(QMessageBox::Ok);
    ok->setObjectName("alertOkButton");
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    connect(alert, &QMessageBox::finished, this, [onDismiss = std::move(onDismiss)] {
        if (onDismiss) onDismiss();
    });
    alert->open();
    return alert;
}

void ContentView::showFixHelp() {
    presentAlert(fixHelpTitle, std::string(fixHelpMessage))->setObjectName("fixHelpAlert");
}

void ContentView::showPermissionGuide() {
    presentAlert(PermissionBannerText::guideTitle,
                 PermissionBannerText::guideMessage(dependencies_.bundle.accessGrantCommand()))
        ->setObjectName("permissionGuideAlert");
}

// The alert follows the device store: shown while it holds an error, and acknowledging it
// clears the error. An alert already up keeps the message it was built with.
void ContentView::showUpdateError(const std::optional<std::string>& error) {
    MouseDeviceManager& devices = dependencies_.mouseDeviceManager;
    if (!error) {
        if (QMessageBox* alert = updateErrorAlert_) {
            alert->disconnect(this);  // the store is clearing already
            alert->done(QMessageBox::Ok);
        }
        return;
    }
    if (updateErrorAlert_) return;
    updateErrorAlert_ =
        presentAlert(updateErrorTitle, ContentViewModel::updateErrorMessage(error), [&devices] {
            if (devices.updateError.get()) devices.clearUpdateError();
        });
    updateErrorAlert_->setObjectName("updateErrorAlert");
}

}  // namespace clikora::ui
