#include "ui/GeneralPage.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "settings/AppTheme.h"
#include "state/AppState.h"
#include "ui/AccessibleControls.h"
#include "ui/PageHeader.h"
#include "ui/PageStyle.h"
#include "ui/SettingsCard.h"
#include "ui/SettingsToggleRow.h"

namespace clikora::ui {

GeneralPage::GeneralPage(AppState& store, QWidget* permissionBanner, QWidget* parent)
    : SettingsPage(16, parent), store_(store) {
    setObjectName(QStringLiteral("generalPage"));
    column()->addWidget(new PageHeader(QStringLiteral("General"), QString(), this));

    if (permissionBanner) {
        column()->addWidget(permissionBanner);
        subscriptions_.push_back(store_.accessibilityGranted.subscribe(
            [permissionBanner](bool granted) { permissionBanner->setHidden(granted); }));
    }

    // Appearance: the theme as three segments.
    auto* appearance = new QWidget(this);
    auto* themeRow = new QHBoxLayout(appearance);
    themeRow->setContentsMargins(0, 0, 0, 0);
    themeRow->setSpacing(12);
    themeRow->addWidget(plainLabel(QStringLiteral("Theme"), systemFont(13, QFont::Medium)));
    themeRow->addStretch(1);
    auto* segments = new QWidget(appearance);
    segments->setObjectName(QStringLiteral("themePicker"));
    segments->setFixedWidth(220);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    themes_ = new QButtonGroup(this);
    themes_->setExclusive(true);
    for (AppTheme theme : allCases<AppTheme>()) {
        auto* segment = new QPushButton(actionText(title(theme)), segments);
        segment->setObjectName(QStringLiteral("theme_") + toQString(rawValue(theme)));
        segment->setCheckable(true);
        themes_->addButton(segment, static_cast<int>(theme));
        segmentRow->addWidget(segment);
    }
    markSegments(segments);
    presentAsChoiceGroup(segments, QStringLiteral("Theme"));
    themeRow->addWidget(segments);
    connect(themes_, &QButtonGroup::idClicked, this,
            [this](int id) { store_.appTheme.set(static_cast<AppTheme>(id)); });
    subscriptions_.push_back(store_.appTheme.subscribe([this](AppTheme theme) {
        const QSignalBlocker blocker(themes_);
        if (auto* segment = themes_->button(static_cast<int>(theme))) segment->setChecked(true);
    }));
    addSection(QStringLiteral("Appearance"), appearance);

    auto* system = new QWidget(this);
    auto* systemRows = new QVBoxLayout(system);
    systemRows->setContentsMargins(0, 0, 0, 0);
    systemRows->setSpacing(10);
    systemRows->addWidget(
        bindToggle(QStringLiteral("Launch at login"), {}, store_.launchAtLogin, "launchAtLogin"));
    systemRows->addWidget(divider(system));
    systemRows->addWidget(bindToggle(QStringLiteral("Show in menu bar"), {}, store_.showMenuBarIcon,
                                     "showMenuBarIcon"));
    addSection(QStringLiteral("System"), system);

    addSection(QStringLiteral("Trackpad"),
               bindToggle(QStringLiteral("Skip trackpad"),
                          QStringLiteral("Only apply Zoom and Scroll features to physical mouse "
                                         "wheels"),
                          store_.mouseWheelOnly, "mouseWheelOnly"));
    addSection(QStringLiteral("Privacy"),
               bindToggle(QStringLiteral("Anonymous analytics"),
                          QStringLiteral("Send crash and usage telemetry without personal data"),
                          store_.analyticsTrackingEnabled, "analyticsTrackingEnabled"));
}

void GeneralPage::addSection(const QString& title, QWidget* content) {
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("section_") + title);
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    auto* heading = plainLabel(title, systemFont(11, QFont::DemiBold), section);
    heading->setContentsMargins(4, 0, 0, 0);
    setSecondaryForeground(heading);
    stack->addWidget(heading);
    auto* card = new SettingsCard(section);
    card->contentLayout()->addWidget(content);
    stack->addWidget(card);
    column()->addWidget(section);
}

SettingsToggleRow* GeneralPage::bindToggle(const QString& title, const QString& subtitle,
                                           Property<bool>& property, const char* objectName) {
    auto* row = new SettingsToggleRow(title, subtitle, this);
    row->setObjectName(QString::fromLatin1(objectName));
    connect(row, &SettingsToggleRow::toggled, this, [&property](bool on) { property.set(on); });
    subscriptions_.push_back(property.subscribe([row](bool on) { row->setOn(on); }));
    return row;
}

}  // namespace clikora::ui
