#include <gtest/gtest.h>

#include "app/ActivityPageContent.h"

namespace clikora {
namespace {

using B = MouseActivityButton;

TargetButton target(std::uint32_t type, std::optional<std::int64_t> number) {
    return TargetButton{type, number, 200};
}

TEST(ActivityPageContent, ButtonClassesOfTheTargetedButtons) {
    struct Case {
        const char* what;
        std::vector<TargetButton> targets;
        std::vector<B> expected;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"two side buttons make one row", {target(25, 3), target(25, 4)}, {B::side}},
        {"order of the first button of each class",
         {target(3, 1), target(1, 0), target(25, 2)},
         {B::right, B::left, B::middle}},
        {"an other button without a number is a side button",
         {target(25, std::nullopt)},
         {B::side}},
        {"a known type that is no press adds no row", {target(22, 0), target(2, 0)}, {}},
        {"a type the window server does not name counts as left", {target(99, 4)}, {B::left}},
        {"repeats collapse",
         {target(1, 0), target(25, 5), target(1, 0), target(25, 2)},
         {B::left, B::side, B::middle}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(activity::selectedButtons(c.targets), c.expected) << c.what;
    }
}

TEST(ActivityPageContent, LogsOfSelectedClassesKeepTheirOrder) {
    MouseActivityStats stats;
    const B order[] = {B::left, B::side, B::right, B::left, B::middle};
    for (B button : order) {
        MouseActivityLogEntry entry;
        entry.id = Uuid::random();
        entry.button = button;
        stats.logs.push_back(entry);
    }
    const auto logs = activity::selectedLogs(stats, {B::left, B::middle});
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0], &stats.logs[0]);
    EXPECT_EQ(logs[1], &stats.logs[3]);
    EXPECT_EQ(logs[2], &stats.logs[4]);
    EXPECT_TRUE(activity::selectedLogs(stats, {}).empty());
}

TEST(ActivityPageContent, NoMoreLogsThanTheLogKeeps) {
    MouseActivityStats stats;
    stats.logs.resize(MouseActivityStats::maxLogEntries + 5);
    const auto logs = activity::selectedLogs(stats, {B::left});
    ASSERT_EQ(logs.size(), MouseActivityStats::maxLogEntries);
    EXPECT_EQ(logs.front(), &stats.logs.front());
}

TEST(ActivityPageContent, ButtonRowsTakeTheirClassCounter) {
    MouseActivityStats stats;
    stats.leftClicks = 1;
    stats.rightClicks = 2;
    stats.middleClicks = 3;
    stats.sideClicks = 1234;
    using R = activity::ButtonRow;
    const std::pair<B, R> rows[] = {
        {B::left, R{"Left button", 1, "l.circle.fill", PageTint::blue}},
        {B::right, R{"Right button", 2, "r.circle.fill", PageTint::red}},
        {B::middle, R{"Middle button", 3, "m.circle.fill", PageTint::green}},
        {B::side, R{"Side buttons", 1234, "plus.circle", PageTint::orange}},
    };
    for (const auto& [button, row] : rows) EXPECT_EQ(activity::buttonRow(button, stats), row);
}

TEST(ActivityPageContent, GapDelayAndTint) {
    EXPECT_EQ(activity::gapText(std::nullopt), "First click");
    EXPECT_EQ(activity::gapText(0), "0 ms");
    EXPECT_EQ(activity::gapText(84), "84 ms");
    EXPECT_EQ(activity::gapText(1234), "1234 ms");
    EXPECT_EQ(activity::gapText(-5), "-5 ms");
    EXPECT_EQ(activity::debounceText(200), "debounce 200 ms");
    EXPECT_EQ(activity::logTint(MouseActivityKind::preventedDoubleClick), PageTint::orange);
    EXPECT_EQ(activity::logTint(MouseActivityKind::protectedClick), PageTint::accent);
}

TEST(ActivityPageContent, TimeOfDayWithMilliseconds) {
    // 1 January 2001 00:00:00 UTC is the reference date.
    constexpr double day = 86400;
    struct Case {
        double seconds;
        std::int64_t offset;
        const char* expected;
    };
    const Case cases[] = {
        {0.007, 0, "00:00:00.007"},
        {14 * 3600 + 3 * 60 + 27.045, 0, "14:03:27.045"},
        {9 * 3600 + 5 * 60 + 3.007, 0, "09:05:03.007"},
        {23 * 3600 + 59 * 60 + 59.999, 3600, "00:59:59.999"},
        {30 * 60, -3600, "23:30:00.000"},
        {-0.001, 0, "23:59:59.999"},
        {400 * day + 0.5, 19800, "05:30:00.500"},
        {1e300, 0, "00:00:00.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(activity::logTimeText(Date{c.seconds}, c.offset), c.expected)
            << c.seconds << " at " << c.offset;
    }
}

}  // namespace
}  // namespace clikora
