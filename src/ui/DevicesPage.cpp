#include "ui/DevicesPage.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ActivityPageContent.h"
#include "app/DevicesPageRules.h"
#include "devices/MenuBarDeviceDisplayMode.h"
#include "devices/MenuBarDeviceInfoField.h"
#include "devices/MouseDeviceManager.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "settings/Config.h"
#include "state/AppState.h"
#include "support/Text.h"
#include "ui/AccessibleControls.h"
#include "ui/ContentView.h"
#include "ui/ElidedLabel.h"
#include "ui/MenuChoice.h"
#include "ui/PageHeader.h"
#include "ui/PageStyle.h"
#include "ui/PlainText.h"
#include "ui/SettingsCard.h"
#include "ui/Symbols.h"
#include "ui/WheelGuard.h"

namespace clikora::ui {

using devicespage::LightingZoneEditorModel;

namespace {

constexpr double copiedResetDelay = 2.0;

QString rawID(std::string_view raw) {
    return toQString(raw);
}

QWidget* hbox(QWidget* parent, int spacing, QHBoxLayout** layout) {
    auto* widget = new QWidget(parent);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    *layout = row;
    return widget;
}

// The 7-point dot of the status line: green or orange, or else the secondary colour of the
// palette in force when painted.
class StatusDot final : public QWidget {
public:
    StatusDot(std::optional<QColor> color, QWidget* parent) : QWidget(parent), color_(color) {
        setFixedSize(7, 7);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_.value_or(secondaryColor(palette())));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    std::optional<QColor> color_;
};

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent) {
    QLabel* label = plainLabel(text, font, parent);
    setSecondaryForeground(label);
    return label;
}

// The labelled row of the mouse card: symbol, title over an optional subtitle, control.
QWidget* settingRow(const QString& title, const std::optional<QString>& subtitle,
                    std::string_view icon, QWidget* control, QWidget* parent, const QString& name) {
    QHBoxLayout* row = nullptr;
    QWidget* widget = hbox(parent, 12, &row);
    widget->setObjectName(name);
    row->setContentsMargins(0, 10, 0, 10);
    QLabel* symbol = symbolLabel(icon, 15, widget);
    setAccentSymbolForeground(symbol);
    symbol->setObjectName(name + QStringLiteral("Icon"));
    symbol->setFixedWidth(22);
    symbol->setAlignment(Qt::AlignCenter);
    row->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* titleLabel = plainLabel(title, systemFont(11, QFont::Medium), widget);
    titleLabel->setObjectName(name + QStringLiteral("Title"));
    texts->addWidget(titleLabel);
    if (subtitle) {
        QLabel* sub = secondaryLabel(*subtitle, captionFont(), widget);
        sub->setObjectName(name + QStringLiteral("Subtitle"));
        texts->addWidget(sub);
    }
    row->addLayout(texts);
    row->addStretch(1);
    control->setParent(widget);
    row->addWidget(control);
    return widget;
}

QLabel* valueLabel(const std::string& text, const QString& name) {
    QLabel* label = plainLabel(toQString(text), systemFont(11, QFont::Medium));
    label->setObjectName(name);
    return label;
}

// Fills a pop-up picker; the entry of `selection` shows, or none.
void fillPicker(QComboBox* combo, const devicespage::Picker& picker) {
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const auto& entry : picker.entries) {
        if (entry.separator) {
            combo->insertSeparator(combo->count());
        } else {
            combo->addItem(toQString(entry.title), QVariant::fromValue<qlonglong>(entry.value));
        }
    }
    combo->setCurrentIndex(combo->findData(QVariant::fromValue<qlonglong>(picker.selection)));
}

QDialog* makeSheet(const QString& name, int width, QWidget* parent) {
    auto* sheet = new QDialog(parent);
    sheet->setObjectName(name);
    sheet->setFixedWidth(width);
    return sheet;
}

QPushButton* sheetButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

struct DevicesPage::Snapshot {
    std::optional<MouseDevice> selected;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string name;
    MenuBarDeviceDisplayMode mode = MenuBarDeviceDisplayMode::hidden;
    std::vector<bool> fields;
    std::vector<std::int64_t> pollingOptions;
    bool details = false;
    bool expanded = false;
    bool copied = false;
    bool operator==(const Snapshot&) const = default;
};

struct DevicesPage::AddSheetParts {
    QListWidget* list = nullptr;
    QWidget* emptyState = nullptr;
    QPushButton* add = nullptr;
    std::vector<Subscription> subscriptions;
};

DevicesPage::DevicesPage(ContentView& view, DevicesPageDependencies dependencies, QWidget* parent)
    : SettingsPage(20, parent), view_(view), dependencies_(std::move(dependencies)) {
    setObjectName(QStringLiteral("devicesPage"));
    auto* header = new PageHeader(QStringLiteral("Devices"), QString(), this);
    header->setObjectName(QStringLiteral("devicesHeader"));

    selector_ = new QToolButton(header);
    selector_->setObjectName(QStringLiteral("deviceSelector"));
    selector_->setPopupMode(QToolButton::InstantPopup);
    selector_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    selector_->setIcon(symbolIcon("computermouse"));
    selector_->setFixedWidth(170 + 28);
    selector_->setMenu(new QMenu(selector_));
    selector_->menu()->setObjectName(QStringLiteral("deviceSelectorMenu"));
    selector_->setAccessibleName(QStringLiteral("Mouse"));
    setAccessibleRole(selector_, QAccessible::ButtonMenu);
    header->addAction(selector_);

    auto* add = new QPushButton(header);
    add->setObjectName(QStringLiteral("addDeviceButton"));
    add->setIcon(symbolIcon("plus"));
    if (add->icon().isNull()) add->setText(QStringLiteral("+"));
    add->setToolTip(QStringLiteral("Add Mouse"));
    add->setAccessibleName(QStringLiteral("Add Mouse"));
    add->setDefault(false);
    connect(add, &QPushButton::clicked, this, [this] { openAddDeviceSheet(); });
    header->addAction(add);
    column()->addWidget(header);
    column()->addStretch(1);

    MouseDeviceManager& devices = dependencies_.devices;
    const auto changed = [this](const auto&) { scheduleRender(); };
    subscriptions_.push_back(devices.connectedDevices.subscribe(changed));
    subscriptions_.push_back(devices.managedDeviceIDs.subscribe(changed));
    subscriptions_.push_back(devices.menuBarDeviceDisplayModes.subscribe(changed));
    subscriptions_.push_back(devices.menuBarDeviceInfoFields.subscribe(changed));
    // Custom names are announced by the store as a whole.
    subscriptions_.push_back(devices.objectWillChange.subscribe([this] { scheduleRender(); }));
    render();
}

DevicesPage::~DevicesPage() {
    *alive_ = false;
    for (const auto& reset : resets_) reset.cancel();
    subscriptions_.clear();
    if (addParts_) addParts_->subscriptions.clear();
    // What watches this page's state goes first.
    for (QWidget* owned :
         {static_cast<QWidget*>(popover_.data()), static_cast<QWidget*>(colorDialog_.data()),
          static_cast<QWidget*>(addSheet_.data()), static_cast<QWidget*>(renameSheet_.data()),
          static_cast<QWidget*>(customDPISheet_.data())}) {
        delete owned;
    }
    if (visible_) dependencies_.devices.setLiveUpdateDeviceID(std::nullopt);
}

