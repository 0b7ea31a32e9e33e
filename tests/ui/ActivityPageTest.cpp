#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPointer>
#include <QPushButton>

#include "state/AppStateTestSupport.h"
#include "ui/ActivityPage.h"
#include "ui/PageTestSupport.h"

namespace clikora::testing {
namespace {

using B = MouseActivityButton;

class ActivityPageTest : public AppStateFixture {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        store = makeStore();
        page = std::make_unique<ui::ActivityPage>(*store);
        page->resize(900, 900);
        page->show();
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    static MouseActivityLogEntry entry(B button, MouseActivityKind kind,
                                       std::optional<std::int64_t> gap) {
        MouseActivityLogEntry e;
        e.id = Uuid::random();
        e.button = button;
        e.kind = kind;
        e.gapMs = gap;
        e.debounceTimeMs = 200;
        return e;
    }
    QPushButton* reset() { return child<QPushButton>(page.get(), "resetActivity"); }
    QList<QWidget*> logRows() { return page->findChildren<QWidget*>("logRow"); }
    // The log's rows as the list shows them, top to bottom.
    QList<QWidget*> shownLogRows() {
        QList<QWidget*> rows;
        auto* list = child(page.get(), "logList");
        if (!list) return rows;
        for (int i = 0; i < list->layout()->count(); ++i) {
            QWidget* widget = list->layout()->itemAt(i)->widget();
            if (widget && widget->objectName() == "logRow") rows << widget;
        }
        return rows;
    }
    QString totalClicks() {
        return child<QLabel>(child(page.get(), "totalClicks"), "value")->text();
    }
    void click(B button, std::int64_t gap) {
        store->recordMouseActivity(MouseActivityEvent::protectedClick(button, gap, 200));
    }

    std::unique_ptr<AppState> store;
    std::unique_ptr<ui::ActivityPage> page;
};

TEST_F(ActivityPageTest, EmptyStatisticsShowOnlyTheEmptyCard) {
    EXPECT_FALSE(reset()->isEnabled());
    EXPECT_NE(child(page.get(), "emptyActivityCard"), nullptr);
    EXPECT_EQ(child(page.get(), "statisticsCard"), nullptr);
    EXPECT_EQ(child(page.get(), "logCard"), nullptr);
    const auto texts = visibleTexts(page.get());
    EXPECT_TRUE(texts.contains("No activity for Click debounce yet"));
    EXPECT_TRUE(texts.contains("Activity appears after protected mouse buttons are used."));
}

TEST_F(ActivityPageTest, CountersRowsAndLog) {
    MouseActivityStats stats;
    stats.protectedClicks = 1234;
    stats.preventedDoubleClicks = 2;
    stats.leftClicks = 1000;
    stats.sideClicks = 236;
    stats.logs = {entry(B::left, MouseActivityKind::preventedDoubleClick, 84),
                  entry(B::middle, MouseActivityKind::protectedClick, 5),
                  entry(B::side, MouseActivityKind::protectedClick, std::nullopt),
                  entry(B::left, MouseActivityKind::protectedClick, 0)};
    store->mouseActivityStats.set(stats);
    store->targetedButtons.set({TargetButton{25, 4, 200}, TargetButton{1, 0, 200}});

    EXPECT_TRUE(reset()->isEnabled());
    EXPECT_EQ(child<QLabel>(child(page.get(), "totalClicks"), "value")->text(), "1,234");
    EXPECT_EQ(child<QLabel>(child(page.get(), "preventedClicks"), "value")->text(), "2");

    auto rowText = [&](const char* name, const char* label) {
        auto* row = child(page.get(), name);
        return row ? child<QLabel>(row, label)->text() : QString("(none)");
    };
    // Rows in the order of the targeted buttons, each with its class counter.
    QStringList rowOrder;
    for (auto* widget : page->findChildren<QWidget*>()) {
        if (widget->objectName().startsWith("buttonRow_")) rowOrder << widget->objectName();
    }
    EXPECT_EQ(rowOrder, QStringList({"buttonRow_side", "buttonRow_left"}));
    EXPECT_EQ(rowText("buttonRow_side", "title"), "Side buttons");
    EXPECT_EQ(rowText("buttonRow_side", "count"), "236");
    EXPECT_EQ(rowText("buttonRow_left", "count"), "1,000");
    EXPECT_EQ(child(page.get(), "buttonRow_middle"), nullptr);

    // The middle click is not shown: no middle button is targeted.
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 3);
    struct Shown {
        const char* kind;
        const char* button;
        const char* gap;
        const char* symbol;
    };
    const Shown shown[] = {
        {"Prevented repeat", "Left", "84 ms", "shield.fill"},
        {"Protected click", "Side", "First click", "cursorarrow.click"},
        {"Protected click", "Left", "0 ms", "cursorarrow.click"},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(child<QLabel>(rows[i], "kind")->text(), shown[i].kind);
        EXPECT_EQ(child<QLabel>(rows[i], "button")->text(), shown[i].button);
        EXPECT_EQ(child<QLabel>(rows[i], "gap")->text(), shown[i].gap);
        EXPECT_EQ(child<QLabel>(rows[i], "delay")->text(), "debounce 200 ms");
        EXPECT_EQ(child<QLabel>(rows[i], "kindSymbol")->property("symbolName").toString(),
                  shown[i].symbol);
    }
    EXPECT_EQ(page->findChildren<QWidget*>("logDivider").size(), 2);

