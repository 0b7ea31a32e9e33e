// Replies come from the mouse: whatever their bytes, the acceptance test and the decoders
// answer without reading past the report, and what they decode stays within its bounds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "drivers/razer/RazerReport.h"

using namespace clikora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::Bytes bytes(data, data + std::min<std::size_t>(size, 200));
    for (const auto& command : {razer::batteryQuery(), razer::currentDPIQuery(),
                                razer::stageTableQuery(), razer::extendedPollingQuery()}) {
        const bool accepted = razer::accepts(bytes, size > 1 ? data[1] : 0, command);
        if (accepted && bytes.size() != razer::kReportSize) std::abort();
    }

    razer::Report reply{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), razer::kReportSize), reply.begin());
    const auto battery = razer::batteryPercent(reply);
    if (battery < 0 || battery > 100) std::abort();
    if (const auto dpi = razer::currentDPI(reply); dpi && (*dpi <= 0 || *dpi > 0xFFFF)) {
        std::abort();
    }
    const auto stages = razer::dpiStages(reply);
    if (stages.options.size() > razer::kStagesReadMost) std::abort();
    for (std::size_t i = 0; i < stages.options.size(); ++i) {
        if (stages.options[i] <= 0 ||
            std::count(stages.options.begin(), stages.options.end(), stages.options[i]) != 1) {
            std::abort();
        }
    }
    if (razer::stageTable(reply).size() != razer::kStageTableSize) std::abort();
    if (const auto raw = razer::extendedRaw(reply); raw && !razer::extendedPollingRate(*raw)) {
        std::abort();
    }

    // A table read back can be written and reads the same again.
    if (stages.activeDPI) {
        const auto table = razer::stageTableSetting(*stages.activeDPI, stages.options);
        if (!table) std::abort();
        razer::Report again{};
        std::copy_n(table->begin(), table->size(), again.begin() + razer::kArgumentOffset);
        if (razer::dpiStages(again) != stages) std::abort();
    }
    return 0;
}