QDialog* DevicesPage::addDeviceSheet() const {
    return addSheet_;
}
QDialog* DevicesPage::renameDeviceSheet() const {
    return renameSheet_;
}
QDialog* DevicesPage::customDPISheet() const {
    return customDPISheet_;
}
QFrame* DevicesPage::menuBarInfoPopover() const {
    return popover_;
}
QColorDialog* DevicesPage::colorDialog() const {
    return colorDialog_;
}

std::optional<std::string> DevicesPage::storedSelection() const {
    return dependencies_.defaults.string(Config::selectedMouseDeviceIDKey);
}

void DevicesPage::setStoredSelection(const std::optional<std::string>& id) {
    if (id) {
        dependencies_.defaults.set(Config::selectedMouseDeviceIDKey, *id);
    } else {
        dependencies_.defaults.remove(Config::selectedMouseDeviceIDKey);
    }
    scheduleRender();
}

std::optional<MouseDevice> DevicesPage::selectedDevice() const {
    return devicespage::selectedDevice(dependencies_.devices.managedDevices(), storedSelection());
}

// The store announces a change before it stores it, so the page reads it on the next turn.
void DevicesPage::scheduleRender() {
    if (renderPending_) return;
    renderPending_ = true;
    std::weak_ptr<bool> alive = alive_;
    dependencies_.mainLoop.post([this, alive] {
        if (alive.expired()) return;
        renderPending_ = false;
        render();
    });
}

void DevicesPage::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    if (event->spontaneous() || visible_) return;
    visible_ = true;
    dependencies_.devices.refresh();
    liveDeviceID_.reset();
    const auto device = selectedDevice();
    liveDeviceID_ = device ? std::optional(device->id) : std::nullopt;
    dependencies_.devices.setLiveUpdateDeviceID(liveDeviceID_);
    render();
}

void DevicesPage::hideEvent(QHideEvent* event) {
    SettingsPage::hideEvent(event);
    if (event->spontaneous() || !visible_) return;
    visible_ = false;
    liveDeviceID_.reset();
    dependencies_.devices.setLiveUpdateDeviceID(std::nullopt);
}

void DevicesPage::followSelection() {
    if (!visible_) return;
    const auto device = selectedDevice();
    const auto id = device ? std::optional(device->id) : std::nullopt;
    if (id == liveDeviceID_) return;
    liveDeviceID_ = id;
    dependencies_.devices.setLiveUpdateDeviceID(id);
}

void DevicesPage::render() {
    followSelection();
    MouseDeviceManager& devices = dependencies_.devices;
    auto next = std::make_unique<Snapshot>();
    next->selected = selectedDevice();
    for (const MouseDevice& device : devices.managedDevices()) {
        next->entries.emplace_back(device.id, devices.displayName(device));
    }
    if (next->selected) {
        const std::string& id = next->selected->id;
        next->name = devices.displayName(*next->selected);
        next->mode = devices.menuBarDisplayMode(id);
        for (const auto field : allCases<MenuBarDeviceInfoField>()) {
            next->fields.push_back(devices.isMenuBarInfoFieldVisible(field, id));
        }
        next->pollingOptions = devices.pollingRateOptions(*next->selected);
        next->expanded = expandedLightingDeviceIDs_.count(id) > 0;
        next->copied = copiedReportDeviceID_ == id;
    }
    next->details = showingTechnicalDetails_;
    refreshPopover();
    if (drawn_ && *drawn_ == *next) return;
    drawn_ = std::move(next);

    syncEditors(drawn_->selected);
    // The colour dialog edits one zone of the mouse shown; it goes with that zone's editor.
    if (colorDialog_ && colorDialogZoneID_ &&
        (!drawn_->selected || drawn_->selected->id != colorDialogDeviceID_ ||
         !editors_.count(*colorDialogZoneID_))) {
        colorDialogZoneID_.reset();
        colorDialog_->close();
    }
    updateSelector();
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = drawn_->selected ? makeCard(*drawn_->selected) : makeEmptyState();
    column()->insertWidget(1, content_);
}

void DevicesPage::updateSelector() {
    selector_->setVisible(drawn_->entries.size() > 1);
    QMenu* menu = selector_->menu();
    menu->clear();
    const std::string selectedID = drawn_->selected ? drawn_->selected->id : std::string();
    const QString name = toQString(drawn_->name);
    setFittedButtonText(selector_, name);
    setAccessibleValue(selector_, name);
    int index = 0;
    for (const auto& [id, entryName] : drawn_->entries) {
        QAction* action = menu->addAction(actionText(entryName));
        action->setObjectName(QStringLiteral("deviceSelectorEntry_%1").arg(index++));
        if (id == selectedID) markCurrentChoice(action);
        connect(action, &QAction::triggered, this, [this, id = id] { setStoredSelection(id); });
    }
}

