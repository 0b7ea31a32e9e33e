#include "platform/Event.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/EventServices.h"

namespace clikora::platform {
namespace {

constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();

TEST(EventTest, UnsetFieldsReadZeroOfEitherKind) {
    Event event(EventType::scrollWheel);
    EXPECT_EQ(event.integerValue(EventField::scrollDeltaAxis1), 0);
    EXPECT_EQ(event.doubleValue(EventField::scrollPointDeltaAxis1), 0.0);
    EXPECT_EQ(event.fieldCount(), 0u);
}

struct DoubleReadAsInteger {
    double stored;
    std::int64_t read;
};

class EventDoubleToIntegerTest : public ::testing::TestWithParam<DoubleReadAsInteger> {};

TEST_P(EventDoubleToIntegerTest, TruncatesTowardZeroAndSaturates) {
    Event event;
    event.setDoubleValue(EventField::scrollFixedPtDeltaAxis1, GetParam().stored);
    EXPECT_EQ(event.integerValue(EventField::scrollFixedPtDeltaAxis1), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, EventDoubleToIntegerTest,
    ::testing::Values(DoubleReadAsInteger{2.9, 2}, DoubleReadAsInteger{-2.9, -2},
                      DoubleReadAsInteger{-0.5, 0}, DoubleReadAsInteger{1e30, kInt64Max},
                      DoubleReadAsInteger{-1e30, kInt64Min}, DoubleReadAsInteger{std::nan(""), 0},
                      DoubleReadAsInteger{INFINITY, kInt64Max}));

TEST(EventTest, IntegersReadAsDoublesAndKeepTheirExactValue) {
    Event event;
    event.setIntegerValue(EventField::scrollDeltaAxis1, -3);
    event.setIntegerValue(EventField::sourceUserData, kInt64Max - 1);
    EXPECT_EQ(event.doubleValue(EventField::scrollDeltaAxis1), -3.0);
    // Far above 2^53 a double cannot hold it, but the integer read must stay exact.
    EXPECT_EQ(event.integerValue(EventField::sourceUserData), kInt64Max - 1);
}

TEST(EventTest, RewritingAFieldReplacesValueAndKind) {
    Event event;
    event.setDoubleValue(EventField::scrollIsContinuous, 1.0);
    event.setIntegerValue(EventField::scrollIsContinuous, 7);
    EXPECT_EQ(event.integerValue(EventField::scrollIsContinuous), 7);
    EXPECT_EQ(event.doubleValue(EventField::scrollIsContinuous), 7.0);
    EXPECT_EQ(event.fieldCount(), 1u);
}

TEST(EventTest, CopiesAreIndependent) {
    Event original(EventType::scrollWheel);
    original.setFlags(0x20000);
    original.setLocation({10, 20});
    original.setDoubleValue(EventField::scrollPointDeltaAxis1, 4.5);
    Event copy = original;
    original.setDoubleValue(EventField::scrollPointDeltaAxis1, -1);
    original.setFlags(0);
    EXPECT_EQ(copy.type(), EventType::scrollWheel);
    EXPECT_EQ(copy.flags(), 0x20000u);
    EXPECT_EQ(copy.location(), (Point{10, 20}));
    EXPECT_EQ(copy.doubleValue(EventField::scrollPointDeltaAxis1), 4.5);
}

TEST(EventTest, AFullTableDropsNewFieldsButKeepsUpdatingExistingOnes) {
    Event event;
    for (std::uint32_t n = 0; n < Event::fieldCapacity; ++n) {
        event.setIntegerValue(EventField{n + 1000}, n);
    }
    event.setIntegerValue(EventField{5000}, 1);
    event.setIntegerValue(EventField{1000}, 42);
    EXPECT_EQ(event.fieldCount(), Event::fieldCapacity);
    EXPECT_EQ(event.integerValue(EventField{5000}), 0);
    EXPECT_EQ(event.integerValue(EventField{1000}), 42);
    EXPECT_EQ(event.integerValue(EventField{1000 + Event::fieldCapacity - 1}),
              std::int64_t(Event::fieldCapacity - 1));
}

TEST(EventTest, MaskBitsStopAtSixtyFour) {
    EXPECT_EQ(eventMaskBit(EventType::scrollWheel), EventMask{1} << 22);
    EXPECT_EQ(eventMaskBit(EventType{63}), EventMask{1} << 63);
    EXPECT_EQ(eventMaskBit(EventType{64}), 0u);
    EXPECT_EQ(eventMaskBit(EventType::tapDisabledByTimeout), 0u);
}

}  // namespace
}  // namespace clikora::platform
