#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace clikora::platform::linux {

// A mouse as libinput's quirks match it.
struct QuirkDevice {
    std::uint16_t bus = 0;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::uint16_t version = 0;
    std::string name;
    // /sys/class/dmi/id/modalias of the machine, empty where there is none.
    std::string dmiModalias;
};

// What the desktop's libinput quirks files (/usr/share/libinput/*.quirks, then
// /etc/libinput/local-overrides.quirks) say a mouse's keys are: the codes of AttrEventCodeDisable
// in the last section that matches it, which libinput never reports. Sections that match on
// what a mouse cannot be (another udev type, a device tree) never match. The files are outside
// input: sizes and counts are bounded, and what cannot be read is left out.
class LibinputQuirks {
public:
    static constexpr std::size_t kMaxFileSize = 1 << 20;
    static constexpr std::size_t kMaxSections = 8192;
    static constexpr std::size_t kMaxFiles = 256;

    // One file's text, after those added before.
    void add(std::string_view text);
    // The key codes the quirks disable on `device`, in code order.
    std::vector<std::uint16_t> disabledKeys(const QuirkDevice& device) const;
    std::size_t sectionCount() const { return sections_.size(); }

    // The machine's files, read now.
    static LibinputQuirks loadSystem();

private:
    struct Section {
        std::vector<std::pair<std::string, std::string>> matches;
        std::string codeDisable;
        bool hasCodeDisable = false;
    };
    static bool matches(const Section& section, const QuirkDevice& device);

    std::vector<Section> sections_;
};

}  // namespace clikora::platform::linux
