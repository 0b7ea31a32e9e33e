#pragma once

#include <optional>
#include <string_view>

#include "support/RawEnum.h"

namespace clikora {

enum class AppTheme { system, light, dark };

constexpr auto rawTable(AppTheme) {
    return RawTable<AppTheme, 3>{{
        {AppTheme::system, "system"},
        {AppTheme::light, "light"},
        {AppTheme::dark, "dark"},
    }};
}

// The window's preferred colour scheme; none follows the system.
enum class ColorScheme { light, dark };
// The application's appearance; none follows the system.
enum class Appearance { aqua, darkAqua };

std::string_view title(AppTheme theme);
std::optional<ColorScheme> colorScheme(AppTheme theme);
std::optional<Appearance> nsAppearance(AppTheme theme);

}  // namespace clikora
