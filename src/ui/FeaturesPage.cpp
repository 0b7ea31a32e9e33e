#include "ui/FeaturesPage.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <functional>
#include <string_view>

#include "app/AboutPageContent.h"
#include "app/FeaturesPageRules.h"
#include "platform/UrlOpener.h"
#include "settings/Config.h"
#include "settings/ScrollZoomShortcutModifier.h"
#include "settings/SettingsPresets.h"
#include "state/AppState.h"
#include "support/RawEnum.h"
#include "ui/AccessibleControls.h"
#include "ui/CircleIcon.h"
#include "ui/ContentView.h"
#include "ui/PageHeader.h"
#include "ui/PageStyle.h"
#include "ui/PermissionBanner.h"
#include "ui/PointerInput.h"
#include "ui/SettingsCard.h"
#include "ui/SwitchButton.h"
#include "ui/Symbols.h"
#include "ui/WheelGuard.h"

namespace clikora::ui {

namespace {

constexpr int segmentedWidth = 220;

QString name(std::string_view prefix, std::string_view suffix) {
    return toQString(prefix) + toQString(suffix);
}

// One card's frame: the header row with its switch, and the settings below it that show
// while the feature is on.
struct CardFrame {
    SettingsCard* card;
    SwitchButton* toggle;
    QWidget* settings;
    QVBoxLayout* settingsLayout;
};

CardFrame makeCardFrame(const char* id, std::string_view symbol, const QString& title,
                        const QString& subtitle, int titleSpacing, int settingsSpacing,
                        QWidget* parent) {
    auto* card = new SettingsCard(parent);
    card->setObjectName(name(id, "Card"));
    card->contentLayout()->setSpacing(18);

    auto* header = new QHBoxLayout;
    auto* icon = symbolLabel(symbol, 18, card);
    setAccentSymbolForeground(icon);
    icon->setObjectName(name(id, "Icon"));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(titleSpacing);
    auto* titleLabel = plainLabel(title, headlineFont(), card);
    titleLabel->setObjectName(name(id, "Title"));
    texts->addWidget(titleLabel);
    auto* subtitleLabel = plainLabel(subtitle, subheadlineFont(), card);
    subtitleLabel->setObjectName(name(id, "Subtitle"));
    subtitleLabel->setWordWrap(true);
    setSecondaryForeground(subtitleLabel);
    texts->addWidget(subtitleLabel);
    header->addLayout(texts, 1);
    auto* toggle = new SwitchButton(card);
    toggle->setObjectName(name(id, "Switch"));
    toggle->setAccessibleName(title);
    header->addWidget(toggle, 0, Qt::AlignTop);
    card->contentLayout()->addLayout(header);

    auto* settings = new QWidget(card);
    settings->setObjectName(name(id, "Settings"));
    auto* settingsLayout = new QVBoxLayout(settings);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    settingsLayout->setSpacing(settingsSpacing);
    card->contentLayout()->addWidget(settings);
    return {card, toggle, settings, settingsLayout};
}

// Binds a card's switch and settings to its flag; the switch follows the permission.
void bindCard(const CardFrame& frame, FeatureCard kind, Property<bool>& flag, AppState& appState,
              std::vector<Subscription>& subscriptions) {
    QObject::connect(frame.toggle, &QAbstractButton::toggled, frame.card,
                     [&flag](bool on) { flag.set(on); });
    subscriptions.push_back(flag.subscribe([frame, kind](bool on) {
        const QSignalBlocker blocker(frame.toggle);
        frame.toggle->setChecked(on);
        frame.settings->setVisible(features::showsSettings(kind, on));
    }));
    subscriptions.push_back(appState.accessibilityGranted.subscribe([frame, kind](bool granted) {
        frame.toggle->setEnabled(features::switchEnabled(kind, granted));
    }));
}

// A segmented picker: one checkable segment per choice, exactly one checked.
class SegmentedPicker final : public QWidget {
public:
    SegmentedPicker(const char* id, const QString& title,
                    const std::vector<std::pair<std::string_view, QString>>& cases,
                    std::function<void(int)> choose, QWidget* parent)
        : QWidget(parent) {
        setObjectName(name(id, "Picker"));
        setFixedWidth(segmentedWidth);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        group_ = new QButtonGroup(this);
        group_->setExclusive(true);
        int index = 0;
        for (const auto& [raw, title] : cases) {
            auto* segment = new QToolButton(this);
            segment->setObjectName(name(id, "_") + toQString(raw));
            segment->setText(title);
            segment->setCheckable(true);
            segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            group_->addButton(segment, index++);
            layout->addWidget(segment);
        }
        QObject::connect(group_, &QButtonGroup::idClicked, this,
                         [choose = std::move(choose)](int index) { choose(index); });
        markSegments(this);
        presentAsChoiceGroup(this, title);
    }

