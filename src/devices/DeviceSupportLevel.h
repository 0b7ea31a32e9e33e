#pragma once

#include <string_view>

#include "support/RawEnum.h"

namespace clikora {

enum class DeviceSupportLevel { basic, experimental, verified };

constexpr auto rawTable(DeviceSupportLevel) {
    return RawTable<DeviceSupportLevel, 3>{{
        {DeviceSupportLevel::basic, "basic"},
        {DeviceSupportLevel::experimental, "experimental"},
        {DeviceSupportLevel::verified, "verified"},
    }};
}

constexpr std::string_view title(DeviceSupportLevel level) {
    switch (level) {
        case DeviceSupportLevel::basic:
            return "Catalog-recognized";
        case DeviceSupportLevel::experimental:
            return "Protocol detected";
        case DeviceSupportLevel::verified:
            return "Hardware-verified";
    }
    return "";
}

}  // namespace clikora
