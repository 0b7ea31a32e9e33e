#pragma once

#include <array>
#include <string_view>

#include "support/RawEnum.h"

namespace clikora {

// The pages of the main window, in declaration order.
enum class MainSection { features, general, devices, activity, about };

constexpr auto rawTable(MainSection) {
    return RawTable<MainSection, 5>{{
        {MainSection::features, "features"},
        {MainSection::general, "general"},
        {MainSection::devices, "devices"},
        {MainSection::activity, "activity"},
        {MainSection::about, "about"},
    }};
}

constexpr std::array<MainSection, 5> allMainSections{MainSection::features, MainSection::general,
                                                     MainSection::devices, MainSection::activity,
                                                     MainSection::about};

// The sidebar's order: General comes first although a new window opens on Features.
constexpr std::array<MainSection, 5> availableMainSections{
    MainSection::general, MainSection::features, MainSection::devices, MainSection::activity,
    MainSection::about};

// The page title, also the name of its screen view.
std::string_view title(MainSection section);
// The symbol shown beside the title in the sidebar.
std::string_view iconName(MainSection section);

}  // namespace clikora
