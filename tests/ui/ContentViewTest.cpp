// The main window's root view with the real stores: the page switch and its screen views, the
// window hand-over, the alerts and sheets.
#include "ui/ContentView.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>

#include "ui/MainWindowWorld.h"
#include "ui/PermissionBanner.h"
#include "ui/Sidebar.h"

namespace clikora::testing {
namespace {

class ContentViewTest : public ::testing::Test, protected MainWindowWorld {};

int rowOf(MainSection section) {
    for (std::size_t i = 0; i < availableMainSections.size(); ++i) {
        if (availableMainSections[i] == section) return int(i);
    }
    return -1;
}

void click(QWidget* target) {
    const QPointF inside(target->width() / 2.0, target->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, inside, target->mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, target->mapToGlobal(inside),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

TEST_F(ContentViewTest, OpensOnFeaturesAndReportsItOnceWhenItComesOnScreen) {
    auto& content = makeWindow();
    EXPECT_TRUE(screenNames().empty());  // made is not yet shown
    showWindow();
    EXPECT_EQ(content.currentPage(), content.page(MainSection::features));
    EXPECT_EQ(content.sidebar()->list()->currentRow(), rowOf(MainSection::features));
    EXPECT_EQ(screenNames(), std::vector<std::string>{"Features"});
}

// Every row of the sidebar shows its page and sends one screen view named by its title; the
// row already chosen sends none.
TEST_F(ContentViewTest, EachSectionShowsItsPageAndSendsOneScreenView) {
    auto& content = showWindow();
    QListWidget* list = content.sidebar()->list();
    const struct {
        MainSection section;
        const char* name;
    } cases[] = {{MainSection::general, "General"},
                 {MainSection::devices, "Devices"},
                 {MainSection::activity, "Activity"},
                 {MainSection::about, "About"},
                 {MainSection::features, "Features"}};
    for (const auto& c : cases) {
        const auto before = screenNames().size();
        list->setCurrentRow(rowOf(c.section));
        EXPECT_EQ(content.currentPage(), content.page(c.section)) << c.name;
        EXPECT_EQ(content.model().selectedSection.get(), c.section) << c.name;
        ASSERT_EQ(screenNames().size(), before + 1) << c.name;
        EXPECT_EQ(screenNames().back(), c.name);

        content.model().selectedSection.set(c.section);  // the same section again
        EXPECT_EQ(screenNames().size(), before + 1) << c.name;
    }
}

TEST_F(ContentViewTest, NoSectionShowsFeatures) {
    auto& content = showWindow();
    content.sidebar()->list()->setCurrentRow(rowOf(MainSection::activity));
    content.model().selectedSection.set(std::nullopt);
    EXPECT_EQ(content.currentPage(), content.page(MainSection::features));
    EXPECT_EQ(screenNames().back(), "Features");
    EXPECT_EQ(content.sidebar()->list()->currentRow(), rowOf(MainSection::features));
}

// Clicking the footer, on its name or on its blank part, opens About.
TEST_F(ContentViewTest, TheSidebarFooterLeadsToAbout) {
    auto& content = showWindow();
    for (QWidget* target : {content.sidebar()->footer()->findChild<QWidget*>("appName"),
                            content.sidebar()->footer()}) {
        content.model().selectedSection.set(MainSection::general);
        click(target);
        EXPECT_EQ(content.currentPage(), content.page(MainSection::about));
        EXPECT_EQ(content.sidebar()->list()->currentRow(), rowOf(MainSection::about));
        EXPECT_EQ(screenNames().back(), "About");
    }
}

// Each opening re-reads the permission without the system's prompt and reports the current
// page; the window manager restoring the window is no new opening.
TEST_F(ContentViewTest, EachOpeningRereadsThePermissionAndReportsTheCurrentPage) {
    accessibility.setTrusted(false);
    auto& content = showWindow();
    content.model().selectedSection.set(MainSection::activity);
    window->close();
    accessibility.setTrusted(true);  // granted in the system's settings meanwhile
    window->show();
    clock.settle();
    EXPECT_TRUE(appState->accessibilityGranted.get());
    EXPECT_EQ(accessibility.promptCount(), 0);
    EXPECT_EQ(count("accessibility_granted"), 1u);
    EXPECT_EQ(screenNames(), (std::vector<std::string>{"Features", "Activity", "Activity"}));
}

TEST_F(ContentViewTest, HandsItsWindowOverOnceItIsOnScreenAndAgainInAnotherWindow) {
    auto& content = makeWindow();
    EXPECT_TRUE(reportedWindows.empty());
    showWindow();
    EXPECT_EQ(reportedWindows, std::vector<QWidget*>{window.get()});
    window->hide();
    window->show();
    content.model().selectedSection.set(MainSection::general);  // the view updates
    EXPECT_EQ(reportedWindows.size(), 1u);

    QMainWindow other;
    other.setCentralWidget(window->takeCentralWidget());
    EXPECT_EQ(reportedWindows.size(), 1u);  // taken out, not yet in a window on screen
    other.show();
    EXPECT_EQ(reportedWindows, (std::vector<QWidget*>{window.get(), &other}));
    other.takeCentralWidget();
    window->setCentralWidget(&content);
}

// The button hides a shown sidebar and brings a collapsed one back, and says which it does.
TEST_F(ContentViewTest, TheToolbarButtonAsksTheStoreForTheSidebar) {
    auto& content = showWindow();
    auto* button = content.findChild<QToolButton*>("showSidebarButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "Hide Sidebar");
    EXPECT_EQ(button->accessibleName(), "Hide Sidebar");
    button->click();
    EXPECT_EQ(toggleSidebarCalls, 1);
    EXPECT_EQ(showSidebarCalls, 0);

    const QList<int> sizes = content.splitter()->sizes();
    content.splitter()->setSizes({0, sizes[0] + sizes[1]});
    EXPECT_EQ(button->toolTip(), "Show Sidebar");
    EXPECT_EQ(button->accessibleName(), "Show Sidebar");
    button->click();
    EXPECT_EQ(showSidebarCalls, 1);
    EXPECT_EQ(toggleSidebarCalls, 1);
}

// The window's size range is its own, fitted to the screen; the view fills any window, down to
// one that a 1280 by 720 screen at scale 2 can hold.
TEST_F(ContentViewTest, TheViewFillsTheWindowWhateverItsSize) {
    auto& content = makeWindow();
    EXPECT_EQ(content.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_LE(content.minimumSizeHint().width(), 640);
    EXPECT_LE(content.minimumSizeHint().height(), 300);
    EXPECT_EQ(content.sizeHint(), QSize(900, 760));
}

// Pages come from the factories; a missing one is a placeholder with its title.
TEST_F(ContentViewTest, PagesComeFromTheirFactories) {
    ui::ContentView* seen = nullptr;
    ui::ContentView::Pages pages;
    pages.general = [&](ui::ContentView& owner) {
        seen = &owner;
        auto* page = new QWidget;
        page->setObjectName("standInGeneral");
        return page;
    };
    auto& content = showWindow(pages);
    EXPECT_EQ(seen, &content);
    EXPECT_EQ(content.page(MainSection::general)->objectName(), "standInGeneral");
    EXPECT_EQ(content.page(MainSection::devices)->objectName(), "page_devices");
    EXPECT_NE(content.page(MainSection::devices)->findChild<QLabel*>("pageTitle_devices"), nullptr);
}

// The Features page's header carries the profile menu; its last item opens the profile manager
// over the window, prepared for the active profile.
TEST_F(ContentViewTest, TheFeaturesHeaderOpensTheProfileManager) {
    auto& content = showWindow({});
    QWidget* features = content.page(MainSection::features);
    auto* manage = features->findChild<QAction*>("manageProfiles");
    ASSERT_NE(manage, nullptr);
    EXPECT_EQ(content.page(MainSection::general)->findChild<QAction*>("manageProfiles"), nullptr);
    manage->trigger();
    QDialog* sheet = content.findChild<QDialog*>("profileManagerSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    sheet->reject();
    manage->trigger();
    EXPECT_EQ(content.findChildren<QDialog*>("profileManagerSheet").size(), 1);
    sheet->reject();
}

QMessageBox* openAlert(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && top->isVisible()) return qobject_cast<QMessageBox*>(top);
    }
    return nullptr;
}

QString message(QMessageBox* alert) {
    return alert->informativeText();
}

TEST_F(ContentViewTest, AFailedDeviceWriteShowsItsTextUntilAcknowledged) {
    auto& content = showWindow();
    const std::string error = "DPI <b>12000</b> is not supported & was not written.";
    devices->updateError.set(error);
    QMessageBox* alert = content.updateErrorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), QString::fromUtf8("Couldn\u2019t Update Mouse"));
    EXPECT_EQ(message(alert), QString::fromStdString(error));
    EXPECT_EQ(alert->findChild<QLabel*>("qt_msgbox_informativelabel")->textFormat(), Qt::PlainText);

    press(alert, Qt::Key_Return);  // OK is the default
    EXPECT_EQ(devices->updateError.get(), std::nullopt);
    flushDeletions();
    EXPECT_EQ(content.updateErrorAlert(), nullptr);

    devices->updateError.set("");  // present but empty: still shown, with an empty message
    ASSERT_NE(content.updateErrorAlert(), nullptr);
    EXPECT_EQ(message(content.updateErrorAlert()), "");
    press(content.updateErrorAlert(), Qt::Key_Escape);
    EXPECT_EQ(devices->updateError.get(), std::nullopt);
}

TEST_F(ContentViewTest, TheUpdateErrorAlertGoesWhenTheStoreClearsTheError) {
    auto& content = showWindow();
    devices->updateError.set("The mouse did not answer.");
    QPointer<QMessageBox> alert = content.updateErrorAlert();
    ASSERT_TRUE(alert);
    devices->clearUpdateError();
    EXPECT_FALSE(alert->isVisible());
    flushDeletions();
    EXPECT_FALSE(alert);
    EXPECT_EQ(devices->updateError.get(), std::nullopt);
}

TEST_F(ContentViewTest, TheClickDebounceHelpIsAWindowModalAlert) {
    auto& content = showWindow();
    content.showFixHelp();
    QMessageBox* alert = openAlert("fixHelpAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->parentWidget(), window.get());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), "Click debounce");
    EXPECT_EQ(message(alert),
              "Record the mouse buttons that accidentally double-click, then adjust the delay "
              "until accidental repeats stop without making normal clicks feel slow.");
    // As wide as a desktop's alerts: the title has room in the title bar.
    EXPECT_GE(alert->width(), ui::ContentView::kAlertTextWidth);
    EXPECT_GE(alert->width(), alert->fontMetrics().horizontalAdvance(alert->windowTitle()) + 100);
    press(alert, Qt::Key_Escape);
    EXPECT_FALSE(alert->isVisible());
}

// An alert the user must see (the settings file kept aside at the start) waits for the window,
// comes once, and not again when the window comes back.
TEST_F(ContentViewTest, AnAlertToSeeOnceWaitsForTheWindowAndComesOnce) {
    makeWindow({});
    view->presentOnceShown("Settings Could Not Be Read", "Kept as ~/.config/x.json.unreadable-1.",
                           "settingsFileAlert");
    clock.settle();
    EXPECT_EQ(openAlert("settingsFileAlert"), nullptr) << "nothing before the window shows";

    showWindow();
    QMessageBox* alert = openAlert("settingsFileAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->parentWidget(), window.get());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), "Settings Could Not Be Read");
    EXPECT_EQ(message(alert), "Kept as ~/.config/x.json.unreadable-1.");
    // A screen reader finds an alert that reads its title and its message.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(alert);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::AlertMessage);
    EXPECT_NE(read->text(QAccessible::Help).indexOf("unreadable-1"), -1)
        << read->text(QAccessible::Help).toStdString();
    EXPECT_NE(read->text(QAccessible::Name).indexOf("Settings Could Not Be Read"), -1)
        << read->text(QAccessible::Name).toStdString();
    press(alert, Qt::Key_Return);
    flushDeletions();
    EXPECT_EQ(openAlert("settingsFileAlert"), nullptr);

    window->hide();
    showWindow();
    EXPECT_EQ(openAlert("settingsFileAlert"), nullptr) << "told once";

    // Asked for while on screen: at once.
    view->presentOnceShown("Later", "Now.", "laterAlert");
    clock.settle();
    ASSERT_NE(openAlert("laterAlert"), nullptr);
    press(openAlert("laterAlert"), Qt::Key_Escape);
}

// A page's sheet is modal to the window; Return presses its default button, Escape cancels.
TEST_F(ContentViewTest, SheetsAreWindowModalAndAnswerReturnAndEscape) {
    auto& content = showWindow();
    for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
        auto* sheet = new QDialog;
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet);
        QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        int result = -1;
        QObject::connect(sheet, &QDialog::finished, [&](int r) { result = r; });
        QPointer<QDialog> guard(sheet);
        content.presentSheet(sheet);
        EXPECT_EQ(sheet->parentWidget(), window.get());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(sheet->isVisible());
        press(sheet, key);
        EXPECT_EQ(result, key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected);
        flushDeletions();
        EXPECT_FALSE(guard);
    }
}

}  // namespace
}  // namespace clikora::testing
