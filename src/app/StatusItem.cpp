#include "app/StatusItem.h"

namespace clikora {

StatusIcon StatusIcon::forState(bool isActive) {
    StatusIcon icon;
    icon.glyph = {isActive ? "computermouse.fill" : "computermouse", 13, false, {0, 2, 14, 14}};
    icon.badge = {
        isActive ? "checkmark.circle.fill" : "xmark.circle.fill", 11, true, {7, -1, 11, 11}};
    return icon;
}

}  // namespace clikora
