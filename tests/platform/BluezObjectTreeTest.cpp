#include "platform/linux/BluezObjectTree.h"

#include <gtest/gtest.h>

#include <functional>

namespace clikora::platform::linux {
namespace {

const std::string kAdapter = "/org/bluez/hci0";
const std::string kDevice = "/org/bluez/hci0/dev_C4_0B_31_6A_10_01";

BusInterfaces device(BusProperties properties) {
    properties.emplace("Address", std::string("C4:0B:31:6A:10:01"));
    properties.emplace("Adapter", kAdapter);
    return {{"org.bluez.Device1", std::move(properties)}};
}

TEST(BluezObjectTree, AValueOfTheWrongTypeKeepsTheOneKnownBefore) {
    BluezObjectTree tree;
    tree.add(kDevice, device({{"Name", std::string("BT Travel Mouse")}, {"Connected", true}}));
    tree.change(kDevice, "org.bluez.Device1",
                {{"Name", std::int64_t(7)}, {"Connected", std::string("no")}});
    ASSERT_TRUE(tree.device(kDevice));
    EXPECT_EQ(tree.device(kDevice)->name, "BT Travel Mouse");
    EXPECT_TRUE(tree.device(kDevice)->connected);
    tree.change(kDevice, "org.bluez.Device1", {{"Connected", false}});
    EXPECT_FALSE(tree.device(kDevice)->connected);
}

TEST(BluezObjectTree, BlueZsBatteryReadingIsAPercentageOrNothing) {
    BluezObjectTree tree;
    tree.add(kDevice, device({}));
    tree.add(kDevice, {{"org.bluez.Battery1", {{"Percentage", std::int64_t(64)}}}});
    EXPECT_EQ(tree.device(kDevice)->batteryPercentage, 64);
    for (const BusValue& hostile : {BusValue(std::int64_t(101)), BusValue(std::int64_t(-1)),
                                    BusValue(std::string("50")), BusValue(true)}) {
        tree.change(kDevice, "org.bluez.Battery1", {{"Percentage", hostile}});
        EXPECT_EQ(tree.device(kDevice)->batteryPercentage, 64);
    }
    tree.remove(kDevice, {"org.bluez.Battery1"});
    EXPECT_EQ(tree.device(kDevice)->batteryPercentage, std::nullopt);
}

TEST(BluezObjectTree, ObjectsWithoutWhatIdentifiesThemAreNotKept) {
    struct Case {
        const char* what;
        std::string address;
        bool kept;
    };
    for (const auto& c : std::vector<Case>{{"well formed", "C4:0B:31:6A:10:01", true},
                                           {"lower case", "c4:0b:31:6a:10:01", true},
                                           {"short", "C4:0B:31:6A:10", false},
                                           {"dashes", "C4-0B-31-6A-10-01", false},
                                           {"not hex", "C4:0B:31:6A:10:0G", false},
                                           {"empty", "", false}}) {
        BluezObjectTree tree;
        tree.add(kDevice, {{"org.bluez.Device1", {{"Address", c.address}}}});
        EXPECT_EQ(tree.device(kDevice) != nullptr, c.kept) << c.what;
    }
    BluezObjectTree tree;
    tree.add(kDevice + "/service0010", {{"org.bluez.GattService1", {{"UUID", std::string("x")}}}});
    tree.add(kDevice + "/service0011", {{"org.bluez.GattService1", {{"UUID", true}}}});
    EXPECT_TRUE(tree.servicesOf(kDevice).empty());
}

TEST(BluezObjectTree, SizesAreBounded) {
    BluezObjectTree tree;
    std::vector<std::string> uuids(100, "0000180f-0000-1000-8000-00805f9b34fb");
    uuids.insert(uuids.begin(), "not a uuid");
    tree.add(kDevice, device({{"Name", std::string(249, 'a')}, {"UUIDs", uuids}}));
    ASSERT_TRUE(tree.device(kDevice));
    EXPECT_EQ(tree.device(kDevice)->name, std::nullopt);
    EXPECT_EQ(tree.device(kDevice)->uuids.size(), BluezObjectTree::maxServiceUUIDs);

    EXPECT_EQ(BluezObjectTree::changedValue({{"Value", Bytes(512, 1)}}), Bytes(512, 1));
    EXPECT_EQ(BluezObjectTree::changedValue({{"Value", Bytes(513, 1)}}), std::nullopt);
    EXPECT_EQ(BluezObjectTree::changedValue({{"Value", std::string("1")}}), std::nullopt);

    for (std::size_t i = 0; i < BluezObjectTree::maxObjects + 10; ++i) {
        tree.add(kAdapter + "/dev_" + std::to_string(i) + "/service",
                 {{"org.bluez.GattService1", {{"UUID", std::string("180F")}}}});
    }
    std::size_t services = 0;
    for (std::size_t i = 0; i < BluezObjectTree::maxObjects + 10; ++i) {
        services += tree.service(kAdapter + "/dev_" + std::to_string(i) + "/service") ? 1 : 0;
    }
    EXPECT_EQ(services + 1, BluezObjectTree::maxObjects);
    // A known object still takes changes when the tree is full.
    tree.change(kDevice, "org.bluez.Device1", {{"Connected", true}});
    EXPECT_TRUE(tree.device(kDevice)->connected);
}

TEST(BluezObjectTree, TheFirstAdapterByPathIsTheOneInUse) {
    BluezObjectTree tree;
    tree.add("/org/bluez/hci1", {{"org.bluez.Adapter1", {{"Powered", true}}}});
    tree.add(kAdapter, {{"org.bluez.Adapter1", {{"Powered", false}}}});
    EXPECT_EQ(tree.adapterPath(), kAdapter);
    EXPECT_FALSE(tree.adapter()->powered);
    tree.remove(kAdapter, {"org.bluez.Adapter1"});
    EXPECT_EQ(tree.adapterPath(), "/org/bluez/hci1");
    EXPECT_TRUE(tree.adapter()->powered);
}

// A listing is kept within its bound as it comes in, objects that matter for a mouse first.
TEST(BluezListing, KeepsWhatMattersForAMouseWithinItsBound) {
    const BusInterfaces adapter{{"org.bluez.Adapter1", {{"Powered", true}}}};
    const BusInterfaces service{{"org.bluez.GattService1",
                                 {{"UUID", std::string("0000180f-0000-1000-8000-00805f9b34fb")}}}};
    const auto path = [](const char* kind, int k) {
        return kAdapter + "/" + kind + std::to_string(k);
    };
    struct Case {
        const char* name;
        std::function<void(BluezListing&)> offer;
        std::size_t kept;
        std::vector<std::string> mustKeep;
    };
    const Case cases[] = {
        {"others take no room",
         [&](BluezListing& listing) {
             for (int k = 0; k < 100; ++k) {
                 listing.offer(path("aaa", k), {{"org.bluez.MediaTransport1", {}}});
             }
             listing.offer(kAdapter, adapter);
             listing.offer(kDevice, device({{"Connected", true}}));
         },
         2,
         {kAdapter, kDevice}},
        {"a connected device comes before remembered ones that were listed first",
         [&](BluezListing& listing) {
             for (int k = 0; k < 10; ++k) listing.offer(path("dev_a", k), device({}));
             listing.offer(kDevice, device({{"Connected", true}}));
         },
         8,
         {kDevice}},
        {"GATT objects come before remembered devices, the adapter before all",
         [&](BluezListing& listing) {
             for (int k = 0; k < 8; ++k) listing.offer(path("dev_a", k), device({}));
             for (int k = 0; k < 4; ++k) listing.offer(path("service", k), service);
             listing.offer(kAdapter, adapter);
         },
         8,
         {kAdapter, path("service", 0), path("service", 3)}},
        {"past the bound a remembered device waits for nothing",
         [&](BluezListing& listing) {
             for (int k = 0; k < 8; ++k) listing.offer(path("service", k), service);
             listing.offer(path("dev_a", 0), device({}));
         },
         8,
         {path("service", 7)}},
        {"an overlong path is not kept",
         [&](BluezListing& listing) {
             listing.offer(kAdapter + "/" + std::string(BluezObjectTree::maxPathLength, 'x'),
                           device({}));
         },
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BluezListing listing(8);
        c.offer(listing);
        EXPECT_EQ(listing.size(), c.kept);
        const BusObjects kept = listing.take();
        EXPECT_EQ(kept.size(), c.kept);
        for (const auto& wanted : c.mustKeep) EXPECT_EQ(kept.count(wanted), 1u) << wanted;
    }
}

}  // namespace
}  // namespace clikora::platform::linux
