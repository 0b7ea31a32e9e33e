#include "platform/linux/LibinputQuirks.h"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <string>
#include <vector>

namespace clikora::platform::linux {
namespace {

const QuirkDevice kRat{BUS_USB,
                       0x06A3,
                       0x0CD5,
                       0x0111,
                       "Saitek Cyborg R.A.T.5 Mouse",
                       "dmi:bvnLENOVO:bvrN1EET:svnLENOVO:pnThinkPadT480:"};

// Which codes of a quirks text a mouse gets, section by section as libinput matches them.
TEST(LibinputQuirks, AMouseGetsTheDisabledKeysOfTheLastSectionThatMatchesIt) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::uint16_t> keys;
    };
    const std::string header = "[The mouse]\nMatchUdevType=mouse\nMatchBus=usb\n";
    const std::vector<Case> cases = {
        {"codes by number and by name, with or without their type",
         header +
             "MatchVendor=0x06A3\nMatchProduct=0x0CD5\n"
             "AttrEventCodeDisable=EV_KEY:0x118;EV_KEY:0x11a;BTN_TASK;EV_KEY:BTN_SIDE;EV_REL\n",
         {BTN_SIDE, BTN_TASK, 0x118, 0x11A}},
        {"a product among several",
         header + "MatchProduct=0x0CD7;0x0CD5\nAttrEventCodeDisable=EV_KEY:0x119\n",
         {0x119}},
        {"another product",
         header + "MatchProduct=0x0CD7\nAttrEventCodeDisable=EV_KEY:0x119\n",
         {}},
        {"another bus", "[x]\nMatchBus=bluetooth\nAttrEventCodeDisable=BTN_LEFT\n", {}},
        {"another kind of device",
         "[x]\nMatchUdevType=touchpad\nAttrEventCodeDisable=BTN_LEFT\n",
         {}},
        {"the name by pattern",
         "[x]\nMatchName=*Cyborg R.A.T*\nAttrEventCodeDisable=BTN_LEFT\n",
         {BTN_LEFT}},
        {"the machine by pattern",
         "[x]\nMatchDMIModalias=dmi:*svnLENOVO:*\nMatchName=Saitek*\nAttrEventCodeDisable=BTN_0\n",
         {BTN_0}},
        {"a device tree is not known of a mouse",
         "[x]\nMatchDeviceTree=*pinebook*\nAttrEventCodeDisable=BTN_LEFT\n",
         {}},
        {"nothing to match is no match", "[x]\nAttrEventCodeDisable=BTN_LEFT\n", {}},
        {"a later section overrides",
         "[a]\nMatchVendor=0x06A3\nAttrEventCodeDisable=BTN_LEFT\n"
         "[b]\nMatchName=Saitek*\nAttrEventCodeDisable=BTN_RIGHT\n"
         "[c]\nMatchName=Logitech*\nAttrEventCodeDisable=BTN_MIDDLE\n",
         {BTN_RIGHT}},
        {"comments, blanks, lines without a value and codes out of range",
         "# a comment\n\n  [x]  \nMatchVendor = 0x06a3 \ngarbage\n"
         "AttrEventCodeDisable = EV_KEY:0x2ff;EV_KEY:0x300;EV_KEY:nonsense;;KEY_A\n",
         {KEY_A, 0x2FF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibinputQuirks quirks;
        quirks.add(c.text);
        EXPECT_EQ(quirks.disabledKeys(kRat), c.keys);
    }
}

TEST(LibinputQuirks, FilesAddUpInOrderAndSectionsAreBounded) {
    LibinputQuirks quirks;
    quirks.add("[a]\nMatchVendor=0x06A3\nAttrEventCodeDisable=BTN_LEFT\n");
    quirks.add("[local]\nMatchVendor=0x06A3\nAttrEventCodeDisable=BTN_RIGHT\n");
    EXPECT_EQ(quirks.disabledKeys(kRat), (std::vector<std::uint16_t>{BTN_RIGHT}));

    std::string many;
    for (std::size_t i = 0; i < LibinputQuirks::kMaxSections + 10; ++i) many += "[s]\n";
    LibinputQuirks bounded;
    bounded.add(many);
    EXPECT_EQ(bounded.sectionCount(), LibinputQuirks::kMaxSections);
    LibinputQuirks tooLarge;
    tooLarge.add(std::string(LibinputQuirks::kMaxFileSize + 1, '['));
    EXPECT_EQ(tooLarge.sectionCount(), 0u);
}

}  // namespace
}  // namespace clikora::platform::linux
