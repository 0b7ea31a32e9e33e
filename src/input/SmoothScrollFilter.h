#pragma once

#include <array>

namespace clikora {

// A distance per axis: y is the vertical axis (1), x the horizontal one (2).
struct SmoothScrollPair {
    double y = 0;
    double x = 0;
    bool operator==(const SmoothScrollPair&) const = default;
};

// The output smoother of smooth scrolling: per axis an exponential smoothing whose output lags
// one frame. Each window holds the current output and the smoothed level.
class SmoothScrollFilter {
public:
    static constexpr double smoothingFactor = 0.23;

    // Takes one frame's distance and returns the new output.
    SmoothScrollPair fill(SmoothScrollPair with);
    SmoothScrollPair value() const { return {curveWindowY_[0], curveWindowX_[0]}; }
    void reset();

private:
    static void polish(std::array<double, 2>& window, double with);

    std::array<double, 2> curveWindowY_{0, 0};
    std::array<double, 2> curveWindowX_{0, 0};
};

}  // namespace clikora
