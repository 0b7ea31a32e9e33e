#include "ui/ProfileManagerSheet.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/AccessibleControls.h"
#include "ui/PageStyle.h"
#include "ui/Symbols.h"

namespace clikora::ui {

ProfileManagerSheet::ProfileManagerSheet(AppState& store, QWidget* parent)
    : QDialog(parent), model_(store) {
    setObjectName(QStringLiteral("profileManagerSheet"));
    setWindowTitle(QStringLiteral("Manage Profiles"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(530);

    auto* sheet = new QVBoxLayout(this);
    sheet->setContentsMargins(0, 0, 0, 0);
    sheet->setSpacing(0);

    auto* body = new QWidget(this);
    body->setFixedSize(530, 420);
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    list_ = new QListWidget(body);
    list_->setObjectName(QStringLiteral("profileList"));
    list_->setAccessibleName(QStringLiteral("Profiles"));
    list_->setFixedWidth(190);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    columns->addWidget(list_);
    columns->addWidget(verticalDivider(body));

    auto* editor = new QWidget(body);
    editor->setFixedWidth(340);
    auto* editorStack = new QVBoxLayout(editor);
    editorStack->setContentsMargins(24, 16, 24, 16);
    editorStack->setSpacing(20);

    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(16);
    badge_ = new QLabel(editor);
    badge_->setObjectName(QStringLiteral("profileBadge"));
    badge_->setFixedSize(48, 48);
    badge_->setAlignment(Qt::AlignCenter);
    setAccentSymbolForeground(badge_);
    QColor badgeFill = tintColor(PageTint::accent, this);
    badgeFill.setAlphaF(0.12f);
    badge_->setStyleSheet(QStringLiteral("QLabel { border-radius: 24px; background: %1; }")
                              .arg(badgeFill.name(QColor::HexArgb)));
    headerRow->addWidget(badge_);
    nameField_ = new QLineEdit(editor);
    nameField_->setObjectName(QStringLiteral("profileNameField"));
    nameField_->setPlaceholderText(QStringLiteral("Profile name"));
    nameField_->setAccessibleName(QStringLiteral("Profile name"));
    nameField_->setFrame(false);
    nameField_->setFont(titleFont());
    nameField_->installEventFilter(this);
    headerRow->addWidget(nameField_, 1);
    editorStack->addLayout(headerRow);
    editorStack->addWidget(divider(editor));

    auto* iconSection = new QVBoxLayout;
    iconSection->setSpacing(12);
    auto* heading = plainLabel(QStringLiteral("Choose Icon"), systemFont(11, QFont::DemiBold));
    setSecondaryForeground(heading);
    iconSection->addWidget(heading);
    // The cells are one choice: a group of its own, named by its heading.
    auto* cells = new QWidget(editor);
    cells->setObjectName(QStringLiteral("iconGrid"));
    auto* grid = new QGridLayout(cells);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int index = 0;
    for (std::string_view name : profileIcons) {
        auto* cell = new QToolButton(cells);
        cell->setObjectName(QStringLiteral("icon_") + toQString(name));
        cell->setProperty("iconName", toQString(name));
        cell->setToolTip(toQString(profileIconTitle(name)));
        cell->setAccessibleName(cell->toolTip());
        cell->setFixedSize(36, 36);
        cell->setAutoRaise(true);
        cell->setCheckable(true);
        // The chosen icon stands on the accent colour, in white.
        cell->setStyleSheet(
            QStringLiteral("QToolButton { border: none; border-radius: 8px; }"
                           "QToolButton:checked { background: palette(highlight); }"));
        cell->setIcon(symbolIcon(profileIconSymbol(name), CheckedSymbol::onAccent));
        cell->setIconSize(QSize(18, 18));
        drawKeyboardFocus(cell);
        connect(cell, &QToolButton::clicked, this,
                [this, name] { model_.chooseIcon(std::string(name)); });
        grid->addWidget(cell, index / 6, index % 6, Qt::AlignCenter);
        iconCells_.push_back(cell);
        ++index;
    }
    presentAsChoiceGroup(cells, QStringLiteral("Choose Icon"));
    iconSection->addWidget(cells);
    editorStack->addLayout(iconSection);
    editorStack->addStretch(1);
    columns->addWidget(editor);
    sheet->addWidget(body);
    sheet->addWidget(divider(this));

    auto* bar = new QWidget(this);
    bar->setFixedWidth(530);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 12, 20, 12);
    addButton_ = new QToolButton(bar);
    addButton_->setObjectName(QStringLiteral("addProfile"));
    addButton_->setIcon(symbolIcon("plus"));
    addButton_->setText(QStringLiteral("+"));
    addButton_->setToolTip(QStringLiteral("Add Profile"));
    addButton_->setAccessibleName(QStringLiteral("Add Profile"));
    deleteButton_ = new QToolButton(bar);
    deleteButton_->setObjectName(QStringLiteral("deleteProfile"));
    deleteButton_->setIcon(symbolIcon("minus"));
    deleteButton_->setText(QStringLiteral("\u2212"));
    deleteButton_->setToolTip(QStringLiteral("Delete Profile"));
    deleteButton_->setAccessibleName(QStringLiteral("Delete Profile"));
    barRow->addWidget(addButton_);
    barRow->addWidget(deleteButton_);
    barRow->addStretch(1);
    doneButton_ = new QPushButton(QStringLiteral("Done"), bar);
    doneButton_->setObjectName(QStringLiteral("doneButton"));
    doneButton_->setDefault(true);
    drawKeyboardFocus(doneButton_);
    barRow->addWidget(doneButton_);
    sheet->addWidget(bar);

    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = list_->selectedItems();
        if (selected.isEmpty()) return;  // a selection of no row is ignored
        model_.select(Uuid::parse(selected.front()->data(Qt::UserRole).toString().toStdString()));
    });
    connect(nameField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setNameDraft(text.toStdString()); });
    connect(addButton_, &QToolButton::clicked, this, [this] { model_.add(); });
    connect(deleteButton_, &QToolButton::clicked, this, [this] { model_.remove(); });
    connect(doneButton_, &QPushButton::clicked, this, &QDialog::accept);

    profilesSubscription_ = model_.profilesChanged.subscribe([this] { refreshProfiles(); });
    stateSubscription_ = model_.stateChanged.subscribe([this] { refreshState(); });
    refreshProfiles();
    refreshState();
}