    void select(int index) {
        const QSignalBlocker blocker(group_);
        if (QAbstractButton* segment = group_->button(index)) segment->setChecked(true);
    }

private:
    QButtonGroup* group_;
};

QHBoxLayout* labelledRow(const QString& title, QWidget* control, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(plainLabel(title, systemFont(11, QFont::Medium), parent));
    row->addStretch(1);
    row->addWidget(control);
    return row;
}

template <class Preset>
std::vector<std::pair<std::string_view, QString>> presetCases() {
    std::vector<std::pair<std::string_view, QString>> cases;
    for (const Preset preset : {Preset::low, Preset::medium, Preset::high, Preset::custom}) {
        cases.emplace_back(rawValue(preset), toQString(title(preset)));
    }
    return cases;
}

// A preset picker and, while it stands on "Custom", the slider of the custom number with its
// value label.
template <class Preset>
QWidget* presetSection(const char* id, const QString& title, Property<Preset>& preset,
                       Property<double>& custom, features::SliderScale scale, int decimals,
                       int labelWidth, std::string_view lowSymbol, std::string_view highSymbol,
                       QWidget* parent, std::vector<Subscription>& subscriptions) {
    auto* section = new QWidget(parent);
    section->setObjectName(name(id, "Section"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    static constexpr std::array<Preset, 4> order{Preset::low, Preset::medium, Preset::high,
                                                 Preset::custom};
    auto* picker = new SegmentedPicker(
        id, title, presetCases<Preset>(), [&preset](int index) { preset.set(order[index]); },
        section);
    layout->addLayout(labelledRow(title, picker, section));

    auto* sliderRow = new QWidget(section);
    sliderRow->setObjectName(name(id, "SliderRow"));
    auto* row = new QHBoxLayout(sliderRow);
    row->setContentsMargins(8, 4, 8, 0);
    row->setSpacing(12);
    QLabel* low = symbolLabel(lowSymbol, 9, sliderRow);
    setSecondaryForeground(low);
    row->addWidget(low);
    auto* slider = new QSlider(Qt::Horizontal, sliderRow);
    passWheelToPageUnlessFocused(slider);
    slider->setObjectName(name(id, "Slider"));
    slider->setRange(0, features::SliderScale::steps);
    slider->setAccessibleName(title);
    row->addWidget(slider, 1);
    QLabel* high = symbolLabel(highSymbol, 9, sliderRow);
    setSecondaryForeground(high);
    row->addWidget(high);
    QFont mono = captionFont();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    auto* value = plainLabel(QString(), mono, sliderRow);
    value->setObjectName(name(id, "Value"));
    value->setFixedWidth(labelWidth + 8);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setSecondaryForeground(value);
    row->addWidget(value);
    layout->addWidget(sliderRow);

    QObject::connect(slider, &QSlider::valueChanged, section,
                     [&custom, scale](int position) { custom.set(scale.value(position)); });
    subscriptions.push_back(preset.subscribe([picker, sliderRow](const Preset& chosen) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i] == chosen) picker->select(int(i));
        }
        sliderRow->setVisible(chosen == Preset::custom);
    }));
    subscriptions.push_back(custom.subscribe([slider, value, scale, decimals](double number) {
        const QSignalBlocker blocker(slider);
        slider->setValue(scale.position(number));
        value->setText(toQString(features::fixedText(number, decimals)));
        setAccessibleValue(slider, value->text());
    }));
    return section;
}

