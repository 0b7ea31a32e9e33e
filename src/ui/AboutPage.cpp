#include "ui/AboutPage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/AboutPageContent.h"
#include "platform/UrlOpener.h"
#include "settings/Config.h"
#include "ui/LinkRow.h"
#include "ui/PageHeader.h"
#include "ui/PageStyle.h"
#include "ui/SettingsCard.h"

namespace clikora::ui {

AboutPage::AboutPage(AboutPageDependencies dependencies, QWidget* parent)
    : SettingsPage(20, parent), dependencies_(std::move(dependencies)) {
    setObjectName(QStringLiteral("aboutPage"));
    column()->addWidget(new PageHeader(QStringLiteral("About"), QString(), this));

    auto* identity = new SettingsCard(this);
    identity->setObjectName(QStringLiteral("identityCard"));
    auto* identityRow = new QHBoxLayout;
    identityRow->setSpacing(18);
    QWidget* icon = dependencies_.appIcon ? dependencies_.appIcon : new QWidget;
    icon->setParent(identity);
    icon->setFixedSize(72, 72);
    identityRow->addWidget(icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    auto* name = plainLabel(toQString(Config::appName), titleFont(), identity);
    name->setObjectName(QStringLiteral("appName"));
    names->addWidget(name);
    auto* version = plainLabel(toQString(about::versionText(dependencies_.bundle)),
                               subheadlineFont(), identity);
    version->setObjectName(QStringLiteral("appVersion"));
    setSecondaryForeground(version);
    names->addWidget(version);
    identityRow->addLayout(names);
    identityRow->addStretch(1);
    identity->contentLayout()->addLayout(identityRow);
    column()->addWidget(identity);

    auto* links = new SettingsCard(this);
    links->setObjectName(QStringLiteral("linksCard"));
    int index = 0;
    for (const auto& link : about::links()) {
        auto* row = new LinkRow(link.icon, plainLabel(toQString(link.title), QFont()), links);
        row->setObjectName(QStringLiteral("link%1").arg(index++));
        row->setAccessibleName(toQString(link.title));
        connect(row, &QAbstractButton::clicked, this, [this, url = link.url] {
            if (dependencies_.urlOpener.open(url) || !dependencies_.alert) return;
            dependencies_.alert(about::linkFailedTitle, about::linkFailedMessage(url));
        });
        links->contentLayout()->addWidget(row);
        links->contentLayout()->addWidget(insetDivider(QMargins(38, 0, 0, 0), links));
    }

    auto* updateTexts = new QWidget;
    auto* updateStack = new QVBoxLayout(updateTexts);
    updateStack->setContentsMargins(0, 0, 0, 0);
    updateStack->setSpacing(2);
    updateStack->addWidget(plainLabel(QStringLiteral("Check for Updates"), QFont(), updateTexts));
    updateLine_ = plainLabel(QString(), captionFont(), updateTexts);
    updateLine_->setObjectName(QStringLiteral("updateLine"));
    setAccentForeground(updateLine_);
    updateStack->addWidget(updateLine_);
    auto* updateRow = new LinkRow("arrow.down.circle", updateTexts, links);
    updateRow->setObjectName(QStringLiteral("checkForUpdates"));
    updateRow->setAccessibleName(QStringLiteral("Check for Updates"));
    connect(updateRow, &QAbstractButton::clicked, this, [this] {
        if (dependencies_.checkForUpdates) dependencies_.checkForUpdates();
    });
    links->contentLayout()->addWidget(updateRow);
    column()->addWidget(links);

    updateSubscription_ =
        dependencies_.availableVersion.subscribe([this](const std::optional<std::string>& v) {
            const auto line = about::updateLine(v);
            updateLine_->setText(line ? toQString(*line) : QString());
            updateLine_->setHidden(!line);
        });
}

}  // namespace clikora::ui
