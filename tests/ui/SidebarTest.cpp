// The sidebar's width limits on the real splitter, its update mark and its footer.
#include "ui/Sidebar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QTest>

#include "ui/MainWindowWorld.h"
#include "ui/SplitViewWidthAccessor.h"

namespace clikora::testing {
namespace {

class SidebarTest : public ::testing::Test, protected MainWindowWorld {
protected:
    int sidebarWidth() const { return view->splitter()->sizes().value(0); }

    // Puts the column at `width` as a drag beyond the limits would, before they are held.
    void putColumnAt(int width) {
        QWidget* column = view->splitter()->widget(0);
        column->setMinimumWidth(0);
        column->setMaximumWidth(QWIDGETSIZE_MAX);
        const int total = view->splitter()->sizes().value(0) + view->splitter()->sizes().value(1);
        view->splitter()->setSizes({width, total - width});
        ASSERT_EQ(sidebarWidth(), width);
    }
};

TEST_F(SidebarTest, OnScreenTheColumnIsHeldBetweenItsLimitsAtItsDefaultWidth) {
    showWindow();
    clock.advance(ui::SplitViewWidthAccessView::secondCheckDelay);
    QWidget* column = view->splitter()->widget(0);
    EXPECT_EQ(column, view->sidebar());
    EXPECT_EQ(column->minimumWidth(), 220);
    EXPECT_EQ(column->maximumWidth(), 260);
    EXPECT_EQ(sidebarWidth(), 240);
}

TEST_F(SidebarTest, AColumnOutsideTheLimitsGoesBackToTheDefaultOneInsideStays) {
    showWindow();
    clock.advance(ui::SplitViewWidthAccessView::secondCheckDelay);
    const struct {
        int width;
        int after;
    } cases[] = {{219, 240}, {261, 240}, {220, 220}, {260, 260}, {250, 250},
                 {200, 240}, {400, 240}, {0, 0}};  // a collapsed sidebar stays collapsed
    for (const auto& c : cases) {
        putColumnAt(c.width);
        view->sidebar()->widthAccess()->apply();
        EXPECT_EQ(sidebarWidth(), c.after) << c.width;
    }
}

// Every rebuild of the sidebar checks again, on the next turn and a moment later.
TEST_F(SidebarTest, ARebuildChecksTheWidthAgain) {
    showWindow();
    clock.advance(ui::SplitViewWidthAccessView::secondCheckDelay);
    putColumnAt(300);
    updates.availableVersion.set("2.1");
    EXPECT_EQ(sidebarWidth(), 300);  // not within the change itself
    clock.settle();
    EXPECT_EQ(sidebarWidth(), 240);

    putColumnAt(200);
    view->model().selectedSection.set(MainSection::about);
    clock.advance(ui::SplitViewWidthAccessView::secondCheckDelay);
    EXPECT_EQ(sidebarWidth(), 240);
}

// Only the About row carries the dot, while any version (an empty one too) is known; white
// on the selected row, the accent colour otherwise.
TEST_F(SidebarTest, TheAboutRowCarriesTheUpdateMarkWhileAnUpdateIsKnown) {
    auto& content = showWindow();
    ui::Sidebar& sidebar = *content.sidebar();
    QLabel* mark = sidebar.updateMark(MainSection::about);
    ASSERT_NE(mark, nullptr);
    const auto description = [&](MainSection section) {
        for (int row = 0; row < sidebar.list()->count(); ++row) {
            if (availableMainSections[std::size_t(row)] == section) {
                return sidebar.list()->item(row)->data(Qt::AccessibleDescriptionRole).toString();
            }
        }
        return QString("missing");
    };

    EXPECT_FALSE(mark->isVisible());
    EXPECT_EQ(description(MainSection::about), "");
    for (const std::string version : {"2.0", ""}) {
        updates.availableVersion.set(version);
        EXPECT_TRUE(mark->isVisible()) << version;
        EXPECT_EQ(mark->size(), QSize(7, 7));
        EXPECT_EQ(description(MainSection::about), "New version available");
        for (const MainSection other : {MainSection::general, MainSection::features,
                                        MainSection::devices, MainSection::activity}) {
            EXPECT_EQ(sidebar.updateMark(other), nullptr);
            EXPECT_EQ(description(other), "");
        }
    }
    const QString accent = content.palette().color(QPalette::Highlight).name();
    EXPECT_TRUE(mark->styleSheet().contains(accent)) << mark->styleSheet().toStdString();
    content.model().selectedSection.set(MainSection::about);
    EXPECT_TRUE(mark->styleSheet().contains(QColor(Qt::white).name()));

    updates.availableVersion.set(std::nullopt);
    EXPECT_FALSE(mark->isVisible());
    EXPECT_EQ(description(MainSection::about), "");
}

// A click below the rows keeps the shown page's row selected.
TEST_F(SidebarTest, AClickOnTheEmptyPartKeepsTheShownPageMarked) {
    showWindow();
    view->model().selectedSection.set(MainSection::devices);
    auto* list = view->sidebar()->findChild<QListWidget*>("sectionList");
    ASSERT_NE(list, nullptr);
    QListWidgetItem* last = list->item(list->count() - 1);
    const QPoint below(list->viewport()->width() / 2, list->visualItemRect(last).bottom() + 20);
    ASSERT_LT(below.y(), list->viewport()->height());
    ASSERT_FALSE(list->itemAt(below));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    const auto selected = list->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front()->data(Qt::UserRole).toString(), "devices");
    EXPECT_EQ(view->model().selectedSection.get(), MainSection::devices);
}

TEST_F(SidebarTest, TheFooterShowsTheNameAndTheShortVersion) {
    bundle.setInfo("CFBundleShortVersionString", std::string("1.0"));
    auto& content = showWindow();
    auto* footer = content.sidebar()->footer();
    EXPECT_EQ(footer->findChild<QLabel*>("appName")->text(), "Clikora");
    EXPECT_FALSE(footer->findChild<QLabel*>("appName")->wordWrap());
    EXPECT_EQ(footer->findChild<QLabel*>("appVersion")->text(), "Version 1.0");
    EXPECT_EQ(footer->findChild<QWidget*>("appIcon")->size(), QSize(48, 48));
}

}  // namespace
}  // namespace clikora::testing
