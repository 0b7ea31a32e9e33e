// BlueZ's objects come from another process: any run of listings, added and removed interfaces
// and property changes, with values of any kind and size, must leave the tree within its bounds,
// with devices identified by a well-formed address, names and values no longer than the radio
// allows, and every answer to a query pointing at objects the tree holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/BluezObjectTree.h"

using namespace clikora;
using namespace clikora::platform::linux;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const std::vector<std::string> kPaths{
    "/org/bluez/hci0",
    "/org/bluez/hci1",
    "/org/bluez/hci0/dev_C4_0B_31_6A_10_01",
    "/org/bluez/hci0/dev_C4_0B_31_6A_10_01/service0010",
    "/org/bluez/hci0/dev_C4_0B_31_6A_10_01/service0010/char0011",
    "/org/bluez/hci0/dev_C4_0B_31_6A_10_02",
};
const std::vector<std::string> kInterfaces{"org.bluez.Adapter1", "org.bluez.Device1",
                                           "org.bluez.GattService1",
                                           "org.bluez.GattCharacteristic1", "org.bluez.Battery1"};
const std::vector<std::string> kNames{
    "Powered", "Address", "Name",    "Adapter", "Connected", "ServicesResolved", "UUIDs",
    "UUID",    "Device",  "Service", "Value",   "RSSI",      "Percentage"};
const std::vector<std::string> kTexts{"C4:0B:31:6A:10:01",
                                      "c4:0b:31:6a:10:0g",
                                      "0000180f-0000-1000-8000-00805f9b34fb",
                                      "180F",
                                      "52401525-F97C-7F90-0E7F-6C6F4E36DB1C",
                                      "/org/bluez/hci0",
                                      "/org/bluez/hci0/dev_C4_0B_31_6A_10_01/service0010"};

std::string text(FuzzedDataProvider& input, std::size_t longest) {
    if (input.ConsumeBool())
        return kTexts[input.ConsumeIntegralInRange<std::size_t>(0, kTexts.size() - 1)];
    return input.ConsumeRandomLengthString(longest);
}

std::string pick(FuzzedDataProvider& input, const std::vector<std::string>& known) {
    if (input.ConsumeIntegralInRange(0, 7) == 0) return input.ConsumeRandomLengthString(64);
    return known[input.ConsumeIntegralInRange<std::size_t>(0, known.size() - 1)];
}

BusValue value(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 5)) {
        case 0:
            return std::monostate{};
        case 1:
            return input.ConsumeBool();
        case 2:
            return input.ConsumeIntegral<std::int64_t>();
        case 3:
            return text(input, 300);
        case 4:
            return input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 600));
        default: {
            std::vector<std::string> list(input.ConsumeIntegralInRange(0, 80));
            for (auto& entry : list) entry = text(input, 40);
            return list;
        }
    }
}

BusProperties properties(FuzzedDataProvider& input) {
    BusProperties result;
    const int count = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) result[pick(input, kNames)] = value(input);
    return result;
}

BusInterfaces interfaces(FuzzedDataProvider& input) {
    BusInterfaces result;
    const int count = input.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < count; ++i) result[pick(input, kInterfaces)] = properties(input);
    return result;
}

void checkTree(const BluezObjectTree& tree) {
    std::size_t objects = 0;
    for (const auto& [path, device] : tree.devices()) {
        ++objects;
        check(path.size() <= BluezObjectTree::maxPathLength);
        // Only a well-formed address gives a device its identifier.
        check(device.identifier.bytes()[0] == 0xB1);
        check(!device.name || device.name->size() <= BluezObjectTree::maxNameLength);
        check(device.uuids.size() <= BluezObjectTree::maxServiceUUIDs);
        check(!device.batteryPercentage || *device.batteryPercentage <= 100);
        for (const auto& service : tree.servicesOf(path)) {
            check(tree.service(service) && tree.service(service)->device == path);
            for (const auto& characteristic : tree.characteristicsOf(service)) {
                check(tree.characteristic(characteristic)->service == service);
                ++objects;
            }
            ++objects;
        }
    }
    check(objects <= BluezObjectTree::maxObjects);
    check(tree.adapterPath().has_value() == (tree.adapter() != nullptr));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    BluezObjectTree tree;
    while (input.remaining_bytes() > 0) {
        const std::string path = pick(input, kPaths);
        switch (input.ConsumeIntegralInRange(0, 4)) {
            case 0: {
                // A listing as the bus reads it: gathered within a bound, then taken whole.
                BluezListing listing(input.ConsumeIntegralInRange<std::size_t>(0, 3));
                const int count = input.ConsumeIntegralInRange(0, 4);
                for (int i = 0; i < count; ++i) {
                    BusInterfaces read;
                    for (auto& [name, values] : interfaces(input)) {
                        if (BluezListing::isRead(name)) read.emplace(name, std::move(values));
                    }
                    listing.offer(pick(input, kPaths), std::move(read));
                    check(listing.size() <= 3);
                }
                const BusObjects objects = listing.take();
                check(objects.size() <= 3);
                tree.reset(objects);
                break;
            }
            case 1:
                tree.add(path, interfaces(input));
                break;
            case 2: {
                std::vector<std::string> names(input.ConsumeIntegralInRange(0, 4));
                for (auto& name : names) name = pick(input, kInterfaces);
                tree.remove(path, names);
                break;
            }
            case 3: {
                const auto changed = properties(input);
                tree.change(path, pick(input, kInterfaces), changed);
                if (const auto notified = BluezObjectTree::changedValue(changed)) {
                    check(notified->size() <= BluezObjectTree::maxValueLength);
                }
                break;
            }
            default:
                tree.clear();
                break;
        }
        checkTree(tree);
    }
    return 0;
}