QWidget* DevicesPage::makeEmptyState() {
    auto* card = new SettingsCard;
    card->setObjectName(QStringLiteral("devicesEmptyState"));
    auto* body = new QWidget(card);
    body->setMinimumHeight(240);
    auto* stack = new QVBoxLayout(body);
    stack->setSpacing(12);
    stack->addStretch(1);
    QLabel* icon = symbolLabel("computermouse", 34, body);
    icon->setObjectName(QStringLiteral("devicesEmptyIcon"));
    setSecondaryForeground(icon);
    setSymbolOpacity(icon, 0.5);
    icon->setAlignment(Qt::AlignCenter);
    stack->addWidget(icon);
    QLabel* text = plainLabel(QStringLiteral("No connected mouse added"), headlineFont(), body);
    text->setObjectName(QStringLiteral("devicesEmptyText"));
    text->setAlignment(Qt::AlignCenter);
    stack->addWidget(text);
    auto* add = new QPushButton(QStringLiteral("Add Mouse"), body);
    add->setObjectName(QStringLiteral("emptyStateAddButton"));
    connect(add, &QPushButton::clicked, this, [this] { openAddDeviceSheet(); });
    stack->addWidget(add, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    // The state fills the card's width, its items centred in it.
    card->contentLayout()->setAlignment(Qt::AlignTop);
    card->contentLayout()->addWidget(body);
    return card;
}

QWidget* DevicesPage::makeCard(const MouseDevice& device) {
    auto* card = new SettingsCard;
    card->setObjectName(QStringLiteral("mouseCard"));
    QVBoxLayout* stack = card->contentLayout();
    stack->setAlignment(Qt::AlignTop);  // rows and dividers span the card
    stack->setSpacing(0);
    QWidget* header = makeHeader(device, card);
    header->setContentsMargins(0, 0, 0, 16);
    stack->addWidget(header);
    stack->addWidget(divider(card));
    stack->addWidget(settingRow(QStringLiteral("Device status"), std::nullopt, "menubar.rectangle",
                                makeDisplayModePicker(device, card), card,
                                QStringLiteral("deviceStatusRow")));
    if (drawn_->mode != MenuBarDeviceDisplayMode::hidden) {
        stack->addWidget(divider(card));
        stack->addWidget(makeMenuBarInfoRow(device, card));
    }
    stack->addWidget(divider(card));
    if (!devicespage::connectionStatus(device.isConnected).showsReadings) {
        QLabel* message =
            secondaryLabel(QStringLiteral("Please connect or activate your mouse to show data."),
                           subheadlineFont(), card);
        message->setObjectName(QStringLiteral("disconnectedMessage"));
        message->setAlignment(Qt::AlignCenter);
        message->setMinimumHeight(160);
        stack->addWidget(message);
        return card;
    }
    addSettingRows(device, card);
    stack->addWidget(divider(card));
    stack->addWidget(makeTechnicalDetails(device, card));
    return card;
}

QWidget* DevicesPage::makeHeader(const MouseDevice& device, QWidget* parent) {
    QHBoxLayout* row = nullptr;
    QWidget* header = hbox(parent, 14, &row);
    header->setObjectName(QStringLiteral("mouseCardHeader"));
    QLabel* badge = symbolLabel("computermouse.fill", 20, header);
    setAccentSymbolForeground(badge);
    badge->setObjectName(QStringLiteral("mouseBadge"));
    badge->setFixedSize(46, 46);
    badge->setAlignment(Qt::AlignCenter);
    QColor badgeFill = tintColor(PageTint::accent, header);
    badgeFill.setAlphaF(0.12);
    badge->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 23px;")
                             .arg(badgeFill.name(QColor::HexArgb)));
    row->addWidget(badge);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* name = plainLabel(toQString(drawn_->name), headlineFont(), header);
    name->setObjectName(QStringLiteral("mouseName"));
    name->setWordWrap(true);
    texts->addWidget(name);

    const auto status = devicespage::connectionStatus(device.isConnected);
    QHBoxLayout* statusRow = nullptr;
    QWidget* statusLine = hbox(header, 6, &statusRow);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    auto* dot = new StatusDot(status.color == devicespage::StatusColor::green
                                  ? std::optional(tintColor(PageTint::green, header))
                              : status.color == devicespage::StatusColor::orange
                                  ? std::optional(tintColor(PageTint::orange, header))
                                  : std::nullopt,
                              statusLine);
    dot->setObjectName(QStringLiteral("statusDot"));
    statusRow->addWidget(dot);
    QLabel* statusText = secondaryLabel(toQString(status.text), captionFont(), statusLine);
    statusText->setObjectName(QStringLiteral("statusText"));
    statusRow->addWidget(statusText);
    statusRow->addWidget(secondaryLabel(QStringLiteral("\u2022"), captionFont(), statusLine));
    QLabel* typeIcon = symbolLabel(iconName(device.connectionType), 10, statusLine);
    setSecondaryForeground(typeIcon);
    typeIcon->setObjectName(QStringLiteral("connectionTypeIcon"));
    statusRow->addWidget(typeIcon);
    QLabel* typeText =
        secondaryLabel(toQString(title(device.connectionType)), captionFont(), statusLine);
    typeText->setObjectName(QStringLiteral("connectionTypeText"));
    statusRow->addWidget(typeText);
    statusRow->addStretch(1);
    texts->addWidget(statusLine);
    row->addLayout(texts, 1);

    auto* actions = new QToolButton(header);
    actions->setObjectName(QStringLiteral("mouseActionsMenu"));
    actions->setAutoRaise(true);
    actions->setPopupMode(QToolButton::InstantPopup);
    actions->setIcon(symbolIcon("ellipsis.circle"));
    if (actions->icon().isNull()) actions->setText(QStringLiteral("\u2026"));
    actions->setAccessibleName(QStringLiteral("Mouse actions"));
    actions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* menu = roleMenu(actions);
    QAction* rename = menu->addAction(QStringLiteral("Rename..."));
    rename->setObjectName(QStringLiteral("renameAction"));
    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("Remove"));
    remove->setObjectName(QStringLiteral("removeAction"));
    setDestructive(remove);
    connect(rename, &QAction::triggered, this, [this, device] { openRenameDeviceSheet(device); });
    connect(remove, &QAction::triggered, this, [this, id = device.id] {
        dependencies_.devices.removeDevice(id);
        if (storedSelection() == id) setStoredSelection(std::nullopt);
    });
    actions->setMenu(menu);
    row->addWidget(actions, 0, Qt::AlignVCenter);
    return header;
}

QWidget* DevicesPage::makeDisplayModePicker(const MouseDevice& device, QWidget* parent) {
    auto* picker = new QComboBox(parent);
    passWheelToPageUnlessFocused(picker);
    picker->setObjectName(QStringLiteral("displayModePicker"));
    setAccessibleLabel(picker, QStringLiteral("Device status"));
    picker->setFixedWidth(130);
    for (const auto mode : allCases<MenuBarDeviceDisplayMode>()) {
        picker->addItem(toQString(title(mode)), int(mode));
    }
    {
        const QSignalBlocker blocker(picker);
        picker->setCurrentIndex(picker->findData(int(drawn_->mode)));
    }
    connect(picker, &QComboBox::activated, this, [this, picker, id = device.id](int index) {
        const auto mode = MenuBarDeviceDisplayMode(picker->itemData(index).toInt());
        dependencies_.devices.setMenuBarDisplayMode(mode, id);
        if (mode != MenuBarDeviceDisplayMode::hidden)
            dependencies_.appState.showMenuBarIcon.set(true);
    });
    return picker;
}

QWidget* DevicesPage::makeMenuBarInfoRow(const MouseDevice& device, QWidget* parent) {
    QHBoxLayout* row = nullptr;
    QWidget* widget = hbox(parent, 12, &row);
    widget->setObjectName(QStringLiteral("menuBarInfoRow"));
    row->setContentsMargins(0, 10, 0, 10);
    QLabel* icon = symbolLabel("list.bullet.rectangle", 15, widget);
    setAccentSymbolForeground(icon);
    icon->setFixedWidth(22);
    row->addWidget(icon);
    row->addWidget(
        plainLabel(QStringLiteral("Menu bar items"), systemFont(11, QFont::Medium), widget));
    row->addStretch(1);
    auto* summary = new QPushButton(widget);
    summary->setObjectName(QStringLiteral("menuBarInfoSummary"));
    summary->setFlat(true);
    drawKeyboardFocus(summary);
    setSecondaryForeground(summary);
    summary->setText(toQString(devicespage::menuBarInfoSummary(drawn_->fields)) +
                     QStringLiteral("  \u203A"));
    summary->setAccessibleName(QStringLiteral("Menu bar items"));
    setAccessibleValue(summary, toQString(devicespage::menuBarInfoSummary(drawn_->fields)));
    connect(summary, &QPushButton::clicked, this,
            [this, device, summary] { openMenuBarInfoPopover(device, summary); });
    row->addWidget(summary);
    return widget;
}

void DevicesPage::openMenuBarInfoPopover(const MouseDevice& device, QWidget* anchor) {
    menuBarInfoPopoverDeviceID_ = device.id;
    if (popover_) popover_->close();
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("menuBarInfoPopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    // 210 points, or wider where a text needs it: a heading is never cut.
    popover->setMinimumWidth(210);
    auto* stack = new QVBoxLayout(popover);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);
    QLabel* heading = plainLabel(QString(), headlineFont(), popover);
    heading->setObjectName(QStringLiteral("menuBarInfoPopoverTitle"));
    stack->addWidget(heading);
    for (const auto field : allCases<MenuBarDeviceInfoField>()) {
        auto* box = outlinedCheckBox(toQString(title(field)), popover);
        box->setObjectName(QStringLiteral("menuBarInfoField_") + rawID(rawValue(field)));
        connect(box, &QCheckBox::toggled, this, [this, field, id = device.id](bool on) {
            dependencies_.devices.setMenuBarInfoFieldVisible(field, on, id);
        });
        stack->addWidget(box);
    }
    connect(popover, &QObject::destroyed, this, [this, id = device.id] {
        if (menuBarInfoPopoverDeviceID_ == id) menuBarInfoPopoverDeviceID_.reset();
    });
    popover_ = popover;
    refreshPopover();
    popover->adjustSize();
    popover->move(
        anchor->mapToGlobal(QPoint(anchor->width() - popover->width(), anchor->height())));
    popover->show();
}