void ProfileManagerSheet::present() {
    model_.prepare();
    open();
}

void ProfileManagerSheet::showEvent(QShowEvent* event) {
    model_.prepare();
    QDialog::showEvent(event);
}

void ProfileManagerSheet::done(int result) {
    // Whatever closes the sheet, the name typed so far is kept.
    model_.submitRename();
    QDialog::done(result);
}

bool ProfileManagerSheet::eventFilter(QObject* watched, QEvent* event) {
    // Return in the name field submits the name and leaves the sheet open.
    if (watched == nameField_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            model_.submitRename();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ProfileManagerSheet::refreshProfiles() {
    // Rows are made again only when the list itself changed: choosing a row changes the active
    // profile from inside the list's own selection signal.
    if (shownProfiles_ != model_.profiles()) {
        shownProfiles_ = model_.profiles();
        const QSignalBlocker blocker(list_);
        list_->clear();
        for (const auto& profile : shownProfiles_) {
            auto* item = new QListWidgetItem(symbolIcon(profileIconSymbol(profile.icon())),
                                             toQString(profile.name), list_);
            item->setData(Qt::UserRole, toQString(profile.id.uuidString()));
        }
    }
    const auto* active = model_.activeProfile();
    const std::string icon = active ? active->icon() : std::string();
    setSymbol(badge_, profileIconSymbol(icon), 22);
    for (auto* cell : iconCells_) {
        const QSignalBlocker blocker(cell);
        cell->setChecked(cell->property("iconName").toString() == toQString(icon));
    }
    deleteButton_->setEnabled(model_.profiles().size() > 1);
    refreshState();
}

void ProfileManagerSheet::refreshState() {
    {
        const QSignalBlocker blocker(list_);
        const auto& selection = model_.selection();
        const QString wanted = selection ? toQString(selection->uuidString()) : QString();
        list_->clearSelection();
        for (int row = 0; row < list_->count(); ++row) {
            auto* item = list_->item(row);
            if (item->data(Qt::UserRole).toString() == wanted) {
                list_->setCurrentItem(item);
                item->setSelected(true);
                break;
            }
        }
    }
    if (nameField_->text() != toQString(model_.nameDraft())) {
        const QSignalBlocker blocker(nameField_);
        nameField_->setText(toQString(model_.nameDraft()));
    }
}

}  // namespace clikora::ui
