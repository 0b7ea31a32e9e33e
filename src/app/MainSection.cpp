#include "app/MainSection.h"

namespace clikora {

std::string_view title(MainSection section) {
    switch (section) {
        case MainSection::features:
            return "Features";
        case MainSection::general:
            return "General";
        case MainSection::devices:
            return "Devices";
        case MainSection::activity:
            return "Activity";
        case MainSection::about:
            return "About";
    }
    return "Features";
}

std::string_view iconName(MainSection section) {
    switch (section) {
        case MainSection::features:
            return "computermouse";
        case MainSection::general:
            return "gearshape";
        case MainSection::devices:
            return "cable.connector";
        case MainSection::activity:
            return "chart.bar";
        case MainSection::about:
            return "info.circle";
    }
    return "computermouse";
}

}  // namespace clikora