// The popover lives apart from the card, so that redrawing the card leaves it open.
void DevicesPage::refreshPopover() {
    if (!popover_ || !menuBarInfoPopoverDeviceID_) return;
    const std::string& id = *menuBarInfoPopoverDeviceID_;
    MouseDeviceManager& devices = dependencies_.devices;
    const auto mode = devices.menuBarDisplayMode(id);
    if (mode == MenuBarDeviceDisplayMode::hidden) {
        popover_->close();
        return;
    }
    auto* heading = popover_->findChild<QLabel*>(QStringLiteral("menuBarInfoPopoverTitle"));
    const QString title = mode == MenuBarDeviceDisplayMode::menu
                              ? QStringLiteral("Show in device menu")
                              : QStringLiteral("Show in menu bar");
    if (heading->text() != title) {
        heading->setText(title);
        popover_->adjustSize();
    }
    for (const auto field : allCases<MenuBarDeviceInfoField>()) {
        auto* box = popover_->findChild<QCheckBox*>(QStringLiteral("menuBarInfoField_") +
                                                    rawID(rawValue(field)));
        const QSignalBlocker blocker(box);
        box->setChecked(devices.isMenuBarInfoFieldVisible(field, id));
    }
}

void DevicesPage::addSettingRows(const MouseDevice& device, QWidget* parent) {
    auto* stack = static_cast<QVBoxLayout*>(parent->layout());
    auto* rows = new QWidget(parent);
    rows->setObjectName(QStringLiteral("settingRows"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QLabel* battery =
        valueLabel(devicespage::batteryText(device.batteryPercent), QStringLiteral("batteryValue"));
    const bool low = devicespage::batteryIsLow(device.batteryPercent);
    if (low) setForeground(battery, tintColor(PageTint::red, battery));
    battery->setProperty("low", low);
    const std::string_view batteryIcon =
        device.batteryPercent ? devicespage::batteryIcon(*device.batteryPercent) : "battery.0";
    column->addWidget(settingRow(QStringLiteral("Battery"), std::nullopt, batteryIcon, battery,
                                 rows, QStringLiteral("batteryRow")));

    const auto dpiRow = devicespage::dpiRow(device);
    if (dpiRow != devicespage::DPIRow::hidden) {
        column->addWidget(divider(rows));
        QWidget* control = dpiRow == devicespage::DPIRow::picker
                               ? makeDPIPicker(device, rows)
                               : valueLabel(devicespage::dpiText(device), "dpiValue");
        const auto range = devicespage::dpiRangeText(device);
        column->addWidget(settingRow(QStringLiteral("DPI"),
                                     range ? std::optional(toQString(*range)) : std::nullopt,
                                     "scope", control, rows, QStringLiteral("dpiRow")));
    }

    column->addWidget(divider(rows));
    QWidget* rate = device.canChangePollingRate
                        ? makePollingRatePicker(device, rows)
                        : valueLabel(devicespage::pollingRateText(device), "pollingRateValue");
    column->addWidget(settingRow(QStringLiteral("Polling rate"), std::nullopt, "waveform.path.ecg",
                                 rate, rows, QStringLiteral("pollingRateRow")));

    column->addWidget(divider(rows));
    column->addWidget(settingRow(QStringLiteral("Buttons"), std::nullopt, "button.programmable",
                                 valueLabel(devicespage::buttonsText(device), "buttonsValue"), rows,
                                 QStringLiteral("buttonsRow")));

    if (!device.lightingZones.empty()) {
        column->addWidget(divider(rows));
        QHBoxLayout* controlRow = nullptr;
        QWidget* control = hbox(rows, 8, &controlRow);
        QLabel* summary =
            secondaryLabel(toQString(devicespage::lightingSummaryText(device.lightingZones)),
                           subheadlineFont(), control);
        summary->setObjectName(QStringLiteral("lightingSummary"));
        controlRow->addWidget(summary);
        auto* chevron = new QToolButton(control);
        chevron->setObjectName(QStringLiteral("lightingChevron"));
        chevron->setAutoRaise(true);
        chevron->setFixedSize(22, 22);
        const char* symbol = drawn_->expanded ? "chevron.down" : "chevron.right";
        chevron->setProperty("symbolName", QString::fromLatin1(symbol));
        chevron->setIcon(symbolIcon(symbol));
        if (chevron->icon().isNull()) {
            chevron->setText(drawn_->expanded ? QStringLiteral("\u2304")
                                              : QStringLiteral("\u203A"));
        }
        chevron->setAccessibleName(drawn_->expanded ? QStringLiteral("Collapse lighting controls")
                                                    : QStringLiteral("Expand lighting controls"));
        connect(chevron, &QToolButton::clicked, this, [this, id = device.id] {
            if (!expandedLightingDeviceIDs_.erase(id)) expandedLightingDeviceIDs_.insert(id);
            scheduleRender();
        });
        controlRow->addWidget(chevron);
        column->addWidget(settingRow(QStringLiteral("Lighting"), std::nullopt, "lightbulb.led.fill",
                                     control, rows, QStringLiteral("lightingRow")));
        if (drawn_->expanded) column->addWidget(makeLightingEditors(device, rows));
    }
    stack->addWidget(rows);
}

QWidget* DevicesPage::makeDPIPicker(const MouseDevice& device, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    passWheelToPageUnlessFocused(combo);
    combo->setObjectName(QStringLiteral("dpiPicker"));
    setAccessibleLabel(combo, QStringLiteral("DPI"));
    combo->setFixedWidth(120);
    const auto picker = devicespage::dpiPicker(device);
    fillPicker(combo, picker);
    connect(combo, &QComboBox::activated, this, [this, combo, device, picker](int index) {
        const std::int64_t value = combo->itemData(index).toLongLong();
        // The picker shows what the mouse reports until the store publishes a new value.
        {
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(
                combo->findData(QVariant::fromValue<qlonglong>(picker.selection)));
        }
        if (value == devicespage::unsetDPISelection) return;
        if (value == devicespage::customDPISelection) {
            beginCustomDPI(device);
            return;
        }
        dependencies_.devices.setDPI(value, device.id);
    });
    return combo;
}

QWidget* DevicesPage::makePollingRatePicker(const MouseDevice& device, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    passWheelToPageUnlessFocused(combo);
    combo->setObjectName(QStringLiteral("pollingRatePicker"));
    setAccessibleLabel(combo, QStringLiteral("Polling rate"));
    combo->setFixedWidth(110);
    const auto picker =
        devicespage::pollingRatePicker(device.pollingRateHz, drawn_->pollingOptions);
    fillPicker(combo, picker);
    connect(combo, &QComboBox::activated, this, [this, combo, id = device.id, picker](int index) {
        const std::int64_t value = combo->itemData(index).toLongLong();
        {
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(
                combo->findData(QVariant::fromValue<qlonglong>(picker.selection)));
        }
        if (value == devicespage::unsetPollingRateSelection) return;
        dependencies_.devices.setPollingRate(value, id);
    });
    return combo;
}

void DevicesPage::syncEditors(const std::optional<MouseDevice>& device) {
    if (!device || !expandedLightingDeviceIDs_.count(device->id) || device->lightingZones.empty()) {
        editors_.clear();
        return;
    }
    std::map<std::int64_t, std::unique_ptr<LightingZoneEditorModel>> kept;
    for (const MouseLightingZone& zone : device->lightingZones) {
        auto found = editors_.find(zone.id);
        if (found != editors_.end()) {
            found->second->reseed(zone);
            kept.emplace(zone.id, std::move(found->second));
        } else {
            kept.emplace(zone.id, std::make_unique<LightingZoneEditorModel>(zone));
        }
    }
    editors_ = std::move(kept);
}

QWidget* DevicesPage::makeLightingEditors(const MouseDevice& device, QWidget* parent) {
    auto* editors = new QWidget(parent);
    editors->setObjectName(QStringLiteral("lightingEditors"));
    auto* stack = new QVBoxLayout(editors);
    stack->setContentsMargins(0, 4, 0, 6);
    stack->setSpacing(8);
    for (const MouseLightingZone& zone : device.lightingZones) {
        stack->addWidget(makeZoneEditor(device.id, zone.id, editors));
    }
    return editors;
}

void DevicesPage::applyLighting(const std::string& deviceID,
                                const std::optional<MouseLightingZone>& zone) {
    if (zone) dependencies_.devices.setLighting(*zone, deviceID);
}

QWidget* DevicesPage::makeZoneEditor(const std::string& deviceID, std::int64_t zoneID,
                                     QWidget* parent) {
    LightingZoneEditorModel& model = *editors_.at(zoneID);
    const MouseLightingZone& zone = model.zone();
    auto* editor = new QFrame(parent);
    editor->setObjectName(QStringLiteral("zoneEditor_%1").arg(zoneID));
    editor->setFrameShape(QFrame::StyledPanel);
    auto* stack = new QVBoxLayout(editor);
    stack->setContentsMargins(12, 10, 12, 10);
    stack->setSpacing(10);

    QHBoxLayout* heading = nullptr;
    QWidget* headingRow = hbox(editor, 8, &heading);
    QLabel* name = plainLabel(toQString(zone.name), systemFont(13, QFont::DemiBold), headingRow);
    name->setObjectName(QStringLiteral("zoneName"));
    heading->addWidget(name);
    heading->addStretch(1);
    if (model.showsColorWell()) {
        auto* well = new QPushButton(headingRow);
        well->setObjectName(QStringLiteral("zoneColorWell"));
        well->setAccessibleName(QStringLiteral("%1 colour").arg(toQString(zone.name)));
        well->setFixedSize(28, 22);
        const MouseLightingColor color = model.color();
        // With a border of its own the style sheet fills the well with the colour as it is;
        // with the background alone the style shades it like a button face.
        well->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; border: 1px solid %2; "
                           "border-radius: 4px; }")
                .arg(QColor(color.red, color.green, color.blue).name(),
                     well->palette().color(QPalette::Mid).name()));
        connect(well, &QPushButton::clicked, this,
                [this, deviceID, zoneID] { openColorDialog(deviceID, zoneID); });
        heading->addWidget(well);
    }
    auto* effects = new QComboBox(headingRow);
    passWheelToPageUnlessFocused(effects);
    effects->setObjectName(QStringLiteral("zoneEffectPicker"));
    setAccessibleLabel(effects, QStringLiteral("%1 effect").arg(toQString(zone.name)));
    effects->setFixedWidth(120);
    for (const auto effect : zone.supportedEffects) {
        effects->addItem(toQString(title(effect)), int(effect));
    }
    effects->setCurrentIndex(effects->findData(int(model.effect())));
    connect(effects, &QComboBox::activated, this, [this, effects, deviceID, zoneID](int index) {
        auto found = editors_.find(zoneID);
        if (found == editors_.end()) return;
        applyLighting(deviceID, found->second->chooseEffect(
                                    MouseLightingEffect(effects->itemData(index).toInt())));
        drawn_.reset();  // the rows follow the chosen effect at once
        scheduleRender();
    });
    heading->addWidget(effects);
    stack->addWidget(headingRow);

    // One width for the captions, so that their controls line up: 65 unless a caption needs
    // more in the font shown.
    const auto captionLabel = [](const QString& text, QWidget* row) {
        QLabel* label = secondaryLabel(text, captionFont(), row);
        int width = 65;
        for (const QString& caption : {QStringLiteral("Brightness"), QStringLiteral("Speed")}) {
            width = std::max(width, label->fontMetrics().horizontalAdvance(caption) + 2);
        }
        label->setFixedWidth(width);
        return label;
    };
    if (supportsIntensity(model.effect())) {
        QHBoxLayout* row = nullptr;
        QWidget* brightness = hbox(editor, 10, &row);
        row->addWidget(captionLabel(QStringLiteral("Brightness"), brightness));
        QLabel* dim = symbolLabel("sun.min", 11, brightness);
        setSecondaryForeground(dim);
        row->addWidget(dim);
        // Hundredths of a percent, so that the slider moves smoothly.
        auto* slider = new QSlider(Qt::Horizontal, brightness);
        passWheelToPageUnlessFocused(slider);
        slider->setObjectName(QStringLiteral("zoneBrightness"));
        slider->setAccessibleName(QStringLiteral("%1 brightness").arg(toQString(zone.name)));
        slider->setRange(100, 10000);
        slider->setValue(int(std::clamp(model.intensity(), 1.0, 100.0) * 100));
        row->addWidget(slider, 1);
        QLabel* bright = symbolLabel("sun.max", 11, brightness);
        setSecondaryForeground(bright);
        row->addWidget(bright);
        QLabel* value = secondaryLabel(
            QStringLiteral("%1%").arg(devicespage::roundedPercent(model.intensity())),
            captionFont(), brightness);
        value->setObjectName(QStringLiteral("zoneBrightnessValue"));
        setAccessibleValue(slider, value->text());
        value->setFixedWidth(38);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value);
        const auto end = [this, slider, deviceID, zoneID] {
            auto found = editors_.find(zoneID);
            if (found == editors_.end()) return;
            applyLighting(deviceID, found->second->endIntensity(slider->value() / 100.0));
        };
        connect(slider, &QSlider::valueChanged, this, [this, slider, value, zoneID, end](int v) {
            auto found = editors_.find(zoneID);
            if (found == editors_.end()) return;
            found->second->dragIntensity(v / 100.0);
            value->setText(QStringLiteral("%1%").arg(devicespage::roundedPercent(v / 100.0)));
            setAccessibleValue(slider, value->text());
            // A change without a drag (keys, wheel) is an interaction of its own.
            if (!slider->isSliderDown()) end();
        });
        connect(slider, &QSlider::sliderReleased, this, end);
        stack->addWidget(brightness);
    }
    if (supportsDuration(model.effect())) {
        QHBoxLayout* row = nullptr;
        QWidget* speed = hbox(editor, 10, &row);
        row->addWidget(captionLabel(QStringLiteral("Speed"), speed));
        auto* picker = new QComboBox(speed);
        passWheelToPageUnlessFocused(picker);
        picker->setObjectName(QStringLiteral("zoneSpeedPicker"));
        setAccessibleLabel(picker, QStringLiteral("%1 speed").arg(toQString(zone.name)));
        for (const auto& entry : devicespage::speedEntries) {
            picker->addItem(toQString(entry.title),
                            QVariant::fromValue<qlonglong>(entry.durationMs));
        }
        picker->setCurrentIndex(
            picker->findData(QVariant::fromValue<qlonglong>(model.durationMs())));
        connect(picker, &QComboBox::activated, this, [this, picker, deviceID, zoneID](int index) {
            auto found = editors_.find(zoneID);
            if (found == editors_.end()) return;
            applyLighting(deviceID,
                          found->second->chooseDuration(picker->itemData(index).toLongLong()));
        });
        row->addWidget(picker, 1);
        stack->addWidget(speed);
    }
    return editor;
}

