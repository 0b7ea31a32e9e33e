// The Features page over the real settings store, as the window shows it.
#include "ui/FeaturesPage.h"

#include "app/FeaturesPageRules.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

#include "ui/MainWindowWorld.h"
#include "ui/PageTestSupport.h"
#include "ui/PermissionBanner.h"
#include "ui/SwitchButton.h"

namespace clikora::testing {
namespace {

using platform::EventType;

class FeaturesPageTest : public ::testing::Test, protected MainWindowWorld {
protected:
    void SetUp() override {
        showWindow();
        window->move(40, 30);
        page = view->page(MainSection::features);
        clock.settle();
    }

    template <class W = QWidget>
    W* find(const char* name) const {
        W* widget = child<W>(page, name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    bool shown(const char* name) const { return find(name)->isVisibleTo(window.get()); }
    QString text(const char* name) const { return find<QLabel>(name)->text(); }

    std::vector<TargetButton> buttons() const { return appState->targetedButtons.get(); }

    // The visible rows, top to bottom.
    std::vector<QWidget*> rows() const {
        std::vector<QWidget*> visible;
        for (auto* row : page->findChildren<QWidget*>("targetButtonRow")) {
            if (row->isVisibleTo(window.get())) visible.push_back(row);
        }
        std::sort(visible.begin(), visible.end(),
                  [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return visible;
    }

    // What input interception reports for a press, then the turns of the loop it takes and the
    // wait for a press of the window's own (here, with no display server, none comes).
    void press(EventType type, std::int64_t number, platform::Point at) {
        ASSERT_TRUE(interceptor.detection);
        interceptor.detection(type, number, at);
        clock.advance(features::ButtonRecording::kWindowPressWait);
    }

    platform::Point stopButtonCentre() const {
        auto* button = find<QPushButton>("recordButton");
        const QPoint centre = button->mapToGlobal(button->rect().center());
        return {double(centre.x()), double(centre.y())};
    }

    void settleLayout() {
        QCoreApplication::sendPostedEvents();
        clock.settle();
    }

    QWidget* page = nullptr;
};

TEST_F(FeaturesPageTest, HeaderWithProfileMenuBannerWhileThePermissionIsMissingAndFiveCards) {
    EXPECT_EQ(text("pageTitle_features"), "Features");
    EXPECT_TRUE(shown("profileHeaderMenu"));
    auto* banner = find<ui::PermissionBanner>("permissionBanner");
    EXPECT_FALSE(banner->isVisibleTo(window.get()));
    appState->accessibilityGranted.set(false);
    EXPECT_TRUE(banner->isVisibleTo(window.get()));

    const char* cards[] = {"clickDebounceCard", "zoomCard", "smoothScrollCard",
                           "horizontalScrollCard", "safariNavigationCard"};
    settleLayout();
    int lastY = banner->y();
    for (const char* card : cards) {
        EXPECT_TRUE(shown(card));
        EXPECT_GT(find(card)->y(), lastY) << card;
        lastY = find(card)->y();
    }
    EXPECT_EQ(text("clickDebounceTitle"), "Click debounce");
    EXPECT_EQ(text("clickDebounceSubtitle"),
              "Adjust the debounce delay to prevent accidental double-clicks.");
    EXPECT_EQ(text("zoomTitle"), "Zoom with Wheel");
    EXPECT_EQ(text("zoomSubtitle"), "Zoom in or out using a simple scroll.");
    EXPECT_EQ(text("smoothScrollSubtitle"), "Make mouse wheel scrolling feel like a trackpad.");
    EXPECT_EQ(text("horizontalScrollSubtitle"), "Use a shortcut + wheel to scroll sideways.");
    EXPECT_EQ(text("safariNavigationSubtitle"),
              "Use mouse side buttons to go back and forward in Safari.");
    EXPECT_EQ(find("smoothScrollIcon")->property("symbolName").toString(), "scroll");
}

TEST_F(FeaturesPageTest, SwitchesFollowThePermissionAndSettingsFollowTheFlag) {
    struct Card {
        const char* id;
        Property<bool>* flag;
        bool worksWithoutPermission;
        bool hasSettings;
    };
    const Card cards[] = {
        {"clickDebounce", &appState->fixDoubleClicksEnabled, false, true},
        {"zoom", &appState->cmdScrollZoomEnabled, true, true},
        {"smoothScroll", &appState->smoothScrollEnabled, false, true},
        {"horizontalScroll", &appState->shiftHorizontalScrollEnabled, false, true},
        {"safariNavigation", &appState->safariNavigationEnabled, false, false},
    };
    for (const Card& card : cards) {
        const std::string id = card.id;
        auto* toggle = find<ui::SwitchButton>((id + "Switch").c_str());
        ASSERT_NE(toggle, nullptr) << id;
        EXPECT_EQ(toggle->accessibleName().isEmpty(), false) << id;
        for (const bool granted : {true, false}) {
            for (const bool on : {false, true}) {
                SCOPED_TRACE(id + (granted ? " granted" : " missing") + (on ? " on" : " off"));
                appState->accessibilityGranted.set(granted);
                card.flag->set(on);
                EXPECT_EQ(toggle->isChecked(), on);
                EXPECT_EQ(toggle->isEnabled(), granted || card.worksWithoutPermission);
                EXPECT_EQ(shown((id + "Settings").c_str()), on && card.hasSettings);
                if (toggle->isEnabled()) {
                    toggle->click();
                    EXPECT_EQ(card.flag->get(), !on);
                    EXPECT_EQ(shown((id + "Settings").c_str()), !on && card.hasSettings);
                }
            }
        }
    }
}

TEST_F(FeaturesPageTest, EmptyRowUntilButtonsAreListedAndNothingWhileOff) {
    appState->targetedButtons.set({});
    appState->fixDoubleClicksEnabled.set(true);
    EXPECT_TRUE(shown("emptyButtonRow"));
    EXPECT_TRUE(visibleTexts(find("emptyButtonRow")).contains("No buttons recorded"));
    EXPECT_TRUE(visibleTexts(find("emptyButtonRow"))
                    .contains("Record a button to set its debounce delay."));
    EXPECT_TRUE(rows().empty());

    appState->targetedButtons.set({{1, 0, 200}, {3, 1, 200}, {25, 2, 200}});
    EXPECT_FALSE(shown("emptyButtonRow"));
    ASSERT_EQ(rows().size(), 3u);
    const char* names[] = {"Left", "Right", "Middle (Wheel)"};
    const char* symbols[] = {"l.circle.fill", "r.circle.fill", "m.circle.fill"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(child<QLabel>(rows()[i], "buttonName")->text(), names[i]);
        EXPECT_EQ(child<QLabel>(rows()[i], "circleIcon")->property("symbolName").toString(),
                  symbols[i]);
        EXPECT_EQ(child<QLabel>(rows()[i], "delayValue")->text(), "200");
    }

    appState->fixDoubleClicksEnabled.set(false);
    EXPECT_FALSE(shown("clickDebounceSettings"));
}

TEST_F(FeaturesPageTest, RemovingARowRemovesExactlyItsButton) {
    appState->fixDoubleClicksEnabled.set(true);
    appState->targetedButtons.set({{1, 0, 200}, {3, 1, 300}, {25, 3, 400}});
    child<QAction>(rows()[1], "removeButton")->trigger();
    flushDeletions();
    EXPECT_EQ(buttons(), (std::vector<TargetButton>{{1, 0, 200}, {25, 3, 400}}));
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(child<QLabel>(rows()[1], "buttonName")->text(), "Side Button 3");
    EXPECT_EQ(child<QLabel>(rows()[1], "delayValue")->text(), "400");

    for (int i = 0; i < 2; ++i) {
        child<QAction>(rows()[0], "removeButton")->trigger();
        flushDeletions();
    }
    EXPECT_TRUE(buttons().empty());
    EXPECT_TRUE(shown("emptyButtonRow"));
}

TEST_F(FeaturesPageTest, SteppersClampAndWriteTheirOwnButton) {
    appState->fixDoubleClicksEnabled.set(true);
    appState->accessibilityGranted.set(false);  // rows are never disabled
    const struct {
        std::int64_t from;
        const char* control;
        std::int64_t to;
    } cases[] = {
        {200, "delayUp", 210},   {200, "delayDown", 190}, {10, "delayDown", 10},
        {1000, "delayUp", 1000}, {205, "delayUp", 215},
    };
    for (const auto& c : cases) {
        appState->targetedButtons.set({{3, 1, 500}, {1, 0, c.from}});
        ASSERT_EQ(rows().size(), 2u);
        EXPECT_EQ(child<QLabel>(rows()[1], "delayValue")->text(), QString::number(c.from));
        child<QAbstractButton>(rows()[1], c.control)->click();
        EXPECT_EQ(buttons(), (std::vector<TargetButton>{{3, 1, 500}, {1, 0, c.to}}))
            << c.from << " " << c.control;
        EXPECT_EQ(child<QLabel>(rows()[1], "delayValue")->text(), QString::number(c.to));
    }
}

// The spinner beside "Stop Recording" turns only while recording: no timer runs otherwise.
TEST_F(FeaturesPageTest, TheRecordingSpinnerTurnsOnlyWhileRecording) {
    appState->fixDoubleClicksEnabled.set(true);
    auto* record = find<QPushButton>("recordButton");
    auto* spinner = record->findChild<QTimer*>("recordingSpinner");
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(spinner->isActive());
    record->click();
    EXPECT_TRUE(spinner->isActive());
    EXPECT_FALSE(record->icon().isNull());
    record->click();
    clock.settle();
    EXPECT_FALSE(appState->isDetecting.get());
    EXPECT_FALSE(spinner->isActive());
}

TEST_F(FeaturesPageTest, RecordingAddsEachNewButtonOnceAndNeverTheStopPress) {
    appState->fixDoubleClicksEnabled.set(true);
    appState->targetedButtons.set({{1, 0, 300}});
    auto* record = find<QPushButton>("recordButton");
    EXPECT_EQ(record->text(), "Record Buttons");
    EXPECT_TRUE(shown("reportIssueLink"));
    EXPECT_FALSE(shown("recordingHint"));

    record->click();
    EXPECT_TRUE(appState->isDetecting.get());
    EXPECT_EQ(interceptor.count<RecordingInterceptor::StartDetection>(), 1u);
    EXPECT_EQ(record->text(), "Stop Recording");
    EXPECT_EQ(text("recordingHint"), "Click any mouse button that needs debounce protection.");
    EXPECT_TRUE(shown("recordingHint"));
    EXPECT_FALSE(shown("reportIssueLink"));
    settleLayout();

    const platform::Point away{2000, 1500};
    press(EventType::leftMouseDown, 0, away);  // listed with its own delay: kept as it is
    press(EventType::rightMouseDown, 1, away);
    press(EventType::rightMouseDown, 1, away);
    press(EventType::otherMouseDown, 3, away);
    press(EventType::leftMouseDown, 0, stopButtonCentre());
    EXPECT_EQ(buttons(), (std::vector<TargetButton>{{1, 0, 300}, {3, 1, 200}, {25, 3, 200}}));
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(child<QLabel>(rows()[2], "buttonName")->text(), "Side Button 3");

    // The window moves; nothing inside it does. A press where the stop button is now is still
    // the stop press, one where it was before is a press like any other.
    const platform::Point before = stopButtonCentre();
    window->move(window->pos() + QPoint(310, 170));
    settleLayout();
    const platform::Point now = stopButtonCentre();
    ASSERT_NE(now, before);
    press(EventType::otherMouseDown, 2, now);
    EXPECT_EQ(buttons().size(), 3u);
    press(EventType::otherMouseDown, 2, before);
    EXPECT_EQ(buttons().back(), (TargetButton{25, 2, 200}));

    record->click();
    EXPECT_FALSE(appState->isDetecting.get());
    EXPECT_EQ(interceptor.stopDetectionCount(), 1u);
    EXPECT_FALSE(interceptor.detection);
    EXPECT_EQ(record->text(), "Record Buttons");
    EXPECT_TRUE(shown("reportIssueLink"));
}

// Read below the display server, a press comes without a position of its own; the button's own
// press tells that it was the stop click, whichever of the two reports arrives first.
TEST_F(FeaturesPageTest, TheStopClickIsNotRecordedAlthoughItsReportCarriesNoPosition) {
    appState->fixDoubleClicksEnabled.set(true);
    auto* record = find<QPushButton>("recordButton");
    for (const bool deviceFirst : {true, false}) {
        SCOPED_TRACE(deviceFirst ? "device first" : "window first");
        appState->targetedButtons.set({});
        record->click();
        settleLayout();
        ASSERT_TRUE(appState->isDetecting.get());
        const DetectionCallback report = interceptor.detection;
        if (deviceFirst) {
            report(EventType::leftMouseDown, 0, {0, 0});
            clock.settle();
        }
        QTest::mouseClick(record, Qt::LeftButton);
        if (!deviceFirst) report(EventType::leftMouseDown, 0, {0, 0});
        clock.advance(features::ButtonRecording::kWindowPressWait);
        EXPECT_FALSE(appState->isDetecting.get());
        EXPECT_TRUE(buttons().empty());
    }
}

TEST_F(FeaturesPageTest, APressReportedJustBeforeRecordingStopsIsStillHandledOnce) {
    appState->fixDoubleClicksEnabled.set(true);
    appState->targetedButtons.set({});
    find<QPushButton>("recordButton")->click();
    const DetectionCallback report = interceptor.detection;
    report(EventType::rightMouseDown, 1, {5000, 5000});
    find<QPushButton>("recordButton")->click();  // the handling was deferred to the loop
    clock.settle();
    EXPECT_EQ(buttons(), (std::vector<TargetButton>{{3, 1, 200}}));
}

TEST_F(FeaturesPageTest, RecordButtonNeedsThePermissionAndAProfileChangeEndsRecording) {
    appState->fixDoubleClicksEnabled.set(true);
    auto* record = find<QPushButton>("recordButton");
    appState->accessibilityGranted.set(false);
    EXPECT_FALSE(record->isEnabled());
    appState->accessibilityGranted.set(true);
    record->click();
    EXPECT_EQ(record->text(), "Stop Recording");
    appState->addMouseProfile();
    clock.settle();
    EXPECT_FALSE(appState->isDetecting.get());
    EXPECT_EQ(record->text(), "Record Buttons");
}

TEST_F(FeaturesPageTest, LinkOpensTheReportPageAndHelpShowsItsAlert) {
    appState->fixDoubleClicksEnabled.set(true);
    appState->accessibilityGranted.set(false);
    find<QPushButton>("reportIssueLink")->click();
    EXPECT_EQ(opener.opened,
              std::vector<std::string>{
                  "https://clikora.app/report-issue?type=issue&feature=mouse-debounce"});
    EXPECT_EQ(window->findChild<QMessageBox*>("linkFailedAlert"), nullptr);
    // Where no browser opens, an alert says so.
    opener.opens = false;
    find<QPushButton>("reportIssueLink")->click();
    auto* failed = window->findChild<QMessageBox*>("linkFailedAlert");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text(), QString::fromUtf8("Couldn\u2019t Open Link"));
    EXPECT_EQ(failed->informativeText(),
              "The browser could not be opened for "
              "https://clikora.app/report-issue?type=issue&feature=mouse-debounce.");
    child<QAbstractButton>(failed, "alertOkButton")->click();
    flushDeletions();
    auto* help = find<QAbstractButton>("fixHelpButton");
    EXPECT_TRUE(help->isEnabled());
    EXPECT_EQ(help->toolTip(), "About Click debounce");
    for (int i = 0; i < 2; ++i) {
        help->click();
        auto* alert = window->findChild<QMessageBox*>("fixHelpAlert");
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), "Click debounce");
        child<QAbstractButton>(alert, "alertOkButton")->click();
        flushDeletions();
        EXPECT_EQ(window->findChild<QMessageBox*>("fixHelpAlert"), nullptr);
    }
}

// One preset section: its picker, slider row and value label over two store properties.
struct PresetCase {
    const char* id;
    std::function<void(AppState&, int)> choose;  // 0 low .. 3 custom, as the store would take it
    Property<double> AppState::*custom;
    double presetNumbers[3];
    const char* presetTexts[3];
    double minimum, maximum;
    const char* minimumText;
    const char* maximumText;
};

template <class Preset>
std::function<void(AppState&, int)> chooser(Property<Preset> AppState::*preset) {
    return [preset](AppState& state, int index) { (state.*preset).set(Preset(index)); };
}

TEST_F(FeaturesPageTest, PresetsSetTheCustomNumberAndSliderEndsGiveTheBounds) {
    const PresetCase cases[] = {
        {"zoomSpeed",
         chooser(&AppState::cmdScrollZoomSpeed),
         &AppState::cmdScrollZoomCustomSpeed,
         {0.01, 0.017, 0.026},
         {"0.010", "0.017", "0.026"},
         0.005,
         0.1,
         "0.005",
         "0.100"},
        {"smoothSpeed",
         chooser(&AppState::smoothScrollSpeed),
         &AppState::smoothScrollCustomSpeed,
         {15, 50, 70},
         {"15", "50", "70"},
         1,
         150,
         "1",
         "150"},
        {"smoothness",
         chooser(&AppState::smoothScrollSmoothness),
         &AppState::smoothScrollCustomSmoothness,
         {0.14, 0.17, 0.05},
         {"0.14", "0.17", "0.05"},
         0.02,
         0.3,
         "0.02",
         "0.30"},
        {"horizontalSpeed",
         chooser(&AppState::shiftHorizontalScrollSpeed),
         &AppState::shiftHorizontalScrollCustomSpeed,
         {15, 50, 70},
         {"15", "50", "70"},
         1,
         150,
         "1",
         "150"},
    };
    appState->cmdScrollZoomEnabled.set(true);
    appState->smoothScrollEnabled.set(true);
    appState->shiftHorizontalScrollEnabled.set(true);
    appState->accessibilityGranted.set(false);  // only the switches need it
    const char* raws[] = {"low", "medium", "high", "custom"};
    for (const PresetCase& c : cases) {
        const std::string id = c.id;
        SCOPED_TRACE(id);
        const auto segment = [&](int i) {
            return find<QAbstractButton>((id + "_" + raws[i]).c_str());
        };
        const std::string sliderRow = id + "SliderRow";
        for (int preset = 0; preset < 3; ++preset) {
            segment(preset)->click();
            EXPECT_TRUE(segment(preset)->isChecked());
            EXPECT_FALSE(shown(sliderRow.c_str()));
            EXPECT_EQ((*appState.*c.custom).get(), c.presetNumbers[preset]);
            segment(3)->click();
            EXPECT_TRUE(segment(3)->isChecked());
            EXPECT_TRUE(shown(sliderRow.c_str()));
            EXPECT_EQ(text((id + "Value").c_str()), c.presetTexts[preset]);
            EXPECT_EQ((*appState.*c.custom).get(), c.presetNumbers[preset]);
        }
        auto* slider = find<QSlider>((id + "Slider").c_str());
        EXPECT_TRUE(slider->isEnabled());
        slider->setValue(slider->minimum());
        EXPECT_EQ((*appState.*c.custom).get(), c.minimum);
        EXPECT_EQ(text((id + "Value").c_str()), c.minimumText);
        slider->setValue(slider->maximum());
        EXPECT_EQ((*appState.*c.custom).get(), c.maximum);
        EXPECT_EQ(text((id + "Value").c_str()), c.maximumText);
        // A value set elsewhere moves the knob without being written back.
        c.choose(*appState, 1);
        c.choose(*appState, 3);
        EXPECT_TRUE(segment(3)->isChecked());
        EXPECT_EQ((*appState.*c.custom).get(), c.presetNumbers[1]);
        EXPECT_NEAR(slider->value(),
                    (c.presetNumbers[1] - c.minimum) / (c.maximum - c.minimum) * slider->maximum(),
                    1);
        EXPECT_EQ(text((id + "Value").c_str()), c.presetTexts[1]);
    }
    appState->smoothScrollCustomSpeed.set(49.6);
    EXPECT_EQ(text("smoothSpeedValue"), "50");
    appState->cmdScrollZoomCustomSpeed.set(0.0174);
    EXPECT_EQ(text("zoomSpeedValue"), "0.017");
}

TEST_F(FeaturesPageTest, ShortcutPickersShowTheFirstModifierAndStoreExactlyTheChosenOne) {
    using M = ScrollZoomShortcutModifier;
    appState->cmdScrollZoomEnabled.set(true);
    appState->shiftHorizontalScrollEnabled.set(true);
    const auto checked = [&](const std::string& id, const char* raw) {
        return find<QAbstractButton>((id + "_" + raw).c_str())->isChecked();
    };
    appState->cmdScrollZoomShortcutModifiers.set({});
    EXPECT_TRUE(checked("zoomShortcut", "command"));
    appState->cmdScrollZoomShortcutModifiers.set({M::control, M::shift});
    EXPECT_TRUE(checked("zoomShortcut", "control"));
    EXPECT_FALSE(checked("zoomShortcut", "shift"));
    find<QAbstractButton>("zoomShortcut_option")->click();
    EXPECT_EQ(appState->cmdScrollZoomShortcutModifiers.get(),
              ScrollZoomShortcutModifierSet{M::option});

    appState->horizontalScrollShortcutModifiers.set({});
    EXPECT_TRUE(checked("horizontalShortcut", "shift"));
    appState->horizontalScrollShortcutModifiers.set({M::option, M::shift});
    EXPECT_TRUE(checked("horizontalShortcut", "option"));
    find<QAbstractButton>("horizontalShortcut_control")->click();
    EXPECT_EQ(appState->horizontalScrollShortcutModifiers.get(),
              ScrollZoomShortcutModifierSet{M::control});
    EXPECT_EQ(find<QAbstractButton>("horizontalShortcut_command")->text(), "Cmd");
}

}  // namespace
}  // namespace clikora::testing

namespace clikora::testing {
namespace {

// A wheel over a slider the user is not working with scrolls the page and leaves the setting.
TEST_F(FeaturesPageTest, TheWheelScrollsThePageOverASliderWithoutFocus) {
    appState->smoothScrollEnabled.set(true);
    appState->smoothScrollSmoothness.set(SmoothScrollSmoothness::custom);
    appState->smoothScrollCustomSmoothness.set(0.17);
    window->resize(900, 420);  // shorter than the page, so that it scrolls
    settleLayout();
    auto* slider = find<QSlider>("smoothnessSlider");
    auto* scrollArea = qobject_cast<QAbstractScrollArea*>(page);
    ASSERT_NE(scrollArea, nullptr);
    QScrollBar* bar = scrollArea->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int before = bar->value();

    auto turnWheel = [slider](int degrees) {
        const QPointF at = slider->rect().center();
        QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, degrees * 8),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
    };
    turnWheel(-15);  // one notch down
    EXPECT_DOUBLE_EQ(appState->smoothScrollCustomSmoothness.get(), 0.17);
    EXPECT_GT(bar->value(), before);
    EXPECT_FALSE(slider->hasFocus());

    // Once chosen, the slider takes the wheel.
    QApplication::setActiveWindow(window.get());
    slider->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(slider->hasFocus());
    const int kept = bar->value();
    turnWheel(-15);
    EXPECT_NE(appState->smoothScrollCustomSmoothness.get(), 0.17);
    EXPECT_EQ(bar->value(), kept);
}

}  // namespace
}  // namespace clikora::testing
