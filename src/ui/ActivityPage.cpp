#include "ui/ActivityPage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ActivityPageContent.h"
#include "state/AppState.h"
#include "ui/PageHeader.h"
#include "ui/PageStyle.h"
#include "ui/SettingsCard.h"
#include "ui/Symbols.h"

namespace clikora::ui {

namespace {

QFont monospaced(QFont font) {
    font.setStyleHint(QFont::Monospace);
    font.setFamily(QStringLiteral("monospace"));
    return font;
}

QLabel* tintedSymbolLabel(std::string_view name, int size, const QColor& color, QWidget* parent) {
    QLabel* label = symbolLabel(name, size, parent);
    setForeground(label, color);
    return label;
}

// One counter tile.
QFrame* metricCard(const QString& title, const QString& value, std::string_view icon,
                   const QColor& color, const char* objectName, QWidget* parent) {
    auto* tile = new QFrame(parent);
    tile->setObjectName(QString::fromLatin1(objectName));
    tile->setFrameShape(QFrame::StyledPanel);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(tile);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);
    QLabel* symbol = tintedSymbolLabel(icon, 18, color, tile);
    symbol->setObjectName(QStringLiteral("symbol"));
    stack->addWidget(symbol);
    auto* number = plainLabel(value, systemFont(26, QFont::DemiBold), tile);
    number->setObjectName(QStringLiteral("value"));
    stack->addWidget(number);
    auto* caption = plainLabel(title, captionFont(), tile);
    setSecondaryForeground(caption);
    stack->addWidget(caption);
    return tile;
}

}  // namespace

QString formattedCount(std::int64_t value, const QLocale& locale) {
    return locale.toString(static_cast<qlonglong>(value));
}

ActivityPage::ActivityPage(AppState& store, QWidget* parent)
    : SettingsPage(20, parent), store_(store) {
    setObjectName(QStringLiteral("activityPage"));
    auto* header = new PageHeader(QStringLiteral("Activity"), QString(), this);
    reset_ = new QPushButton(QStringLiteral("Reset"), header);
    reset_->setObjectName(QStringLiteral("resetActivity"));
    connect(reset_, &QPushButton::clicked, this, [this] { store_.resetMouseActivity(); });
    header->addAction(reset_);
    column()->addWidget(header);

    // Both arrive before the store keeps them; the page builds from its own copies.
    subscriptions_.push_back(store_.mouseActivityStats.subscribe([this](const auto& stats) {
        stats_ = stats;
        rebuild();
    }));
    subscriptions_.push_back(store_.targetedButtons.subscribe([this](const auto& buttons) {
        buttons_ = buttons;
        rebuild();
    }));
}

void ActivityPage::rebuild() {
    reset_->setEnabled(!stats_.isEmpty());
    if (content_) {
        column()->removeWidget(content_);
        delete content_;
    }
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("activityContent"));
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);
    if (stats_.isEmpty()) {
        stack->addWidget(emptyCard());
    } else {
        const auto buttons = activity::selectedButtons(buttons_);
        stack->addWidget(statisticsCard(buttons));
        stack->addWidget(logCard(buttons));
    }
    column()->addWidget(content_);
    content_->show();  // at once, not on the layout's next turn
}

QWidget* ActivityPage::emptyCard() {
    auto* card = new SettingsCard(content_);
    card->setObjectName(QStringLiteral("emptyActivityCard"));
    card->setMinimumHeight(240);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(10);
    stack->setAlignment(Qt::AlignCenter);
    QLabel* faint = symbolLabel("cursorarrow.click.badge.clock", 32, card);
    faint->setObjectName(QStringLiteral("emptyActivitySymbol"));
    setSecondaryForeground(faint);
    setSymbolOpacity(faint, 0.45);
    stack->addWidget(faint, 0, Qt::AlignHCenter);
    stack->addWidget(
        plainLabel(QStringLiteral("No activity for Click debounce yet"), headlineFont(), card), 0,
        Qt::AlignHCenter);
    auto* hint =
        plainLabel(QStringLiteral("Activity appears after protected mouse buttons are used."),
                   subheadlineFont(), card);
    setSecondaryForeground(hint);
    stack->addWidget(hint, 0, Qt::AlignHCenter);
    card->contentLayout()->setAlignment(Qt::AlignCenter);
    card->contentLayout()->addLayout(stack, 1);
    return card;
}