// One dialog for the page, not modal, that outlives redraws of the card; every distinct colour
// it reports is one write.
void DevicesPage::openColorDialog(const std::string& deviceID, std::int64_t zoneID) {
    auto found = editors_.find(zoneID);
    if (found == editors_.end()) return;
    if (!colorDialog_) {
        colorDialog_ = new QColorDialog(this);
        colorDialog_->setObjectName(QStringLiteral("lightingColorDialog"));
        colorDialog_->setOption(QColorDialog::DontUseNativeDialog);
        colorDialog_->setWindowModality(Qt::NonModal);
        // The mouse shows each colour while it is chosen; Cancel or Escape puts back the colour
        // the zone had when the dialog opened.
        connect(colorDialog_, &QDialog::rejected, this, [this] {
            if (!colorDialogZoneID_) return;
            auto editor = editors_.find(*colorDialogZoneID_);
            if (editor == editors_.end()) return;
            applyLighting(colorDialogDeviceID_, editor->second->chooseColor(colorDialogOriginal_));
            scheduleRender();
        });
        connect(colorDialog_, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
            if (!colorDialogZoneID_) return;
            auto editor = editors_.find(*colorDialogZoneID_);
            if (editor == editors_.end()) return;
            const QColor rgb = c.toRgb();
            applyLighting(colorDialogDeviceID_,
                          editor->second->chooseColor(
                              devicespage::lightingColor(rgb.redF(), rgb.greenF(), rgb.blueF())));
        });
    }
    colorDialogZoneID_ = zoneID;
    colorDialogDeviceID_ = deviceID;
    const MouseLightingColor color = found->second->color();
    colorDialogOriginal_ = color;
    {
        const QSignalBlocker blocker(colorDialog_);
        colorDialog_->setCurrentColor(QColor(color.red, color.green, color.blue));
    }
    colorDialog_->show();
    colorDialog_->raise();
}

