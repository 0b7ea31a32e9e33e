#pragma once

#include <cstdint>
#include <vector>

#include <QLocale>

#include "settings/MouseActivityStats.h"
#include "settings/TargetButton.h"
#include "state/Observable.h"
#include "ui/SettingsPage.h"

class QPushButton;

namespace clikora {
class AppState;
}

namespace clikora::ui {

// A counter in the user's number format: grouped, no fraction.
QString formattedCount(std::int64_t value, const QLocale& locale = QLocale());

// What click debounce has done: the two kind counters, a row per debounced button class and the
// recent clicks of those classes, rebuilt whenever the statistics or the buttons change.
class ActivityPage final : public SettingsPage {
public:
    explicit ActivityPage(AppState& store, QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* emptyCard();
    QWidget* statisticsCard(const std::vector<MouseActivityButton>& buttons);
    QWidget* logCard(const std::vector<MouseActivityButton>& buttons);

    AppState& store_;
    QPushButton* reset_;
    QWidget* content_ = nullptr;
    MouseActivityStats stats_;
    std::vector<TargetButton> buttons_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace clikora::ui
