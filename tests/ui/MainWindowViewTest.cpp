// The main window frame on Qt, driven by the real stores over simulated services: it hands
// itself to the main-window store as it first comes on screen, and its closing, miniaturising
// and resizing reach the store as the window system's would.
#include "ui/MainWindowView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>

#include "app/AppDelegate.h"
#include "app/MainWindowStore.h"
#include "app/ShellTestSupport.h"
#include "app/UpdateManager.h"
#include "ui/QtWindowApplication.h"

namespace clikora::ui {
namespace {

class MainWindowViewTest : public ::testing::Test, protected testing::ShellWorld {
protected:
    MainWindowViewTest() {
        app = std::make_unique<VornellApp>(
            VornellAppDependencies{
                AppStateDependencies{defaults, loop, interceptor, analytics, accessibility,
                                     loginItem, console, &appearance},
                DeviceManagementDependencies{nullptr, clock, bundle}, updater, qtApplication, [] {},
                [] {}},
            MenuBarManagerMaker{});
        view = std::make_unique<MainWindowView>(
            loop, MainWindowView::Commands{[this] { app->updateManager().checkForUpdates(); },
                                           [] { MainWindowStore::shared()->toggleSidebar(); },
                                           [this] { ++quits; }});
        view->setOnFirstAppear([this](Window& shown) { app->mainWindowStore().setWindow(&shown); });
        view->setOnAppear([this] { app->mainWindowDidAppear(); });
        app->mainWindowStore().deviceUpdatesVisibilityHandler = [this](bool visible) {
            reports.push_back(visible);
        };
    }
    ~MainWindowViewTest() override {
        view->setDelegate(nullptr);
        app->mainWindowStore().window = nullptr;
    }

    QAction* action(const char* name) { return view->findChild<QAction*>(name); }
    int screenViews() const {
        int count = 0;
        for (const auto& name : analytics.eventNames()) count += name == "$screen";
        return count;
    }

