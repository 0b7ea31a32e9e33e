#include "support/DisplayText.h"

#include <gtest/gtest.h>

namespace clikora {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

std::string r(int count = 1) {
    std::string text;
    for (int i = 0; i < count; ++i) text += kReplacement;
    return text;
}

TEST(DisplayText, ControlsBidiFormattingAndBrokenUTF8BecomeReplacementCharacters) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"MX Master 3", "MX Master 3"},
        {"", ""},
        {"Souris sans fil \xC3\xA9l\xC3\xA9gante", "Souris sans fil \xC3\xA9l\xC3\xA9gante"},
        {"\xE3\x83\x9E\xE3\x82\xA6\xE3\x82\xB9 \xF0\x9F\x96\xB1",
         "\xE3\x83\x9E\xE3\x82\xA6\xE3\x82\xB9 \xF0\x9F\x96\xB1"},
        // Right-to-left letters are not formatting.
        {"\xD7\xA2\xD7\x9B\xD7\x91\xD7\xA8", "\xD7\xA2\xD7\x9B\xD7\x91\xD7\xA8"},
        // Terminal escape sequences: the ESC goes, the harmless rest stays readable.
        {"Mouse\x1B[2J\x1B]0;owned\x07", "Mouse" + r() + "[2J" + r() + "]0;owned" + r()},
        {"line\nbreak\ttab\rreturn", "line" + r() + "break" + r() + "tab" + r() + "return"},
        {std::string("nul\0byte", 8), "nul" + r() + "byte"},
        {"del\x7F", "del" + r()},
        {"c1 \xC2\x9B"
         "31m",
         "c1 " + r() + "31m"},  // CSI as one C1 character
        {"\xC2\x85next", r() + "next"},
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},  // the first character after C1 is ordinary
        // Bidirectional formatting: the right-to-left override of a spoofed file name.
        {"2.0 \xE2\x80\xAEgnp.exe", "2.0 " + r() + "gnp.exe"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", r(4)},
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", r(4)},
        {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", r(3)},
        {"\xE2\x80\x8D", "\xE2\x80\x8D"},  // a joiner is kept: emoji need it
        // Invalid UTF-8, one replacement per byte that belongs to nothing.
        {"\xFF"
         "ok",
         r() + "ok"},
        {"cut \xE2\x80", "cut " + r(2)},
        {"\xC0\xAF", r(2)},          // overlong "/"
        {"\xED\xA0\x80", r(3)},      // a surrogate
        {"\xF4\x90\x80\x80", r(4)},  // beyond U+10FFFF
        {"\x80lone continuation", r() + "lone continuation"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayText(c.in), c.out) << c.in;
        EXPECT_EQ(displayText(c.out), c.out) << c.in;
    }
}

}  // namespace
}  // namespace clikora