QWidget* shortcutRow(const char* id, Property<ScrollZoomShortcutModifierSet>& stored,
                     ScrollZoomShortcutModifier fallback,
                     std::function<void(ScrollZoomShortcutModifier)> choose, QWidget* parent,
                     std::vector<Subscription>& subscriptions) {
    static constexpr std::array<ScrollZoomShortcutModifier, 4> order{
        ScrollZoomShortcutModifier::command, ScrollZoomShortcutModifier::option,
        ScrollZoomShortcutModifier::control, ScrollZoomShortcutModifier::shift};
    std::vector<std::pair<std::string_view, QString>> cases;
    for (const auto modifier : order) {
        cases.emplace_back(rawValue(modifier), toQString(title(modifier)));
    }
    auto* holder = new QWidget(parent);
    holder->setObjectName(name(id, "ShortcutRow"));
    const QString title = QStringLiteral("Shortcut");
    auto* picker = new SegmentedPicker(
        id, title, cases, [choose = std::move(choose)](int index) { choose(order[index]); },
        holder);
    auto* row = labelledRow(title, picker, holder);
    row->setContentsMargins(0, 0, 0, 0);
    holder->setLayout(row);
    subscriptions.push_back(
        stored.subscribe([picker, fallback](const ScrollZoomShortcutModifierSet& set) {
            picker->select(sortOrder(firstBySortOrder(set, fallback)));
        }));
    return holder;
}

}  // namespace

// One recorded button: its symbol and name, its delay with a stepper, and a menu to remove it.
class TargetButtonRow final : public QFrame {
public:
    TargetButtonRow(std::function<void(std::int64_t)> setDelay, std::function<void()> onRemove,
                    QWidget* parent)
        : QFrame(parent) {
        setObjectName(QStringLiteral("targetButtonRow"));
        setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(10);
        icon_ = new CircleIcon("questionmark.circle", this);
        row->addWidget(icon_);
        name_ = plainLabel(QString(), systemFont(14, QFont::DemiBold), this);
        name_->setObjectName(QStringLiteral("buttonName"));
        row->addWidget(name_);
        row->addStretch(1);

        auto* box = new QHBoxLayout;
        box->setContentsMargins(8, 5, 8, 5);
        box->setSpacing(6);
        down_ = new QToolButton(this);
        auto* down = down_;
        down->setObjectName(QStringLiteral("delayDown"));
        down->setText(QStringLiteral("\u2212"));
        up_ = new QToolButton(this);
        auto* up = up_;
        up->setObjectName(QStringLiteral("delayUp"));
        up->setText(QStringLiteral("+"));
        box->addWidget(down);
        box->addWidget(up);
        QFont mono = subheadlineFont();
        mono.setWeight(QFont::DemiBold);
        mono.setStyleHint(QFont::Monospace);
        mono.setFamily(QStringLiteral("monospace"));
        value_ = plainLabel(QString(), mono, this);
        value_->setObjectName(QStringLiteral("delayValue"));
        value_->setFixedWidth(34 + 8);
        value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->addWidget(value_);
        auto* unit = plainLabel(QStringLiteral("ms"), subheadlineFont(), this);
        setSecondaryForeground(unit);
        box->addWidget(unit);
        row->addLayout(box);

        auto* menuButton = new QToolButton(this);
        menuButton->setObjectName(QStringLiteral("rowMenu"));
        menuButton->setAutoRaise(true);
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setFixedSize(24, 24);
        menuButton->setAccessibleName(QStringLiteral("More"));
        menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        const QIcon ellipsis = symbolIcon("ellipsis");
        if (ellipsis.isNull()) {
            menuButton->setText(QStringLiteral("\u2026"));
        } else {
            menuButton->setIcon(ellipsis);
        }
        auto* menu = new QMenu(menuButton);
        QAction* remove = menu->addAction(QStringLiteral("Remove"));
        remove->setObjectName(QStringLiteral("removeButton"));
        menuButton->setMenu(menu);
        row->addWidget(menuButton);

        QObject::connect(down, &QToolButton::clicked, this, [this, setDelay] {
            setDelay(features::steppedDelay(button_.debounceTimeMs, -1));
        });
        QObject::connect(up, &QToolButton::clicked, this, [this, setDelay] {
            setDelay(features::steppedDelay(button_.debounceTimeMs, +1));
        });
        QObject::connect(remove, &QAction::triggered, this,
                         [onRemove = std::move(onRemove)] { onRemove(); });
    }