    QtWindowApplication qtApplication;
    std::unique_ptr<VornellApp> app;
    std::unique_ptr<MainWindowView> view;
    std::vector<bool> reports;
    int quits = 0;
};

TEST_F(MainWindowViewTest, EveryControlHasItsNameAndTheCommandsTheirTitlesAndKeys) {
    for (QObject* child : view->findChildren<QObject*>()) {
        if (qobject_cast<QWidget*>(child) || qobject_cast<QAction*>(child)) {
            const bool internal = child->objectName().startsWith("qt_");
            if (!internal && !child->inherits("QSplitterHandle") &&
                !child->inherits("QMenuBarExtension")) {
                EXPECT_FALSE(child->objectName().isEmpty())
                    << child->metaObject()->className() << " "
                    << child->property("text").toString().toStdString();
            }
        }
    }
    ASSERT_NE(action("checkForUpdatesAction"), nullptr);
    EXPECT_EQ(action("checkForUpdatesAction")->text(), "Check for Updates...");
    EXPECT_TRUE(action("checkForUpdatesAction")->shortcut().isEmpty());
    EXPECT_EQ(action("toggleSidebarAction")->text(), "Toggle Sidebar");
    EXPECT_EQ(action("toggleSidebarAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));

    action("checkForUpdatesAction")->trigger();
    EXPECT_EQ(updater.calls.back(), "user check");
    action("quitAction")->trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(MainWindowViewTest, TheWindowIsAdoptedAsItComesOnScreenAndSizedShortlyAfter) {
    EXPECT_EQ(app->mainWindowStore().window, nullptr);
    view->show();
    EXPECT_EQ(app->mainWindowStore().window, view.get());
    EXPECT_EQ(view->identifier(), "main-window");
    const QSize room = view->availableContentSize();
    EXPECT_EQ(view->minimumSize(), QSize(760, 600).boundedTo(room));
    EXPECT_EQ(view->maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_EQ(screenViews(), 1);
    clock.advance(0.1);
    const QSize first = QSize(900, 760).boundedTo(room);
    EXPECT_EQ(view->size(), first);
    EXPECT_EQ(defaults.string("com.quenlow.Tarrowby.mainWindowContentSize.v2"),
              QStringLiteral("{%1, %2}").arg(first.width()).arg(first.height()).toStdString());
    EXPECT_TRUE(reports.empty());
}

// The test screen is narrower than the window's first size, as a dense screen at scale 2 is:
// the window opens within the screen, and its minimum lets it be resized there.
TEST_F(MainWindowViewTest, SizesTheScreenCannotHoldAreCutToIt) {
    defaults.set("com.quenlow.Tarrowby.mainWindowContentSize.v2", std::string("{2000, 1500}"));
    view->show();
    const QSize room = view->availableContentSize();
    ASSERT_LT(room.width(), 900);
    EXPECT_EQ(view->size(), room);
    EXPECT_LE(view->minimumWidth(), room.width());
    EXPECT_LE(view->minimumHeight(), room.height());
    EXPECT_EQ(view->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

// A size that filled the screen before the frame was known is cut once it is: the whole frame,
// title bar included, is on the screen.
TEST_F(MainWindowViewTest, TheFramedWindowFitsItsScreen) {
    view->show();
    const QRect available = view->screen()->availableGeometry();
    view->hide();
    view->setMinimumSize(0, 0);
    view->resize(available.size());
    view->move(available.topLeft());
    view->show();
    ASSERT_FALSE(view->windowHandle()->frameMargins().isNull());
    EXPECT_TRUE(available.contains(view->frameGeometry()))
        << view->frameGeometry().y() << "+" << view->frameGeometry().height();
    EXPECT_EQ(view->size(), view->availableContentSize());
}

// Shown again after closing, the window is where it was.
TEST_F(MainWindowViewTest, AWindowShownAgainIsWhereItWasClosed) {
    view->show();
    view->move(20, 0);  // the screen here has room for the window at its least size only
    const QPoint at = view->pos();
    view->close();
    app->appDelegate().applicationShouldHandleReopen(false);
    loop.runPending();
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(view->pos(), at);
}

TEST_F(MainWindowViewTest, ClosingHidesTheWindowMakesAnAccessoryAndShowingBringsItBack) {
    view->show();
    clock.advance(0.1);
    view->close();
    EXPECT_FALSE(view->isVisible());
    loop.runPending();
    EXPECT_EQ(qtApplication.activationPolicy(), ActivationPolicy::accessory);
    EXPECT_EQ(reports, std::vector<bool>{false});

    app->appDelegate().applicationShouldHandleReopen(false);
    loop.runPending();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(qtApplication.activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(reports, (std::vector<bool>{false, true}));
    EXPECT_EQ(screenViews(), 2);  // each coming on screen reports the page once
}

TEST_F(MainWindowViewTest, MiniaturisingReportsAndAResizeByHandIsSavedOnceItSettles) {
    view->show();
    clock.advance(0.1);
    view->showMinimized();
    view->showNormal();
    EXPECT_EQ(reports, (std::vector<bool>{false, true}));

    // A run of resizes by hand: only the last size of the run is saved.
    const std::string first =
        defaults.string("com.quenlow.Tarrowby.mainWindowContentSize.v2").value_or("none");
    const QSize sizes[] = {{770, 620}, {790, 640}};
    for (const QSize& size : sizes) {
        view->resize(size);
        clock.advance(0.1);
    }
    EXPECT_EQ(defaults.string("com.quenlow.Tarrowby.mainWindowContentSize.v2"), first);
    clock.advance(MainWindowView::liveResizeSettleTime);
    EXPECT_EQ(defaults.string("com.quenlow.Tarrowby.mainWindowContentSize.v2"), "{790, 640}");
}

TEST_F(MainWindowViewTest, TheSidebarCommandCollapsesAndRestoresTheFirstColumn) {
    view->show();
    QSplitter* splitter = view->splitter();
    ASSERT_GT(splitter->sizes()[0], 0);
    action("toggleSidebarAction")->trigger();
    EXPECT_EQ(splitter->sizes()[0], 0);
    app->mainWindowStore().showSidebar();
    EXPECT_GT(splitter->sizes()[0], 0);
    app->mainWindowStore().showSidebar();
    EXPECT_GT(splitter->sizes()[0], 0);

    // Hidden and shown again, the column has the width it had.
    QList<int> sizes = splitter->sizes();
    sizes[1] += sizes[0] - 250;
    sizes[0] = 250;
    splitter->setSizes(sizes);
    ASSERT_EQ(splitter->sizes()[0], 250);
    for (int press = 0; press < 2; ++press) action("toggleSidebarAction")->trigger();
    EXPECT_EQ(splitter->sizes()[0], 250);
}

}  // namespace
}  // namespace clikora::ui
