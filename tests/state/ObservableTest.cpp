#include "state/Observable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace clikora {
namespace {

TEST(SignalTest, ASubscriberCancelledDuringASendHearsNothingMore) {
    Signal<int> signal;
    std::vector<std::string> heard;
    std::optional<Subscription> second;
    auto first = signal.subscribe([&](int v) {
        heard.push_back("first " + std::to_string(v));
        second.reset();  // cancels the later subscriber mid-send
    });
    second = signal.subscribe([&](int v) { heard.push_back("second " + std::to_string(v)); });
    signal.send(1);
    signal.send(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "first 2"}));
}

TEST(SignalTest, ASubscriberAddedDuringASendHearsFromTheNextSendOn) {
    Signal<int> signal;
    std::vector<int> late;
    std::vector<Subscription> added;
    auto first = signal.subscribe([&](int) {
        if (added.empty()) added.push_back(signal.subscribe([&](int v) { late.push_back(v); }));
    });
    signal.send(1);
    signal.send(2);
    EXPECT_EQ(late, std::vector<int>{2});
}

TEST(SignalTest, ATokenMayOutliveItsSignal) {
    Subscription token;
    {
        Signal<> signal;
        token = signal.subscribe([] {});
    }
    token.cancel();  // nothing to do, nothing to crash
    SUCCEED();
}

TEST(PropertyTest, AnInPlaceEditIsOneWriteAndTheRuleSeesTheOldValue) {
    ObservableStore store;
    std::vector<std::vector<int>> oldValues;
    Property<std::vector<int>> list(store, {1, 2},
                                    [&](const std::vector<int>& old) { oldValues.push_back(old); });
    int notifications = 0;
    auto token = store.objectWillChange.subscribe([&] { ++notifications; });
    list.modify([](auto& v) {
        v.push_back(3);
        v.erase(v.begin());
    });
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(list.get(), (std::vector<int>{2, 3}));
    EXPECT_EQ(oldValues, (std::vector<std::vector<int>>{{1, 2}}));
}

TEST(PropertyTest, ASubscriptionHearsTheCurrentValueFirstThenEveryWrite) {
    ObservableStore store;
    int rules = 0;
    Property<int> property(store, 7, [&](const int&) { ++rules; });
    int notifications = 0;
    auto willChange = store.objectWillChange.subscribe([&] { ++notifications; });
    std::vector<int> heard;
    auto token = property.subscribe([&](int v) { heard.push_back(v); });
    // Subscribing is no write: nothing is announced and no rule runs.
    EXPECT_EQ(heard, std::vector<int>{7});
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(rules, 0);

    property.set(7);
    property.set(8);
    EXPECT_EQ(heard, (std::vector<int>{7, 7, 8}));
    EXPECT_EQ(rules, 2);
    token.cancel();
    property.set(9);
    EXPECT_EQ(heard.size(), 3u);
}

TEST(PropertyTest, ASubscriberThatWritesOnItsFirstValueHearsItsOwnWrite) {
    ObservableStore store;
    Property<int> property(store, 1);
    std::vector<int> heard;
    auto token = property.subscribe([&](int v) {
        heard.push_back(v);
        if (v == 1) property.set(2);
    });
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
    EXPECT_EQ(property.get(), 2);
}

}  // namespace
}  // namespace clikora