    void display(const TargetButton& button) {
        button_ = button;
        setSymbol(icon_, button.iconName(), 15);
        name_->setText(toQString(button.buttonName()));
        value_->setText(QString::number(button.debounceTimeMs));
        // The steppers say whose delay they step; the delay is their value.
        down_->setAccessibleName(QStringLiteral("Decrease delay of %1").arg(name_->text()));
        up_->setAccessibleName(QStringLiteral("Increase delay of %1").arg(name_->text()));
        const QString delay = QStringLiteral("%1 ms").arg(button.debounceTimeMs);
        setAccessibleValue(down_, delay);
        setAccessibleValue(up_, delay);
    }

private:
    TargetButton button_;
    QToolButton* down_;
    QToolButton* up_;
    CircleIcon* icon_;
    QLabel* name_;
    QLabel* value_;
};

FeaturesPage::FeaturesPage(FeaturesPageDependencies dependencies, ContentView& view,
                           QWidget* parent)
    : SettingsPage(20, parent), dependencies_(dependencies), view_(view) {
    setObjectName(QStringLiteral("page_features"));
    auto* header = new PageHeader(QStringLiteral("Features"), QString(), this);
    header->findChild<QLabel*>(QStringLiteral("pageTitle"))
        ->setObjectName(QStringLiteral("pageTitle_features"));
    header->addAction(view.profileHeaderActions(header));
    column()->addWidget(header);
    column()->addWidget(view.permissionBanner(this));
    column()->addWidget(makeClickDebounceCard());
    column()->addWidget(makeZoomCard());
    column()->addWidget(makeSmoothScrollCard());
    column()->addWidget(makeHorizontalScrollCard());
    column()->addWidget(makeSafariCard());
    column()->addStretch(1);
}

FeaturesPage::~FeaturesPage() {
    // Subscriptions first: their callbacks reach the widgets and the recording.
    subscriptions_.clear();
}

