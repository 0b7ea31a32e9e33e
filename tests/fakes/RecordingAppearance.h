#pragma once

#include <optional>
#include <vector>

#include "state/ApplicationAppearance.h"

namespace clikora::testing {

class RecordingAppearance final : public ApplicationAppearance {
public:
    void setAppearance(std::optional<Appearance> appearance) override {
        applied.push_back(appearance);
    }
    std::vector<std::optional<Appearance>> applied;
};

}  // namespace clikora::testing
