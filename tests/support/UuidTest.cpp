#include "support/Uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace clikora {
namespace {

TEST(Uuid, ParsesEitherCaseAndWritesUpperCase) {
    const auto upper = Uuid::parse("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0FF");
    const auto lower = Uuid::parse("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff");
    const auto mixed = Uuid::parse("0f1E2d3C-4b5A-4978-8695-a4B3c2D1e0Ff");
    ASSERT_TRUE(upper && lower && mixed);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(*upper, *mixed);
    EXPECT_EQ(lower->uuidString(), "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0FF");
    EXPECT_EQ(upper->lowercaseString(), "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff");
    EXPECT_EQ(upper->bytes()[0], 0x0F);
    EXPECT_EQ(upper->bytes()[15], 0xFF);
}

TEST(Uuid, RejectsMalformedText) {
    const char* cases[] = {
        "",
        "0F1E2D3C4B5A49788695A4B3C2D1E0FF",       // no hyphens
        "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F",    // one digit short
        "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0FFF",  // one digit long
        "0F1E2D3-C4B5A-4978-8695-A4B3C2D1E0FF",   // hyphen one place early
        "0F1E2D3C-4B5A-4978-8695_A4B3C2D1E0FF",   // another separator
        "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0FG",   // not hexadecimal
        "{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F}",  // braces
        " 0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F",   // blank in front
        "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F ",   // blank behind
        "0F1E2D3C--4B5A-4978-8695-A4B3C2D1E0F",   // doubled hyphen
        "+F1E2D3C-4B5A-4978-8695-A4B3C2D1E0FF",   // sign
    };
    for (const char* text : cases) EXPECT_FALSE(Uuid::parse(text)) << '"' << text << '"';
}

TEST(Uuid, RandomIdentifiersAreVersion4AndDistinct) {
    std::set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid uuid = Uuid::random();
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);       // version
        EXPECT_EQ(uuid.bytes()[8] & 0xC0, 0x80);  // RFC 4122 variant
        const std::string text = uuid.uuidString();
        EXPECT_EQ(text[14], '4');
        EXPECT_EQ(Uuid::parse(text), uuid);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace clikora