QWidget* FeaturesPage::makeClickDebounceCard() {
    AppState& state = dependencies_.appState;
    const CardFrame frame = makeCardFrame(
        "clickDebounce", "cursorarrow.click.badge.clock", QStringLiteral("Click debounce"),
        QStringLiteral("Adjust the debounce delay to prevent accidental double-clicks."), 4, 18,
        this);

    auto* list = new QWidget(frame.settings);
    list->setObjectName(QStringLiteral("buttonList"));
    buttonList_ = new QVBoxLayout(list);
    buttonList_->setContentsMargins(0, 0, 0, 0);
    buttonList_->setSpacing(10);
    emptyRow_ = new QFrame(list);
    emptyRow_->setObjectName(QStringLiteral("emptyButtonRow"));
    static_cast<QFrame*>(emptyRow_)->setFrameShape(QFrame::StyledPanel);
    auto* empty = new QHBoxLayout(emptyRow_);
    empty->setContentsMargins(14, 14, 14, 14);
    empty->setSpacing(14);
    empty->addWidget(new CircleIcon("computermouse", emptyRow_));
    auto* emptyTexts = new QVBoxLayout;
    emptyTexts->setSpacing(3);
    emptyTexts->addWidget(
        plainLabel(QStringLiteral("No buttons recorded"), systemFont(15, QFont::DemiBold)));
    auto* emptyHint =
        plainLabel(QStringLiteral("Record a button to set its debounce delay."), captionFont());
    setSecondaryForeground(emptyHint);
    emptyTexts->addWidget(emptyHint);
    empty->addLayout(emptyTexts);
    empty->addStretch(1);
    buttonList_->addWidget(emptyRow_);
    frame.settingsLayout->addWidget(list);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(12);
    recordButton_ = new QPushButton(frame.settings);
    recordButton_->setObjectName(QStringLiteral("recordButton"));
    spinner_ = new QTimer(recordButton_);
    spinner_->setObjectName(QStringLiteral("recordingSpinner"));
    spinner_->setInterval(80);
    connect(spinner_, &QTimer::timeout, this, [this] {
        spinnerAngle_ = (spinnerAngle_ + 30) % 360;
        drawSpinner();
    });
    controls->addWidget(recordButton_);
    recordingHint_ =
        plainLabel(QStringLiteral("Click any mouse button that needs debounce protection."),
                   captionFont(), frame.settings);
    recordingHint_->setObjectName(QStringLiteral("recordingHint"));
    setSecondaryForeground(recordingHint_);
    controls->addWidget(recordingHint_);
    reportLink_ =
        new QPushButton(QStringLiteral("Not detecting your mouse events?"), frame.settings);
    reportLink_->setObjectName(QStringLiteral("reportIssueLink"));
    reportLink_->setFlat(true);
    drawKeyboardFocus(reportLink_);
    reportLink_->setCursor(Qt::PointingHandCursor);
    reportLink_->setFont(captionFont());
    setSecondaryForeground(reportLink_);
    controls->addWidget(reportLink_);
    controls->addStretch(1);
    auto* help = new QToolButton(frame.settings);
    help->setObjectName(QStringLiteral("fixHelpButton"));
    help->setAutoRaise(true);
    help->setToolTip(QStringLiteral("About Click debounce"));
    help->setAccessibleName(QStringLiteral("About Click debounce"));
    const QIcon helpIcon = symbolIcon("questionmark.circle");
    if (helpIcon.isNull()) {
        help->setText(QStringLiteral("?"));
    } else {
        help->setIcon(helpIcon);
        help->setIconSize({18, 18});
    }
    controls->addWidget(help);
    frame.settingsLayout->addLayout(controls);

    // The stop press is told apart by where the record button is on the screen at that moment,
    // where the display server says where the pointer is, and by the button's own press.
    recording_ = std::make_unique<features::ButtonRecording>(
        state, dependencies_.interceptor, dependencies_.mainLoop,
        [button = QPointer<QPushButton>(recordButton_)]() -> std::optional<platform::Rect> {
            if (!button || !button->isVisible()) return std::nullopt;
            const QPoint origin = button->mapToGlobal(QPoint(0, 0));
            return platform::Rect{double(origin.x()), double(origin.y()), double(button->width()),
                                  double(button->height())};
        },
        displayServerPointerPosition);
    new MousePressWatcher(recordButton_, [this](std::int64_t buttonNumber) {
        recording_->windowPressedStopLabel(buttonNumber);
    });
    connect(recordButton_, &QPushButton::clicked, this, [this] { recording_->toggle(); });
    // Where no browser opens, the window says so rather than nothing happening.
    connect(reportLink_, &QPushButton::clicked, this, [this] {
        if (dependencies_.urlOpener.open(Config::reportDebounceIssueURL)) return;
        view_
            .presentAlert(about::linkFailedTitle,
                          about::linkFailedMessage(Config::reportDebounceIssueURL))
            ->setObjectName(QStringLiteral("linkFailedAlert"));
    });
    connect(help, &QToolButton::clicked, this, [this] { view_.showFixHelp(); });

    bindCard(frame, FeatureCard::clickDebounce, state.fixDoubleClicksEnabled, state,
             subscriptions_);
    subscriptions_.push_back(state.targetedButtons.subscribe(
        [this](const std::vector<TargetButton>& buttons) { showButtons(buttons); }));
    subscriptions_.push_back(
        state.isDetecting.subscribe([this](bool detecting) { showDetecting(detecting); }));
    subscriptions_.push_back(state.accessibilityGranted.subscribe(
        [this](bool granted) { recordButton_->setEnabled(granted); }));
    return frame.card;
}