QWidget* ActivityPage::statisticsCard(const std::vector<MouseActivityButton>& buttons) {
    auto* card = new SettingsCard(content_);
    card->setObjectName(QStringLiteral("statisticsCard"));
    auto* stack = new QVBoxLayout;
    stack->setSpacing(16);
    stack->addWidget(plainLabel(QStringLiteral("Click debounce"), headlineFont(), card));

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    tiles->addWidget(metricCard(QStringLiteral("Total clicks"),
                                formattedCount(stats_.protectedClicks), "cursorarrow.click",
                                tintColor(PageTint::accent, this), "totalClicks", card));
    tiles->addWidget(metricCard(QStringLiteral("Prevented double clicks"),
                                formattedCount(stats_.preventedDoubleClicks), "shield.fill",
                                tintColor(PageTint::orange, this), "preventedClicks", card));
    stack->addLayout(tiles);
    stack->addWidget(divider(card));

    if (buttons.empty()) {
        auto* none = plainLabel(QStringLiteral("No buttons selected in Click debounce."),
                                subheadlineFont(), card);
        none->setObjectName(QStringLiteral("noButtons"));
        setSecondaryForeground(none);
        stack->addWidget(none);
    } else {
        auto* rows = new QVBoxLayout;
        rows->setSpacing(10);
        for (MouseActivityButton button : buttons) {
            const auto row = activity::buttonRow(button, stats_);
            auto* line = new QWidget(card);
            line->setObjectName(QStringLiteral("buttonRow_") + toQString(rawValue(button)));
            auto* layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(10);
            auto* symbol = tintedSymbolLabel(row.icon, 14, tintColor(row.tint, this), line);
            symbol->setObjectName(QStringLiteral("symbol"));
            symbol->setFixedWidth(22);
            layout->addWidget(symbol);
            auto* title = plainLabel(toQString(row.title), subheadlineFont(), line);
            title->setObjectName(QStringLiteral("title"));
            layout->addWidget(title);
            layout->addStretch(1);
            QFont countFont = monospaced(subheadlineFont());
            countFont.setWeight(QFont::DemiBold);
            auto* count = plainLabel(formattedCount(row.count), countFont, line);
            count->setObjectName(QStringLiteral("count"));
            layout->addWidget(count);
            rows->addWidget(line);
        }
        stack->addLayout(rows);
    }
    card->contentLayout()->addLayout(stack);
    return card;
}

QWidget* ActivityPage::logCard(const std::vector<MouseActivityButton>& buttons) {
    auto* card = new SettingsCard(content_);
    card->setObjectName(QStringLiteral("logCard"));
    auto* stack = new QVBoxLayout;
    stack->setSpacing(12);
    stack->addWidget(plainLabel(QStringLiteral("Recent Logs"), headlineFont(), card));

    auto* list = new QFrame(card);
    list->setObjectName(QStringLiteral("logList"));
    list->setFrameShape(QFrame::StyledPanel);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto logs = activity::selectedLogs(stats_, buttons);
    for (const auto& entry : logs) {
        auto* row = new QWidget(list);
        row->setObjectName(QStringLiteral("logRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->setSpacing(12);
        auto* symbol = tintedSymbolLabel(iconName(entry.kind), 14,
                                         tintColor(activity::logTint(entry.kind), this), row);
        symbol->setObjectName(QStringLiteral("kindSymbol"));
        symbol->setFixedWidth(22);
        layout->addWidget(symbol);

        auto* left = new QVBoxLayout;
        left->setSpacing(3);
        auto* titles = new QHBoxLayout;
        titles->setSpacing(6);
        auto* kind = plainLabel(toQString(title(entry.kind)), systemFont(13, QFont::DemiBold), row);
        kind->setObjectName(QStringLiteral("kind"));
        titles->addWidget(kind);
        auto* buttonTitle = plainLabel(toQString(title(entry.button)), captionFont(), row);
        buttonTitle->setObjectName(QStringLiteral("button"));
        setSecondaryForeground(buttonTitle);
        titles->addWidget(buttonTitle);
        titles->addStretch(1);
        left->addLayout(titles);
        auto* time = plainLabel(toQString(activity::logTimeText(entry.date)),
                                monospaced(captionFont()), row);
        time->setObjectName(QStringLiteral("time"));
        setSecondaryForeground(time);
        left->addWidget(time);
        layout->addLayout(left);
        layout->addStretch(1);

        auto* right = new QVBoxLayout;
        right->setSpacing(3);
        QFont gapFont = monospaced(subheadlineFont());
        gapFont.setWeight(QFont::DemiBold);
        auto* gap = plainLabel(toQString(activity::gapText(entry.gapMs)), gapFont, row);
        gap->setObjectName(QStringLiteral("gap"));
        right->addWidget(gap, 0, Qt::AlignRight);
        auto* delay =
            plainLabel(toQString(activity::debounceText(entry.debounceTimeMs)), captionFont(), row);
        delay->setObjectName(QStringLiteral("delay"));
        setSecondaryForeground(delay);
        right->addWidget(delay, 0, Qt::AlignRight);
        layout->addLayout(right);
        rows->addWidget(row);
        if (entry.id != logs.back().id) {
            auto* line = divider(list);
            line->setObjectName(QStringLiteral("logDivider"));
            rows->addWidget(line);
        }
    }
    stack->addWidget(list);
    card->contentLayout()->addLayout(stack);
    return card;
}

}  // namespace clikora::ui