QWidget* DevicesPage::makeTechnicalDetails(const MouseDevice& device, QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("technicalDetailsSection"));
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* disclosure = new QPushButton(section);
    disclosure->setObjectName(QStringLiteral("technicalDetailsToggle"));
    disclosure->setAccessibleName(QStringLiteral("Technical details"));
    setAccessibleValue(disclosure,
                       drawn_->details ? QStringLiteral("Shown") : QStringLiteral("Hidden"));
    disclosure->setFlat(true);
    drawKeyboardFocus(disclosure);
    disclosure->setProperty("symbolName", drawn_->details ? QStringLiteral("chevron.down")
                                                          : QStringLiteral("chevron.right"));
    {
        QHBoxLayout* row = new QHBoxLayout(disclosure);
        row->setContentsMargins(0, 4, 0, 4);
        QLabel* text =
            secondaryLabel(QStringLiteral("Technical details"), subheadlineFont(), disclosure);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text);
        row->addStretch(1);
        QLabel* chevron =
            symbolLabel(drawn_->details ? "chevron.down" : "chevron.right", 11, disclosure);
        setSecondaryForeground(chevron);
        // The symbol set may lack the chevrons; a character stands in.
        if (chevron->pixmap().isNull()) {
            chevron->setText(drawn_->details ? QStringLiteral("\u2304") : QStringLiteral("\u203A"));
        }
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(chevron);
        disclosure->setMinimumHeight(text->sizeHint().height() + 8);
    }
    connect(disclosure, &QPushButton::clicked, this, [this] {
        showingTechnicalDetails_ = !showingTechnicalDetails_;
        scheduleRender();
    });
    stack->addWidget(disclosure);
    if (!drawn_->details) return section;

    stack->addWidget(divider(section));
    int index = 0;
    for (const auto& info : devicespage::technicalDetails(device)) {
        QHBoxLayout* row = nullptr;
        QWidget* widget = hbox(section, 20, &row);
        widget->setObjectName(QStringLiteral("infoRow_%1").arg(index++));
        row->setContentsMargins(0, 8, 0, 8);
        row->addWidget(secondaryLabel(toQString(info.title), subheadlineFont(), widget));
        row->addStretch(1);
        // Selectable and copied whole, however it is shortened on screen.
        auto* value = new QLineEdit(toQString(info.value), widget);
        value->setObjectName(QStringLiteral("infoValue"));
        value->setAccessibleName(toQString(info.title));
        value->setReadOnly(true);
        value->setFrame(false);
        value->setAlignment(Qt::AlignRight);
        QFont font = subheadlineFont();
        if (info.monospaced) font.setFamily(QStringLiteral("monospace"));
        value->setFont(font);
        value->setProperty("monospaced", info.monospaced);
        // Clear through the palette: a style sheet would hold the colours of the theme it was
        // set under.
        QPalette clear;
        clear.setBrush(QPalette::Base, Qt::transparent);
        value->setPalette(clear);
        value->setCursorPosition(0);
        row->addWidget(value, 1);
        stack->addWidget(widget);
        stack->addWidget(divider(section));
    }
    QHBoxLayout* reportRow = nullptr;
    QWidget* report = hbox(section, 8, &reportRow);
    report->setContentsMargins(0, 8, 0, 8);
    reportRow->addWidget(
        secondaryLabel(QStringLiteral("Share a report to help add support for this mouse."),
                       subheadlineFont(), report));
    reportRow->addStretch(1);
    auto* copy = new QPushButton(
        drawn_->copied ? QStringLiteral("Copied") : QStringLiteral("Copy device report"), report);
    copy->setObjectName(QStringLiteral("copyReportButton"));
    connect(copy, &QPushButton::clicked, this, [this, device] { copyDeviceReport(device); });
    reportRow->addWidget(copy);
    stack->addWidget(report);
    return section;
}

void DevicesPage::copyDeviceReport(const MouseDevice& device) {
    const auto report = dependencies_.devices.deviceReport(device.id, dependencies_.bundle);
    if (!report) return;
    if (dependencies_.copyText) dependencies_.copyText(*report);
    copiedReportDeviceID_ = device.id;
    scheduleRender();
    std::weak_ptr<bool> alive = alive_;
    resets_.push_back(
        dependencies_.mainLoop.postAfter(copiedResetDelay, [this, alive, id = device.id] {
            if (alive.expired()) return;
            if (copiedReportDeviceID_ == id) {
                copiedReportDeviceID_.reset();
                scheduleRender();
            }
        }));
}

// Add mouse sheet.