// Rows are kept while the list keeps its length, so a stepper press does not pull the row it
// sits in from under the pointer; a removal lets the rows below move up.
void FeaturesPage::showButtons(const std::vector<TargetButton>& buttons) {
    while (rows_.size() > buttons.size()) {
        TargetButtonRow* row = rows_.back();
        rows_.pop_back();
        row->hide();
        row->deleteLater();  // its menu may be the one that asked for the removal
    }
    AppState& state = dependencies_.appState;
    while (rows_.size() < buttons.size()) {
        const std::size_t index = rows_.size();
        auto* row = new TargetButtonRow(
            [&state, index](std::int64_t delay) {
                if (index >= state.targetedButtons.get().size()) return;
                state.targetedButtons.modify(
                    [&](auto& list) { list[index].debounceTimeMs = delay; });
            },
            [&state, index] {
                if (index >= state.targetedButtons.get().size()) return;
                state.targetedButtons.modify(
                    [&](auto& list) { list.erase(list.begin() + std::ptrdiff_t(index)); });
            },
            buttonList_->parentWidget());
        buttonList_->addWidget(row);
        row->show();  // at once, not in a later turn of the loop as the layout would
        rows_.push_back(row);
    }
    for (std::size_t i = 0; i < buttons.size(); ++i) rows_[i]->display(buttons[i]);
    emptyRow_->setVisible(buttons.empty());
}

void FeaturesPage::showDetecting(bool detecting) {
    if (detecting) {
        recordButton_->setText(QStringLiteral("Stop Recording"));
        setForeground(recordButton_, tintColor(PageTint::red, recordButton_));
        spinnerAngle_ = 0;
        drawSpinner();
        spinner_->start();
    } else {
        spinner_->stop();
        recordButton_->setIcon(symbolIcon("record.circle"));
        recordButton_->setText(QStringLiteral("Record Buttons"));
        recordButton_->setPalette(QPalette());
    }
    recordingHint_->setVisible(detecting);
    reportLink_->setVisible(!detecting);
}

// An indeterminate progress indicator in the small size: three quarters of a circle, turned a
// step at each tick, in the label's red.
void FeaturesPage::drawSpinner() {
    constexpr int size = 12;
    const qreal ratio = recordButton_->devicePixelRatioF();
    QPixmap frame(QSize(size, size) * ratio);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tintColor(PageTint::red, recordButton_), 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(1.5, 1.5, size - 3, size - 3), -spinnerAngle_ * 16, 270 * 16);
    painter.end();
    recordButton_->setIcon(QIcon(frame));
    recordButton_->setIconSize(QSize(size, size));
}

