#pragma once

#include <optional>

#include "settings/AppTheme.h"

namespace clikora {

// The application's appearance, which the user interface applies; none follows the system.
class ApplicationAppearance {
public:
    virtual ~ApplicationAppearance() = default;
    virtual void setAppearance(std::optional<Appearance> appearance) = 0;
};

}  // namespace clikora
