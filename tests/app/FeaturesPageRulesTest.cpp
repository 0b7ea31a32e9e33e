#include "app/FeaturesPageRules.h"

#include <gtest/gtest.h>

#include "settings/Config.h"

namespace clikora::features {
namespace {

using platform::EventType;

TEST(FeaturesPageRules, OnlyTheZoomSwitchWorksWithoutThePermission) {
    const struct {
        FeatureCard card;
        bool withoutPermission;
    } cases[] = {
        {FeatureCard::clickDebounce, false},    {FeatureCard::zoom, true},
        {FeatureCard::smoothScroll, false},     {FeatureCard::horizontalScroll, false},
        {FeatureCard::safariNavigation, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(switchEnabled(c.card, false), c.withoutPermission) << int(c.card);
        EXPECT_TRUE(switchEnabled(c.card, true)) << int(c.card);
    }
}

TEST(FeaturesPageRules, SettingsShowWhileOnExceptOnTheSafariCard) {
    for (const auto card : {FeatureCard::clickDebounce, FeatureCard::zoom,
                            FeatureCard::smoothScroll, FeatureCard::horizontalScroll}) {
        EXPECT_TRUE(showsSettings(card, true));
        EXPECT_FALSE(showsSettings(card, false));
    }
    EXPECT_FALSE(showsSettings(FeatureCard::safariNavigation, true));
}

TEST(FeaturesPageRules, StepperMovesByTenWithinItsRange) {
    const struct {
        std::int64_t from;
        int direction;
        std::int64_t to;
    } cases[] = {
        {200, +1, 210},  {200, -1, 190}, {10, -1, 10}, {1000, +1, 1000}, {205, +1, 215},
        {995, +1, 1000}, {15, -1, 10},   {20, -1, 10}, {0, +1, 10},      {5000, -1, 1000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(steppedDelay(c.from, c.direction), c.to) << c.from << " " << c.direction;
    }
}

TEST(FeaturesPageRules, SliderEndsGiveExactlyTheBounds) {
    const SliderScale scales[] = {
        {Config::cmdScrollZoomMinSensitivity, Config::cmdScrollZoomMaxSensitivity},
        {Config::smoothScrollMinSpeed, Config::smoothScrollMaxSpeed},
        {Config::smoothScrollMinSensitivity, Config::smoothScrollMaxSensitivity},
    };
    for (const auto& scale : scales) {
        EXPECT_EQ(scale.value(0), scale.minimum);
        EXPECT_EQ(scale.value(SliderScale::steps), scale.maximum);
        EXPECT_EQ(scale.position(scale.minimum), 0);
        EXPECT_EQ(scale.position(scale.maximum), SliderScale::steps);
        // Values outside the range (an edited settings file) sit at the ends.
        EXPECT_EQ(scale.position(scale.minimum - 1), 0);
        EXPECT_EQ(scale.position(scale.maximum + 1), SliderScale::steps);
        EXPECT_EQ(scale.position(std::numeric_limits<double>::quiet_NaN()), 0);
        // A position read back lands within half a step of the value.
        const double middle = (scale.minimum + scale.maximum) / 2;
        EXPECT_NEAR(scale.value(scale.position(middle)), middle,
                    (scale.maximum - scale.minimum) / SliderScale::steps);
    }
}

TEST(FeaturesPageRules, ValueLabelsAreFixedDecimalsWithAPoint) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.026, 3, "0.026"},  {0.01, 3, "0.010"}, {0.005, 3, "0.005"}, {0.1, 3, "0.100"},
        {0.0174, 3, "0.017"}, {70, 0, "70"},      {49.6, 0, "50"},     {1, 0, "1"},
        {150, 0, "150"},      {0.17, 2, "0.17"},  {0.02, 2, "0.02"},   {0.3, 2, "0.30"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixedText(c.value, c.decimals), c.text) << c.value;
}

TEST(FeaturesPageRules, ARecordedPressIsNewUnlessListedOrOnTheStopLabel) {
    const std::vector<TargetButton> listed{{1, 0, 300}, {25, std::nullopt, 200}};
    const platform::Rect stop{100, 50, 80, 20};
    const platform::Point away{500, 500};
    const struct {
        EventType type;
        std::int64_t number;
        platform::Point at;
        bool added;
    } cases[] = {
        {EventType::leftMouseDown, 0, away, false},        // listed, whatever its delay
        {EventType::rightMouseDown, 1, away, true},        //
        {EventType::otherMouseDown, 3, away, true},        // the entry without a number differs
        {EventType::rightMouseDown, 1, {100, 50}, false},  // the label's minimum corner
        {EventType::rightMouseDown, 1, {179.5, 69.5}, false},
        {EventType::rightMouseDown, 1, {180, 60}, true},  // its maximum edge lies outside
        {EventType::rightMouseDown, 1, {150, 70}, true},
    };
    for (const auto& c : cases) {
        const auto button = recordedButton(listed, c.type, c.number, c.at, stop);
        ASSERT_EQ(button.has_value(), c.added) << int(c.type) << " " << c.at.x << "," << c.at.y;
        if (button) {
            EXPECT_EQ(*button, (TargetButton{platform::raw(c.type), c.number,
                                             Config::defaultDebounceTimeMs}));
        }
    }
    EXPECT_TRUE(recordedButton(listed, EventType::rightMouseDown, 1, {120, 60}, std::nullopt));
}

}  // namespace
}  // namespace clikora::features
