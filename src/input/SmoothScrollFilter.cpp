#include "input/SmoothScrollFilter.h"

namespace clikora {

void SmoothScrollFilter::polish(std::array<double, 2>& window, double with) {
    const double level = window[1];
    window[0] = level;
    window[1] = level + smoothingFactor * (with - level);
}

SmoothScrollPair SmoothScrollFilter::fill(SmoothScrollPair with) {
    polish(curveWindowY_, with.y);
    polish(curveWindowX_, with.x);
    return value();
}

void SmoothScrollFilter::reset() {
    curveWindowY_ = {0, 0};
    curveWindowX_ = {0, 0};
}

}  // namespace clikora