void DevicesPage::openAddDeviceSheet() {
    MouseDeviceManager& devices = dependencies_.devices;
    devices.refresh();
    const auto available = devices.availableDevices();
    pendingDeviceID_ = available.empty() ? std::nullopt : std::optional(available.front().id);
    if (addSheet_) return;

    QDialog* sheet = makeSheet(QStringLiteral("addDeviceSheet"), 540, this);
    sheet->setWindowTitle(QStringLiteral("Add Mouse"));
    sheet->setAccessibleName(QStringLiteral("Add Mouse"));
    sheet->setFixedHeight(420);
    addParts_ = std::make_unique<AddSheetParts>();
    auto* stack = new QVBoxLayout(sheet);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* header = new QWidget(sheet);
    auto* headerTexts = new QVBoxLayout(header);
    headerTexts->setContentsMargins(20, 20, 20, 20);
    headerTexts->setSpacing(4);
    headerTexts->addWidget(plainLabel(QStringLiteral("Add Mouse"), titleFont(), header));
    headerTexts->addWidget(
        secondaryLabel(QStringLiteral("Select a connected USB, 2.4 GHz, or Bluetooth mouse."),
                       subheadlineFont(), header));
    stack->addWidget(header);
    stack->addWidget(divider(sheet));

    auto* empty = new QWidget(sheet);
    empty->setObjectName(QStringLiteral("addSheetEmptyState"));
    auto* emptyStack = new QVBoxLayout(empty);
    emptyStack->setSpacing(12);
    emptyStack->addStretch(1);
    QLabel* emptyIcon = symbolLabel("computermouse", 32, empty);
    emptyIcon->setObjectName(QStringLiteral("addSheetEmptyIcon"));
    setSecondaryForeground(emptyIcon);
    setSymbolOpacity(emptyIcon, 0.5);
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyStack->addWidget(emptyIcon);
    for (const auto& [text, font] :
         {std::pair{QStringLiteral("No mouse detected"), headlineFont()},
          std::pair{QStringLiteral("Connect or wake the mouse, then refresh the list."),
                    subheadlineFont()}}) {
        QLabel* label = plainLabel(text, font, empty);
        label->setAlignment(Qt::AlignCenter);
        emptyStack->addWidget(label);
    }
    emptyStack->addStretch(1);
    stack->addWidget(empty, 1);
    addParts_->emptyState = empty;

    auto* list = new QListWidget(sheet);
    list->setObjectName(QStringLiteral("addDeviceList"));
    list->setAccessibleName(QStringLiteral("Connected mice"));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    followRowSelection(list);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stack->addWidget(list, 1);
    addParts_->list = list;
    connect(list, &QListWidget::itemSelectionChanged, this, [this, list] {
        const auto selected = list->selectedItems();
        if (selected.isEmpty()) {
            pendingDeviceID_.reset();
        } else {
            pendingDeviceID_ = selected.front()->data(Qt::UserRole).toString().toStdString();
        }
        // Only the button: the list is not rebuilt while it reports its own selection.
        updateAddButton();
    });
    stack->addWidget(divider(sheet));

    auto* footer = new QWidget(sheet);
    auto* buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(20, 12, 20, 12);
    QPushButton* refresh = sheetButton(QStringLiteral("Refresh"), "addSheetRefresh", footer);
    refresh->setIcon(symbolIcon("arrow.clockwise"));
    QPushButton* cancel = sheetButton(QStringLiteral("Cancel"), "addSheetCancel", footer);
    QPushButton* add = sheetButton(QStringLiteral("Add"), "addSheetAdd", footer);
    add->setDefault(true);
    drawKeyboardFocus(add);
    addParts_->add = add;
    buttons->addWidget(refresh);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(add);
    stack->addWidget(footer);

    connect(refresh, &QPushButton::clicked, this, [this] {
        MouseDeviceManager& store = dependencies_.devices;
        store.refresh();
        const auto now = store.availableDevices();
        if (pendingDeviceID_ && std::none_of(now.begin(), now.end(), [this](const MouseDevice& d) {
                return d.id == *pendingDeviceID_;
            })) {
            pendingDeviceID_ = now.empty() ? std::nullopt : std::optional(now.front().id);
        }
        refreshAddSheet();
    });
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, [this] { addPendingDevice(); });
    // A double click on a row selects it and adds it, as "Add" would.
    connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (!(item->flags() & Qt::ItemIsSelectable)) return;
        pendingDeviceID_ = item->data(Qt::UserRole).toString().toStdString();
        addPendingDevice();
    });

    // The sheet follows the store while it is open.
    std::weak_ptr<bool> alive = alive_;
    const auto follow = [this, alive](const auto&) {
        dependencies_.mainLoop.post([this, alive] {
            if (!alive.expired()) refreshAddSheet();
        });
    };
    addParts_->subscriptions.push_back(dependencies_.devices.connectedDevices.subscribe(follow));
    addParts_->subscriptions.push_back(dependencies_.devices.managedDeviceIDs.subscribe(follow));
    connect(sheet, &QObject::destroyed, this, [this] { addParts_.reset(); });
    addSheet_ = sheet;
    refreshAddSheet();
    view_.presentSheet(sheet);
}

void DevicesPage::refreshAddSheet() {
    if (!addSheet_ || !addParts_) return;
    MouseDeviceManager& devices = dependencies_.devices;
    const auto& listed = devices.connectedDevices.get();
    const auto& managed = devices.managedDeviceIDs.get();
    QListWidget* list = addParts_->list;
    addParts_->emptyState->setVisible(listed.empty());
    list->setVisible(!listed.empty());
    {
        const QSignalBlocker blocker(list);
        list->clear();
        for (const MouseDevice& device : listed) {
            const auto row = devicespage::addSheetRow(device, managed.count(device.id) > 0);
            auto* item = new QListWidgetItem(list);
            item->setData(Qt::UserRole, toQString(device.id));
            item->setData(Qt::UserRole + 1, toQString(row.label));
            // A screen reader reads the row as it is drawn: name, maker, what it offers.
            item->setData(
                Qt::AccessibleTextRole,
                QStringList{toQString(devices.displayName(device)),
                            toQString(devicespage::makerText(device)), toQString(row.label)}
                    .join(QStringLiteral(", ")));
            item->setFlags(row.selectable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                          : Qt::NoItemFlags);
            QHBoxLayout* layout = nullptr;
            QWidget* widget = hbox(list, 12, &layout);
            widget->setObjectName(QStringLiteral("addDeviceRow"));
            layout->setContentsMargins(6, 6, 6, 6);
            QLabel* icon = symbolLabel("computermouse.fill", 18, widget);
            setAccentSymbolForeground(icon);
            icon->setFixedWidth(28);
            layout->addWidget(icon);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(3);
            // The user's name for it, else what its driver or the catalog calls it, else what
            // it calls itself: a mouse behind a receiver is no "USB Receiver".
            // Both cut at their end to the row's room: the list never scrolls sideways.
            auto* name = new ElidedLabel(widget);
            name->setText(toQString(devices.displayName(device)));
            name->setFont(systemFont(13, QFont::DemiBold));
            name->setObjectName(QStringLiteral("addRowName"));
            texts->addWidget(name);
            auto* maker = new ElidedLabel(widget);
            maker->setText(toQString(devicespage::makerText(device)));
            maker->setFont(captionFont());
            setSecondaryForeground(maker);
            maker->setObjectName(QStringLiteral("addRowManufacturer"));
            texts->addWidget(maker);
            layout->addLayout(texts, 1);
            QLabel* rowSymbol = symbolLabel(row.symbol, 11, widget);
            setSecondaryForeground(rowSymbol);
            layout->addWidget(rowSymbol);
            QLabel* label = secondaryLabel(toQString(row.label), captionFont(), widget);
            label->setObjectName(QStringLiteral("addRowLabel"));
            layout->addWidget(label);
            widget->setEnabled(row.selectable);
            item->setSizeHint(widget->sizeHint());
            list->setItemWidget(item, widget);
            if (row.selectable && pendingDeviceID_ == device.id) {
                item->setSelected(true);
                list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
            }
        }
    }
    markChosenRows(list);
    updateAddButton();
}

