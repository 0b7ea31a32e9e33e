#include "ui/Symbols.h"

#include <QFile>
#include <QLabel>

#include "ui/PageStyle.h"

namespace clikora::ui {

namespace {
QString symbolPath(std::string_view name) {
    return QStringLiteral("symbols:") + toQString(name) + QStringLiteral(".svg");
}
}  // namespace

QIcon symbolIcon(std::string_view name) {
    const QString path = symbolPath(name);
    // A name is a plain file name; anything that could leave the folder is no symbol.
    if (name.empty() || name.find('/') != std::string_view::npos || !QFile::exists(path)) {
        return {};
    }
    return QIcon(path);
}

std::string profileIconSymbol(std::string_view iconName) {
    if (iconName.starts_with("brand_") && symbolIcon(iconName).isNull()) return "computermouse";
    return std::string(iconName);
}

void setSymbol(QLabel* label, std::string_view name, int size) {
    label->setProperty("symbolName", toQString(name));
    const QIcon icon = symbolIcon(name);
    if (icon.isNull()) {
        label->clear();
    } else {
        label->setPixmap(icon.pixmap(size, size));
    }
}

QLabel* symbolLabel(std::string_view name, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    setSymbol(label, name, size);
    return label;
}

}  // namespace clikora::ui
