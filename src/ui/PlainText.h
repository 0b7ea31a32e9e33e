#pragma once

#include <QString>
#include <string_view>

namespace clikora::ui {

// Our UTF-8 texts for Qt.
inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace clikora::ui