void DevicesPage::updateAddButton() {
    if (!addParts_) return;
    const auto available = dependencies_.devices.availableDevices();
    const bool addable = pendingDeviceID_ &&
                         std::any_of(available.begin(), available.end(),
                                     [this](const auto& d) { return d.id == *pendingDeviceID_; });
    addParts_->add->setEnabled(addable);
}

void DevicesPage::addPendingDevice() {
    const auto available = dependencies_.devices.availableDevices();
    if (!pendingDeviceID_ ||
        std::none_of(available.begin(), available.end(),
                     [this](const MouseDevice& d) { return d.id == *pendingDeviceID_; })) {
        return;
    }
    const std::string id = *pendingDeviceID_;
    dependencies_.devices.addDevice(id);
    setStoredSelection(id);
    if (addSheet_) addSheet_->accept();
}

// Rename mouse sheet.

void DevicesPage::openRenameDeviceSheet(const MouseDevice& device) {
    renamingDeviceID_ = device.id;
    deviceNameDraft_ = dependencies_.devices.displayName(device);
    if (renameSheet_) renameSheet_->close();

    QDialog* sheet = makeSheet(QStringLiteral("renameDeviceSheet"), 400, this);
    sheet->setWindowTitle(QStringLiteral("Rename Mouse"));
    sheet->setAccessibleName(QStringLiteral("Rename Mouse"));
    auto* stack = new QVBoxLayout(sheet);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(20);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(5);
    heading->addWidget(plainLabel(QStringLiteral("Rename Mouse"), titleFont(), sheet));
    heading->addWidget(secondaryLabel(QStringLiteral("Choose a display name for this mouse."),
                                      subheadlineFont(), sheet));
    stack->addLayout(heading);
    auto* field = new QLineEdit(toQString(deviceNameDraft_), sheet);
    field->setObjectName(QStringLiteral("deviceNameField"));
    field->setPlaceholderText(QStringLiteral("Mouse name"));
    field->setAccessibleName(QStringLiteral("Mouse name"));
    stack->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = sheetButton(QStringLiteral("Cancel"), "renameCancel", sheet);
    QPushButton* save = sheetButton(QStringLiteral("Save"), "renameSave", sheet);
    save->setDefault(true);
    drawKeyboardFocus(save);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    stack->addLayout(buttons);

    const auto update = [this, save] { save->setEnabled(!trimmed(deviceNameDraft_).empty()); };
    connect(field, &QLineEdit::textChanged, this, [this, update](const QString& text) {
        deviceNameDraft_ = text.toStdString();
        update();
    });
    update();
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this] { saveDeviceName(); });
    renameSheet_ = sheet;
    view_.presentSheet(sheet);
    // The whole name selected, so that typing replaces it.
    QPointer<QLineEdit> focus = field;
    dependencies_.mainLoop.post([focus] {
        if (!focus) return;
        focus->setFocus();
        focus->selectAll();
    });
}

void DevicesPage::saveDeviceName() {
    const std::string name = trimmed(deviceNameDraft_);
    if (!renamingDeviceID_ || name.empty()) return;
    dependencies_.devices.setDisplayName(name, *renamingDeviceID_);
    if (renameSheet_) renameSheet_->accept();
}

// Custom DPI sheet.

void DevicesPage::beginCustomDPI(const MouseDevice& device) {
    customDPIDeviceID_ = device.id;
    customDPIDraft_ = device.dpi ? std::to_string(*device.dpi) : std::string();
    if (customDPISheet_) customDPISheet_->close();

    QDialog* sheet = makeSheet(QStringLiteral("customDPISheet"), 400, this);
    sheet->setWindowTitle(QStringLiteral("Custom DPI"));
    sheet->setAccessibleName(QStringLiteral("Custom DPI"));
    auto* stack = new QVBoxLayout(sheet);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(20);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(5);
    heading->addWidget(plainLabel(QStringLiteral("Custom DPI"), titleFont(), sheet));
    QLabel* range = secondaryLabel(QString(), subheadlineFont(), sheet);
    range->setObjectName(QStringLiteral("customDPIRange"));
    range->setWordWrap(true);  // a mouse's accepted values may take more than one line
    heading->addWidget(range);
    stack->addLayout(heading);
    auto* fieldStack = new QVBoxLayout;
    fieldStack->setSpacing(6);
    auto* field = new QLineEdit(toQString(customDPIDraft_), sheet);
    field->setObjectName(QStringLiteral("customDPIField"));
    field->setPlaceholderText(QStringLiteral("DPI"));
    field->setAccessibleName(QStringLiteral("DPI"));
    fieldStack->addWidget(field);
    QLabel* message = plainLabel(QString(), captionFont(), sheet);
    message->setObjectName(QStringLiteral("customDPIMessage"));
    message->setWordWrap(true);
    setForeground(message, tintColor(PageTint::red, message));
    fieldStack->addWidget(message);
    stack->addLayout(fieldStack);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = sheetButton(QStringLiteral("Cancel"), "customDPICancel", sheet);
    QPushButton* apply = sheetButton(QStringLiteral("Apply"), "customDPIApply", sheet);
    apply->setDefault(true);
    drawKeyboardFocus(apply);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    stack->addLayout(buttons);

    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
        customDPIDraft_ = text.toStdString();
        refreshCustomDPISheet();
    });
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, [this] { saveCustomDPI(); });
    // The checks follow the device list while the sheet is open.
    std::weak_ptr<bool> alive = alive_;
    auto* follow = new QObject(sheet);
    auto subscription = std::make_shared<Subscription>(
        dependencies_.devices.connectedDevices.subscribe([this, alive](const auto&) {
            dependencies_.mainLoop.post([this, alive] {
                if (!alive.expired()) refreshCustomDPISheet();
            });
        }));
    connect(follow, &QObject::destroyed, this, [subscription] { subscription->cancel(); });
    customDPISheet_ = sheet;
    refreshCustomDPISheet();
    view_.presentSheet(sheet);
    QPointer<QLineEdit> focus = field;
    dependencies_.mainLoop.post([focus] {
        if (focus) focus->setFocus();
    });
}

std::optional<MouseDevice> DevicesPage::customDPIDevice() const {
    if (!customDPIDeviceID_) return std::nullopt;
    for (const MouseDevice& device : dependencies_.devices.connectedDevices.get()) {
        if (device.id == *customDPIDeviceID_) return device;
    }
    return std::nullopt;
}

void DevicesPage::refreshCustomDPISheet() {
    if (!customDPISheet_) return;
    const auto check = devicespage::checkCustomDPI(customDPIDevice(), customDPIDraft_);
    customDPISheet_->findChild<QLabel*>(QStringLiteral("customDPIRange"))
        ->setText(toQString(check.rangeDescription));
    auto* message = customDPISheet_->findChild<QLabel*>(QStringLiteral("customDPIMessage"));
    message->setText(toQString(check.validationMessage));
    message->setVisible(check.showsMessage);
    customDPISheet_->findChild<QPushButton*>(QStringLiteral("customDPIApply"))
        ->setEnabled(check.valid);
    // Wrapped lines come and go with the text: the sheet keeps its width and takes their height.
    customDPISheet_->adjustSize();
}

void DevicesPage::saveCustomDPI() {
    const auto device = customDPIDevice();
    const auto check = devicespage::checkCustomDPI(device, customDPIDraft_);
    if (!check.valid || !device || !check.value) return;
    if (dependencies_.devices.setDPI(*check.value, device->id) && customDPISheet_) {
        customDPISheet_->accept();
    }
}

}  // namespace clikora::ui
