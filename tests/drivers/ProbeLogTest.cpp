#include "drivers/ProbeLog.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/sim/VirtualClock.h"

namespace clikora {
namespace {

using Direction = ProbeLog::Direction;

struct HexCase {
    platform::Bytes bytes;
    std::string text;
};

class ProbeLogHex : public ::testing::TestWithParam<HexCase> {};

TEST_P(ProbeLogHex, CountsTrailingZeroBytesInsteadOfListingThem) {
    EXPECT_EQ(ProbeLog::hex(GetParam().bytes), GetParam().text);
}

platform::Bytes report20() {
    platform::Bytes bytes(20, 0);
    bytes[0] = 0x11;
    bytes[1] = 0xFF;
    bytes[2] = 0x00;
    bytes[3] = 0x1A;
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ProbeLogHex,
    ::testing::Values(HexCase{{}, ""},
                      HexCase{{0x10, 0x00, 0x05, 0x00, 0x00}, "10 00 05 (+2 zero bytes)"},
                      HexCase{{0x00, 0x00, 0x00}, "(3 zero bytes)"},
                      HexCase{{0x00}, "(1 zero bytes)"}, HexCase{{0x0A, 0xFF}, "0A FF"},
                      HexCase{{0x00, 0x01}, "00 01"},
                      HexCase{report20(), "11 FF 00 1A (+16 zero bytes)"}));

// 2026-12-10 23:59:59.999 UTC, as wall-clock seconds since 1970.
constexpr double kJustBeforeMidnight = 1796947199.999;

TEST(ProbeLog, FormatsOneLinePerEntryWithTheUtcTimeOfDay) {
    platform::sim::VirtualClock clock(kJustBeforeMidnight);
    ProbeLog log(clock);
    EXPECT_EQ(log.formatted(), "");
    log.append(Direction::sent, "set DPI", {0x10, 0x00, 0x05, 0x00, 0x00});
    clock.advance(0.001);
    log.append(Direction::received, "reply", {0x00, 0x00, 0x00});
    log.append(Direction::note, "no reply\nretrying");
    EXPECT_EQ(log.formatted(),
              "23:59:59.999 -> set DPI 10 00 05 (+2 zero bytes)\n"
              "00:00:00.000 <- reply (3 zero bytes)\n"
              "00:00:00.000 -- no reply\nretrying");
}

TEST(ProbeLog, KeepsTheNewestEntriesUpToItsCapacity) {
    platform::sim::VirtualClock clock;
    ProbeLog log(clock);
    for (int i = 1; i <= 257; ++i) log.append(Direction::note, std::to_string(i));
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(entries.front().label, "2");
    EXPECT_EQ(entries.back().label, "257");
    for (int i = 258; i <= 1000; ++i) log.append(Direction::note, std::to_string(i));
    entries = log.entries();
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(entries.front().label, "745");
    EXPECT_EQ(entries.back().label, "1000");

    ProbeLog small(clock, 2);
    for (const char* label : {"a", "b", "c"}) small.append(Direction::note, label);
    ASSERT_EQ(small.entries().size(), 2u);
    EXPECT_EQ(small.entries()[0].label, "b");

    for (std::int64_t capacity : {0, -5}) {
        ProbeLog none(clock, capacity);
        none.append(Direction::note, "dropped");
        EXPECT_TRUE(none.entries().empty());
        EXPECT_EQ(none.formatted(), "");
    }
}

TEST(ProbeLog, EntriesCarryTheirTimeDirectionLabelAndBytes) {
    platform::sim::VirtualClock clock;
    ProbeLog log(clock);
    log.append(Direction::sent, "x", {1, 2});
    const auto entry = log.entries().at(0);
    EXPECT_EQ(entry,
              (ProbeLog::Entry{Date{clock.absoluteSeconds()}, Direction::sent, "x", {1, 2}}));
    EXPECT_EQ(fromRaw<Direction>("<-"), Direction::received);
    EXPECT_FALSE(fromRaw<Direction>("<<"));
}

TEST(ProbeLog, AppendsFromSeveralThreadsKeepEveryEntryInOrderOfEntry) {
    platform::sim::VirtualClock clock;
    ProbeLog log(clock, 10'000);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 500; ++i) {
                log.append(Direction::sent, std::to_string(t), {std::uint8_t(i)});
            }
        });
    }
    for (auto& writer : writers) writer.join();
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2000u);
    std::vector<int> next(4, 0);
    for (const auto& entry : entries) {
        const int t = std::stoi(entry.label);
        EXPECT_EQ(entry.bytes.at(0), std::uint8_t(next[std::size_t(t)]++));
    }
}

}  // namespace
}  // namespace clikora
