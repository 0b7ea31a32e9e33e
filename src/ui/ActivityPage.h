#pragma once

#include <cstdint>
#include <vector>

#include <QLocale>

#include "settings/MouseActivityButton.h"
#include "settings/MouseActivityStats.h"
#include "settings/TargetButton.h"
#include "state/Observable.h"
#include "ui/SettingsPage.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace clikora {
class AppState;
}

namespace clikora::ui {

// A counter in the user's number format: grouped, no fraction.
QString formattedCount(std::int64_t value, const QLocale& locale = QLocale());

// What click debounce has done: the two kind counters, a row per debounced button class and the
// recent clicks of those classes. It follows the statistics and the buttons only while it is
// shown, in place (a click adds one log row and drops the oldest), and catches up when it
// appears.
class ActivityPage final : public SettingsPage {
public:
    explicit ActivityPage(AppState& store, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct LogRow {
        MouseActivityLogEntry entry;
        QWidget* row = nullptr;
        QWidget* divider = nullptr;  // none after the last row
    };
    struct ButtonCount {
        MouseActivityButton button;
        QLabel* count = nullptr;
    };
    enum class Shape { none, empty, statistics };

    void refresh(const MouseActivityStats& stats, const std::vector<TargetButton>& targets);
    void replaceContent(Shape shape);
    QWidget* emptyCard();
    QWidget* statisticsCard(const std::vector<MouseActivityButton>& buttons);
    QWidget* logCard();
    QWidget* logRow(const MouseActivityLogEntry& entry);
    void updateCounts(const MouseActivityStats& stats);
    void updateLog(const MouseActivityStats& stats);

    AppState& store_;
    QPushButton* reset_;
    QWidget* content_ = nullptr;
    // A change came while the page was hidden.
    bool stale_ = true;
    Shape shape_ = Shape::none;
    // While the statistics are shown: the button classes they were built for, and what changes.
    std::vector<MouseActivityButton> shownButtons_;
    QLabel* totalClicks_ = nullptr;
    QLabel* preventedClicks_ = nullptr;
    std::vector<ButtonCount> buttonCounts_;
    QWidget* logList_ = nullptr;
    QVBoxLayout* logLayout_ = nullptr;
    std::vector<LogRow> logRows_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace clikora::ui
