#include "ui/Sidebar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/ContentViewModel.h"
#include "app/SidebarRules.h"
#include "settings/Config.h"
#include "ui/AppIconView.h"
#include "ui/PageStyle.h"
#include "ui/PlainText.h"
#include "ui/SplitViewWidthAccessor.h"
#include "ui/Symbols.h"

namespace clikora::ui {

namespace {

constexpr int markSize = 7;
constexpr int rowSymbolSize = 16;
constexpr int iconSize = 48;

QString objectNameFor(std::string_view prefix, MainSection section) {
    return toQString(prefix) + toQString(rawValue(section));
}

}  // namespace

// The whole padded footer takes the click, its empty parts included.
class Sidebar::Footer final : public QWidget {
public:
    Footer(std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), onClick_(std::move(onClick)) {
        setObjectName("sidebarFooter");
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            onClick_();
        }
    }

private:
    const std::function<void()> onClick_;
};

Sidebar::Sidebar(ContentViewModel& model, Property<std::optional<std::string>>& availableVersion,
                 const platform::Bundle& bundle, platform::RunLoop& mainLoop, QWidget* parent)
    : QWidget(parent), model_(model), availableVersion_(availableVersion) {
    setObjectName("sidebar");
    setMinimumWidth(int(SidebarWidths{}.minimumWidth));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    list_ = new QListWidget(this);
    list_->setObjectName("sectionList");
    list_->setAccessibleName(QStringLiteral("Sections"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const MainSection section : availableMainSections) {
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::UserRole, toQString(rawValue(section)));
        item->setData(Qt::AccessibleTextRole, toQString(title(section)));
        auto* row = new QWidget(list_);
        row->setObjectName(objectNameFor("sectionRow_", section));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 4, 8, 4);
        auto* icon = new QLabel(row);
        icon->setObjectName(objectNameFor("sectionIcon_", section));
        icon->setFixedSize(rowSymbolSize + 4, rowSymbolSize);
        setSymbol(icon, iconName(section), rowSymbolSize);
        auto* label = new QLabel(toQString(title(section)), row);
        label->setObjectName(objectNameFor("sectionTitle_", section));
        rowLayout->addWidget(icon);
        rowLayout->addWidget(label);
        rowLayout->addStretch(1);
        QLabel* mark = nullptr;
        if (section == MainSection::about) {
            mark = new QLabel(row);
            mark->setObjectName("updateMark");
            mark->setFixedSize(markSize, markSize);
            mark->setAccessibleName({});
            rowLayout->addWidget(mark);
        }
        item->setSizeHint(row->sizeHint());
        list_->setItemWidget(item, row);
        rows_.push_back({section, row, mark});
    }
    followRowSelection(list_);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int index) {
        if (index < 0 || std::size_t(index) >= rows_.size()) return;
        model_.selectedSection.set(rows_[std::size_t(index)].section);
    });
    // A click on the list's empty part would clear the selection and leave no page marked.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        if (list_->selectedItems().isEmpty()) selectRow(model_.selectedSection.get());
    });
    layout->addWidget(list_, 1);

    auto* line = divider(this);
    line->setObjectName("sidebarDivider");
    layout->addWidget(line);

    auto* footer = new Footer([this] { model_.selectedSection.set(MainSection::about); }, this);
    footer_ = footer;
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(20, 18, 20, 18);
    footerLayout->setSpacing(12);
    footerLayout->addWidget(new AppIconView(bundle, iconSize, footer));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(toQString(Config::appName), footer);
    name->setObjectName("appName");
    name->setWordWrap(false);
    QFont nameFont = name->font();
    nameFont.setPointSize(13);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    auto* version = new QLabel(QString::fromStdString(appShortVersionText(bundle)), footer);
    version->setObjectName("appVersion");
    version->setTextFormat(Qt::PlainText);
    setSecondaryForeground(version);
    QFont captionFont = version->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    version->setFont(captionFont);
    texts->addWidget(name);
    texts->addWidget(version);
    footerLayout->addLayout(texts);
    footerLayout->addStretch(1);
    layout->addWidget(footer);

    widthAccess_ = new SplitViewWidthAccessView(SidebarWidths{}, mainLoop, this);

    // Both subscriptions hear the current value at once; the dots are drawn after both.
    selectionSubscription_ =
        model_.selectedSection.subscribe([this](const std::optional<MainSection>& section) {
            selectRow(section);
            refresh();
        });
    versionSubscription_ =
        availableVersion_.subscribe([this](const std::optional<std::string>& version) {
            shownVersion_ = version;
            refresh();
        });
}

Sidebar::~Sidebar() = default;

void Sidebar::selectRow(std::optional<MainSection> section) {
    const MainSection shown = section.value_or(MainSection::features);
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        if (rows_[index].section != shown) continue;
        const QSignalBlocker blocker(list_);
        list_->setCurrentRow(int(index));
        list_->item(int(index))->setSelected(true);
    }
}

QSize Sidebar::sizeHint() const {
    return {int(SidebarWidths{}.defaultWidth), QWidget::sizeHint().height()};
}

QLabel* Sidebar::updateMark(MainSection section) const {
    for (const auto& row : rows_) {
        if (row.section == section) return row.mark;
    }
    return nullptr;
}

// Draws the rows from the selection and the known update, then re-checks the column's width as
// every rebuild of the sidebar does.
void Sidebar::refresh() {
    if (!list_) return;
    const int current = list_->currentRow();
    markChosenRows(list_);
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const Row& row = rows_[index];
        const bool marked = showsUpdateMark(row.section, shownVersion_);
        list_->item(int(index))
            ->setData(Qt::AccessibleDescriptionRole,
                      marked ? toQString(updateMarkAccessibilityValue) : QString());
        if (!row.mark) continue;
        row.mark->setVisible(marked);
        const bool selected = int(index) == current;
        const QColor fill = selected ? QColor(Qt::white) : palette().color(QPalette::Highlight);
        row.mark->setStyleSheet(
            QStringLiteral("background-color: %1; border-radius: 3px;").arg(fill.name()));
    }
    if (widthAccess_) widthAccess_->schedule();
}

}  // namespace clikora::ui