QWidget* FeaturesPage::makeZoomCard() {
    AppState& state = dependencies_.appState;
    const CardFrame frame =
        makeCardFrame("zoom", "plus.magnifyingglass", QStringLiteral("Zoom with Wheel"),
                      QStringLiteral("Zoom in or out using a simple scroll."), 6, 18, this);
    frame.settingsLayout->addWidget(shortcutRow(
        "zoomShortcut", state.cmdScrollZoomShortcutModifiers, ScrollZoomShortcutModifier::command,
        [&state](ScrollZoomShortcutModifier m) { state.setCmdScrollZoomShortcutModifier(m); },
        frame.settings, subscriptions_));
    frame.settingsLayout->addWidget(insetDivider(QMargins(0, 4, 0, 4), frame.settings));
    frame.settingsLayout->addWidget(
        presetSection("zoomSpeed", QStringLiteral("Zoom Speed"), state.cmdScrollZoomSpeed,
                      state.cmdScrollZoomCustomSpeed,
                      {Config::cmdScrollZoomMinSensitivity, Config::cmdScrollZoomMaxSensitivity}, 3,
                      44, "minus", "plus", frame.settings, subscriptions_));
    bindCard(frame, FeatureCard::zoom, state.cmdScrollZoomEnabled, state, subscriptions_);
    return frame.card;
}

QWidget* FeaturesPage::makeSmoothScrollCard() {
    AppState& state = dependencies_.appState;
    const CardFrame frame = makeCardFrame(
        "smoothScroll", "scroll", QStringLiteral("Smooth Scroll"),
        QStringLiteral("Make mouse wheel scrolling feel like a trackpad."), 6, 14, this);
    frame.settingsLayout->addWidget(presetSection(
        "smoothSpeed", QStringLiteral("Scroll Speed"), state.smoothScrollSpeed,
        state.smoothScrollCustomSpeed, {Config::smoothScrollMinSpeed, Config::smoothScrollMaxSpeed},
        0, 32, "minus", "plus", frame.settings, subscriptions_));
    frame.settingsLayout->addWidget(insetDivider(QMargins(0, 4, 0, 4), frame.settings));
    frame.settingsLayout->addWidget(
        presetSection("smoothness", QStringLiteral("Smoothness"), state.smoothScrollSmoothness,
                      state.smoothScrollCustomSmoothness,
                      {Config::smoothScrollMinSensitivity, Config::smoothScrollMaxSensitivity}, 2,
                      32, "tortoise", "hare", frame.settings, subscriptions_));
    bindCard(frame, FeatureCard::smoothScroll, state.smoothScrollEnabled, state, subscriptions_);
    return frame.card;
}

QWidget* FeaturesPage::makeHorizontalScrollCard() {
    AppState& state = dependencies_.appState;
    const CardFrame frame = makeCardFrame(
        "horizontalScroll", "arrow.left.and.right", QStringLiteral("Horizontal Scroll"),
        QStringLiteral("Use a shortcut + wheel to scroll sideways."), 6, 18, this);
    frame.settingsLayout->addWidget(shortcutRow(
        "horizontalShortcut", state.horizontalScrollShortcutModifiers,
        ScrollZoomShortcutModifier::shift,
        [&state](ScrollZoomShortcutModifier m) { state.setHorizontalScrollShortcutModifier(m); },
        frame.settings, subscriptions_));
    frame.settingsLayout->addWidget(insetDivider(QMargins(0, 4, 0, 4), frame.settings));
    frame.settingsLayout->addWidget(
        presetSection("horizontalSpeed", QStringLiteral("Scroll Speed"),
                      state.shiftHorizontalScrollSpeed, state.shiftHorizontalScrollCustomSpeed,
                      {Config::smoothScrollMinSpeed, Config::smoothScrollMaxSpeed}, 0, 32, "minus",
                      "plus", frame.settings, subscriptions_));
    bindCard(frame, FeatureCard::horizontalScroll, state.shiftHorizontalScrollEnabled, state,
             subscriptions_);
    return frame.card;
}

QWidget* FeaturesPage::makeSafariCard() {
    AppState& state = dependencies_.appState;
    const CardFrame frame = makeCardFrame(
        "safariNavigation", "chevron.left.forwardslash.chevron.right",
        QStringLiteral("Safari Navigation"),
        QStringLiteral("Use mouse side buttons to go back and forward in Safari."), 6, 18, this);
    bindCard(frame, FeatureCard::safariNavigation, state.safariNavigationEnabled, state,
             subscriptions_);
    return frame.card;
}

}  // namespace clikora::ui
