#include "ui/Symbols.h"

#include <QApplication>
#include <QEvent>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <array>
#include <utility>

#include "ui/EventWatch.h"
#include "ui/PageStyle.h"
#include "ui/SymbolImages.h"

namespace clikora::ui {

namespace {

const SymbolImages& setOf(std::string_view name) {
    const SymbolLibrary& library = SymbolLibrary::shared();
    return name.starts_with("brand_") ? library.assets() : library.symbols();
}

// Draws a symbol of the set when asked, tinted for the mode; the set keeps what it drew.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(std::string name, CheckedSymbol checked)
        : name_(std::move(name)), checked_(checked) {}

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const QSizeF natural = setOf(name_).image(name_).size();
        if (natural.isEmpty() || size.isEmpty()) return {};
        return natural.scaled(QSizeF(size), Qt::KeepAspectRatio).toSize().expandedTo({1, 1});
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // `size` is in device pixels here, as QIcon asks for a dense screen.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        if (!(scale > 0)) scale = 1.0;
        const QSize fitted = actualSize(size, mode, state);
        if (fitted.isEmpty()) return {};
        const bool onAccent =
            checked_ == CheckedSymbol::onAccent && state == QIcon::On && mode != QIcon::Disabled;
        return setOf(name_).tinted(name_, fitted.height() / scale, scale,
                                   templateColor(onAccent ? QIcon::Selected : mode));
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        drawCentred(painter, rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }
    QIconEngine* clone() const override { return new SymbolIconEngine(name_, checked_); }
    QString key() const override { return QStringLiteral("clikora-symbol"); }
    bool isNull() override { return !setOf(name_).contains(name_); }

private:
    std::string name_;
    CheckedSymbol checked_;
};

// Draws labels' symbols again when what they are drawn with changes.
class SymbolRedraw final : public QObject {
public:
    using QObject::QObject;

    static void draw(QLabel* label) {
        const std::string name = label->property("symbolName").toString().toStdString();
        const double size = label->property("symbolSize").toDouble();
        const double opacity = label->property("symbolOpacity").isValid()
                                   ? label->property("symbolOpacity").toDouble()
                                   : 1.0;
        QColor color = label->palette().color(
            label->isEnabled() ? QPalette::Active : QPalette::Disabled, label->foregroundRole());
        color.setAlphaF(float(color.alphaF() * opacity));
        const qreal scale = std::max(label->devicePixelRatioF(), qApp->devicePixelRatio());
        const QPixmap drawn = setOf(name).tinted(name, size, scale, color);
        if (drawn.isNull()) {
            if (!label->pixmap().isNull() || !label->text().isEmpty()) label->clear();
            return;
        }
        if (label->pixmap().cacheKey() != drawn.cacheKey()) label->setPixmap(drawn);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::PaletteChange:
            case QEvent::EnabledChange:
            case QEvent::Show:
            case QEvent::ScreenChangeInternal:
                if (auto* label = qobject_cast<QLabel*>(watched)) draw(label);
                break;
            default:
                break;
        }
        return false;
    }
};

struct IconTitle {
    std::string_view name;
    std::string_view title;
};
constexpr std::array<IconTitle, 23> kIconTitles = {{
    {"computermouse", "Mouse"},   {"brand_logitech", "Logitech"},
    {"brand_razer", "Razer"},     {"brand_steelseries", "SteelSeries"},
    {"brand_corsair", "Corsair"}, {"brand_asus", "ASUS"},
    {"brand_apple", "Apple"},     {"brand_microsoft", "Microsoft"},
    {"brand_hp", "HP"},           {"brand_dell", "Dell"},
    {"brand_hyperx", "HyperX"},   {"brand_alienware", "Alienware"},
    {"brand_msi", "MSI"},         {"brand_lenovo", "Lenovo"},
    {"brand_acer", "Acer"},       {"brand_sony", "Sony"},
    {"brand_samsung", "Samsung"}, {"brand_xiaomi", "Xiaomi"},
    {"brand_huawei", "Huawei"},   {"brand_valve", "Valve"},
    {"brand_nvidia", "NVIDIA"},   {"brand_intel", "Intel"},
    {"brand_amd", "AMD"},
}};

}  // namespace

QIcon symbolIcon(std::string_view name, CheckedSymbol checked) {
    if (name.empty() || !setOf(name).contains(name)) return {};
    return QIcon(new SymbolIconEngine(std::string(name), checked));
}

std::string profileIconSymbol(std::string_view iconName) {
    if (iconName.starts_with("brand_") && !setOf(iconName).contains(iconName)) {
        return "computermouse";
    }
    return std::string(iconName);
}

std::string profileIconTitle(std::string_view iconName) {
    for (const auto& known : kIconTitles) {
        if (known.name == iconName) return std::string(known.title);
    }
    return std::string(iconName);
}

void setSymbol(QLabel* label, std::string_view name, int size) {
    label->setProperty("symbolName", toQString(name));
    label->setProperty("symbolSize", size);
    watch<SymbolRedraw>(label);
    SymbolRedraw::draw(label);
}

void setSymbolOpacity(QLabel* label, double opacity) {
    label->setProperty("symbolOpacity", opacity);
    SymbolRedraw::draw(label);
}

QLabel* symbolLabel(std::string_view name, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    setSymbol(label, name, size);
    return label;
}

}  // namespace clikora::ui
