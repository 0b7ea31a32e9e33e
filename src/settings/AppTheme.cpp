#include "settings/AppTheme.h"

namespace clikora {

std::string_view title(AppTheme theme) {
    switch (theme) {
        case AppTheme::system:
            return "System";
        case AppTheme::light:
            return "Light";
        case AppTheme::dark:
            return "Dark";
    }
    return {};
}

std::optional<ColorScheme> colorScheme(AppTheme theme) {
    switch (theme) {
        case AppTheme::light:
            return ColorScheme::light;
        case AppTheme::dark:
            return ColorScheme::dark;
        case AppTheme::system:
            break;
    }
    return std::nullopt;
}

std::optional<Appearance> nsAppearance(AppTheme theme) {
    switch (theme) {
        case AppTheme::light:
            return Appearance::aqua;
        case AppTheme::dark:
            return Appearance::darkAqua;
        case AppTheme::system:
            break;
    }
    return std::nullopt;
}

}  // namespace clikora