    // Targeting a middle button brings its logged click back.
    store->targetedButtons.set({TargetButton{25, 2, 200}});
    EXPECT_EQ(logRows().size(), 1);
    EXPECT_EQ(page->findChildren<QWidget*>("logDivider").size(), 0);
}

TEST_F(ActivityPageTest, ClicksWithoutTargetedButtons) {
    MouseActivityStats stats;
    stats.protectedClicks = 3;
    stats.logs = {entry(B::left, MouseActivityKind::protectedClick, 10)};
    store->mouseActivityStats.set(stats);
    EXPECT_TRUE(visibleTexts(page.get()).contains("No buttons selected in Click debounce."));
    EXPECT_NE(child(page.get(), "logList"), nullptr);
    EXPECT_TRUE(logRows().isEmpty());
}

TEST_F(ActivityPageTest, ResetClearsAndPersists) {
    store->targetedButtons.set({TargetButton{1, 0, 200}});
    store->recordMouseActivity(
        MouseActivityEvent::protectedClick(MouseActivityButton::left, 90, 200));
    ASSERT_TRUE(reset()->isEnabled());
    reset()->click();
    EXPECT_TRUE(store->mouseActivityStats.get().isEmpty());
    EXPECT_FALSE(reset()->isEnabled());
    EXPECT_NE(child(page.get(), "emptyActivityCard"), nullptr);
    ASSERT_TRUE(defaults.object("mouseActivityStats"));
    EXPECT_NE(textOf(*defaults.object("mouseActivityStats")).find("\"protectedClicks\":0"),
              std::string_view::npos);
}

TEST_F(ActivityPageTest, AClickAddsOneRowOnTopAndKeepsTheOthers) {
    store->targetedButtons.set({TargetButton{1, 0, 200}});
    for (std::size_t i = 0; i < MouseActivityStats::maxLogEntries; ++i) click(B::left, 300);
    const auto before = shownLogRows();
    ASSERT_EQ(before.size(), qsizetype(MouseActivityStats::maxLogEntries));
    QPointer<QWidget> oldest = before.back();

    click(B::left, 42);
    const auto after = shownLogRows();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(child<QLabel>(after.front(), "gap")->text(), "42 ms");
    EXPECT_EQ(after.mid(1), before.mid(0, before.size() - 1));
    EXPECT_TRUE(oldest.isNull());
    EXPECT_EQ(totalClicks(), "61");
    EXPECT_EQ(page->findChildren<QWidget*>("logDivider").size(), after.size() - 1);
    // The list holds each row once, a divider between two rows and none after the last.
    auto* layout = child(page.get(), "logList")->layout();
    ASSERT_EQ(layout->count(), 2 * after.size() - 1);
    for (int i = 0; i < layout->count(); ++i) {
        EXPECT_EQ(layout->itemAt(i)->widget()->objectName(), i % 2 ? "logDivider" : "logRow");
    }
}

TEST_F(ActivityPageTest, AHiddenPageCatchesUpWhenItAppears) {
    store->targetedButtons.set({TargetButton{1, 0, 200}});
    click(B::left, 10);
    page->hide();
    click(B::left, 20);
    click(B::right, 30);
    store->targetedButtons.set({TargetButton{1, 0, 200}, TargetButton{3, 1, 200}});
    // Nothing was rebuilt for a page nobody sees.
    EXPECT_EQ(shownLogRows().size(), 1);
    EXPECT_EQ(totalClicks(), "1");

    page->show();
    EXPECT_EQ(totalClicks(), "3");
    const auto rows = shownLogRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(child<QLabel>(rows[0], "gap")->text(), "30 ms");
    EXPECT_EQ(child<QLabel>(rows[1], "gap")->text(), "20 ms");
    EXPECT_EQ(child<QLabel>(rows[2], "gap")->text(), "10 ms");
    EXPECT_NE(child(page.get(), "buttonRow_right"), nullptr);

    // A reset while hidden shows the empty card on return.
    page->hide();
    store->resetMouseActivity();
    page->show();
    EXPECT_NE(child(page.get(), "emptyActivityCard"), nullptr);
    EXPECT_FALSE(reset()->isEnabled());
}

TEST_F(ActivityPageTest, AStoredLogLongerThanTheLogKeepsShowsItsNewestEntries) {
    MouseActivityStats stats;
    stats.protectedClicks = 100;
    stats.leftClicks = 100;
    for (int i = 0; i < 100; ++i)
        stats.logs.push_back(entry(B::left, MouseActivityKind::protectedClick, i));
    store->targetedButtons.set({TargetButton{1, 0, 200}});
    store->mouseActivityStats.set(stats);
    const auto rows = shownLogRows();
    ASSERT_EQ(rows.size(), qsizetype(MouseActivityStats::maxLogEntries));
    EXPECT_EQ(child<QLabel>(rows.front(), "gap")->text(), "0 ms");
    EXPECT_EQ(child<QLabel>(rows.back(), "gap")->text(), "59 ms");
}

}  // namespace
}  // namespace clikora::testing
