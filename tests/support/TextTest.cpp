#include "support/Text.h"

#include <gtest/gtest.h>

namespace clikora {
namespace {

struct TrimCase {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(Trimmed, RemovesBlanksAndLineBreaksAtBothEndsOnly) {
    const TrimCase cases[] = {
        {"empty", "", ""},
        {"only blanks", " \t\n\r\v\f ", ""},
        {"nothing to trim", "phc_token", "phc_token"},
        {"leading blanks, trailing line break", "   phc_abc\n", "phc_abc"},
        {"inner blanks kept", "  a b\tc  ", "a b\tc"},
        {"CRLF", "\r\nvalue\r\n", "value"},
        {"no-break space", "\u00A0value\u00A0", "value"},
        {"next line", "\u0085value\u0085", "value"},
        {"ideographic space", "\u3000value\u3000", "value"},
        {"en quad and hair space", "\u2000\u200Avalue", "value"},
        {"line and paragraph separators", "value\u2028\u2029", "value"},
        {"narrow and medium spaces", "\u202F\u205Fvalue", "value"},
        {"ogham space mark", "\u1680value", "value"},
        {"inner Unicode blank kept", " a\u00A0b ", "a\u00A0b"},
        {"non-blank multibyte kept", " \u00E9t\u00E9 ", "\u00E9t\u00E9"},
        {"four-byte character kept", "\U0001F600 ", "\U0001F600"},
        // Not white space: the zero-width space is a format character.
        {"zero-width space kept", "\u200Bvalue\u200B", "\u200Bvalue\u200B"},
        // Bytes that are not valid UTF-8 are not white space, whatever their bits say.
        {"lead byte before an ASCII blank", "\xC2 value", "\xC2 value"},
        {"overlong blank", "\xC0\xA0value", "\xC0\xA0value"},
        {"three-byte overlong blank", "value\xE0\x80\xA0", "value\xE0\x80\xA0"},
        {"stray continuation byte", "\xA0value", "\xA0value"},
        {"truncated sequence at the end", "value\xE3\x80", "value\xE3\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(trimmed(c.input), c.expected) << c.name;
}

}  // namespace
}  // namespace clikora
