#include "ui/PermissionBanner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/PermissionBannerText.h"
#include "state/AppState.h"
#include "ui/PageStyle.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"

namespace clikora::ui {

namespace {

constexpr double cornerRadius = 12;
const QColor orange(255, 149, 0);

}  // namespace

PermissionBanner::PermissionBanner(AppState& appState, std::function<void()> showGuide,
                                   QWidget* parent)
    : QFrame(parent) {
    setObjectName("permissionBanner");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* warning = new QLabel(this);
    warning->setObjectName("permissionWarningIcon");
    const int symbolSize = fontMetrics().height();
    setSymbol(warning, "exclamationmark.triangle.fill", symbolSize);
    setForeground(warning, orange);
    layout->addWidget(warning);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = new QLabel(toQString(PermissionBannerText::title), this);
    title->setObjectName("permissionTitle");
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    auto* message = new QLabel(QString::fromStdString(PermissionBannerText::message()), this);
    message->setObjectName("permissionMessage");
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    setSecondaryForeground(message);
    QFont caption = message->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    message->setFont(caption);
    // What "Check" found when it changed nothing: the banner would otherwise look the same.
    auto* checkResult = new QLabel(toQString(PermissionBannerText::stillMissing), this);
    checkResult->setObjectName("permissionCheckResult");
    checkResult->setTextFormat(Qt::PlainText);
    checkResult->setWordWrap(true);
    checkResult->setFont(caption);
    checkResult->hide();
    texts->addWidget(title);
    texts->addWidget(message);
    texts->addWidget(checkResult);
    layout->addLayout(texts, 1);

    settingsButton_ = new QPushButton(toQString(PermissionBannerText::settingsButton), this);
    settingsButton_->setObjectName("permissionSettingsButton");
    settingsButton_->setAutoDefault(false);
    connect(settingsButton_, &QPushButton::clicked, this, [showGuide = std::move(showGuide)] {
        if (showGuide) showGuide();
    });
    checkButton_ = new QPushButton(toQString(PermissionBannerText::checkButton), this);
    checkButton_->setObjectName("permissionCheckButton");
    checkButton_->setAutoDefault(false);
    connect(checkButton_, &QPushButton::clicked, this, [&appState, checkResult] {
        appState.checkAccessibility(true);
        checkResult->setVisible(!appState.accessibilityGranted.get());
    });
    layout->addWidget(settingsButton_);
    layout->addWidget(checkButton_);

    // Showing a banner that has no parent yet would open it as a window of its own; unhidden,
    // it shows with the page that takes it in.
    grantedSubscription_ =
        appState.accessibilityGranted.subscribe([this, checkResult](bool granted) {
            if (granted) {
                hide();
                checkResult->hide();  // a later loss of access starts afresh
            } else if (parentWidget()) {
                show();
            } else {
                setAttribute(Qt::WA_WState_ExplicitShowHide, false);  // as when it was made
            }
        });
    adoptTint();
}

PermissionBanner::~PermissionBanner() = default;

// The banner's tint over the window it sits on.
QColor PermissionBanner::tinted(const QColor& window) {
    constexpr double amount = 0.10;
    return QColor::fromRgbF(float(window.redF() * (1 - amount) + orange.redF() * amount),
                            float(window.greenF() * (1 - amount) + orange.greenF() * amount),
                            float(window.blueF() * (1 - amount) + orange.blueF() * amount));
}

// Its toned texts are worked out against what they stand on: the tint, given as the base colour
// they are checked against, anew for every palette.
void PermissionBanner::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) adoptTint();
}

void PermissionBanner::adoptTint() {
    const QColor under = tinted(palette().color(QPalette::Active, QPalette::Window));
    if (palette().color(QPalette::Active, QPalette::Base) == under) return;
    QPalette adjusted = palette();
    adjusted.setColor(QPalette::Base, under);
    setPalette(adjusted);
}

void PermissionBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(shape, tinted(palette().color(QPalette::Window)));
    QColor outline = orange;
    outline.setAlphaF(0.30);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);
}

}  // namespace clikora::ui
