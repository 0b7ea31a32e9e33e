#include "ui/ActivityPage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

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

void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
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

    // Both arrive before the store keeps them, so the one that changed is taken as given and
    // the other read from the store. A hidden page only notes that it is behind: a click must
    // not cost a page nobody sees.
    subscriptions_.push_back(store_.mouseActivityStats.subscribe([this](const auto& stats) {
        if (!isVisible()) {
            stale_ = true;
            return;
        }
        refresh(stats, store_.targetedButtons.get());
    }));
    subscriptions_.push_back(store_.targetedButtons.subscribe([this](const auto& buttons) {
        if (!isVisible()) {
            stale_ = true;
            return;
        }
        refresh(store_.mouseActivityStats.get(), buttons);
    }));
}

void ActivityPage::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    if (stale_) refresh(store_.mouseActivityStats.get(), store_.targetedButtons.get());
}

void ActivityPage::refresh(const MouseActivityStats& stats,
                           const std::vector<TargetButton>& targets) {
    stale_ = false;
    reset_->setEnabled(!stats.isEmpty());
    if (stats.isEmpty()) {
        if (shape_ != Shape::empty) replaceContent(Shape::empty);
        return;
    }
    auto buttons = activity::selectedButtons(targets);
    if (shape_ != Shape::statistics || buttons != shownButtons_) {
        shownButtons_ = std::move(buttons);
        replaceContent(Shape::statistics);
    }
    updateCounts(stats);
    updateLog(stats);
}

// The cards are made again only when what they hold changes its kind: empty statistics, or
// another set of button classes.
void ActivityPage::replaceContent(Shape shape) {
    if (content_) {
        column()->removeWidget(content_);
        delete content_;
    }
    buttonCounts_.clear();
    logRows_.clear();
    totalClicks_ = preventedClicks_ = nullptr;
    logList_ = nullptr;
    logLayout_ = nullptr;
    shape_ = shape;
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("activityContent"));
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);
    if (shape == Shape::empty) {
        stack->addWidget(emptyCard());
    } else {
        stack->addWidget(statisticsCard(shownButtons_));
        stack->addWidget(logCard());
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

    // The counters are filled in by updateCounts().
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    QFrame* total = metricCard(QStringLiteral("Total clicks"), QString(), "cursorarrow.click",
                               tintColor(PageTint::accent, this), "totalClicks", card);
    QFrame* prevented =
        metricCard(QStringLiteral("Prevented double clicks"), QString(), "shield.fill",
                   tintColor(PageTint::orange, this), "preventedClicks", card);
    totalClicks_ = total->findChild<QLabel*>(QStringLiteral("value"));
    preventedClicks_ = prevented->findChild<QLabel*>(QStringLiteral("value"));
    tiles->addWidget(total);
    tiles->addWidget(prevented);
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
            const auto row = activity::buttonRow(button, MouseActivityStats{});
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
            auto* count = plainLabel(QString(), countFont, line);
            count->setObjectName(QStringLiteral("count"));
            layout->addWidget(count);
            rows->addWidget(line);
            buttonCounts_.push_back({button, count});
        }
        stack->addLayout(rows);
    }
    card->contentLayout()->addLayout(stack);
    return card;
}

QWidget* ActivityPage::logCard() {
    auto* card = new SettingsCard(content_);
    card->setObjectName(QStringLiteral("logCard"));
    auto* stack = new QVBoxLayout;
    stack->setSpacing(12);
    stack->addWidget(plainLabel(QStringLiteral("Recent Logs"), headlineFont(), card));

    // The rows are placed by updateLog().
    auto* list = new QFrame(card);
    list->setObjectName(QStringLiteral("logList"));
    list->setFrameShape(QFrame::StyledPanel);
    logLayout_ = new QVBoxLayout(list);
    logLayout_->setContentsMargins(0, 0, 0, 0);
    logLayout_->setSpacing(0);
    logList_ = list;
    stack->addWidget(list);
    card->contentLayout()->addLayout(stack);
    return card;
}

QWidget* ActivityPage::logRow(const MouseActivityLogEntry& entry) {
    auto* row = new QWidget(logList_);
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
    auto* time =
        plainLabel(toQString(activity::logTimeText(entry.date)), monospaced(captionFont()), row);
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
    return row;
}

void ActivityPage::updateCounts(const MouseActivityStats& stats) {
    setTextIfChanged(totalClicks_, formattedCount(stats.protectedClicks));
    setTextIfChanged(preventedClicks_, formattedCount(stats.preventedDoubleClicks));
    for (const ButtonCount& shown : buttonCounts_) {
        setTextIfChanged(shown.count,
                         formattedCount(activity::buttonRow(shown.button, stats).count));
    }
}

// Rows are kept by entry: an entry still listed keeps its row, a new one gets a row of its own,
// and the rows of entries no longer listed go. A click therefore makes one row and drops one.
void ActivityPage::updateLog(const MouseActivityStats& stats) {
    const auto wanted = activity::selectedLogs(stats, shownButtons_);
    std::vector<LogRow> rows;
    rows.reserve(wanted.size());
    std::vector<bool> kept(logRows_.size(), false);
    std::size_t from = 0;  // the log keeps its order, so the next match is usually here
    for (const MouseActivityLogEntry* entry : wanted) {
        std::size_t found = logRows_.size();
        for (std::size_t n = 0; n < logRows_.size(); ++n) {
            const std::size_t i = (from + n) % logRows_.size();
            if (!kept[i] && logRows_[i].entry == *entry) {
                found = i;
                break;
            }
        }
        if (found < logRows_.size()) {
            kept[found] = true;
            rows.push_back(std::move(logRows_[found]));
            from = found + 1;
        } else {
            rows.push_back({*entry, logRow(*entry), nullptr});
        }
    }
    for (std::size_t i = 0; i < logRows_.size(); ++i) {
        if (kept[i]) continue;
        delete logRows_[i].row;
        delete logRows_[i].divider;
    }
    // A divider after every row but the last, and everything in list order.
    int index = 0;
    const auto place = [&](QWidget* widget) {
        if (logLayout_->indexOf(widget) != index) {
            logLayout_->removeWidget(widget);
            logLayout_->insertWidget(index, widget);
        }
        widget->show();
        ++index;
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        LogRow& row = rows[i];
        const bool wantsDivider = i + 1 < rows.size();
        if (wantsDivider && !row.divider) {
            row.divider = divider(logList_);
            row.divider->setObjectName(QStringLiteral("logDivider"));
        } else if (!wantsDivider && row.divider) {
            delete row.divider;
            row.divider = nullptr;
        }
        place(row.row);
        if (row.divider) place(row.divider);
    }
    logRows_ = std::move(rows);
}

}  // namespace clikora::ui
