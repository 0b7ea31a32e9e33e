#include "platform/linux/BluezObjectTree.h"

#include <algorithm>
#include <iterator>

// Apart from the tree: the BlueZ bus module reads listings with it, and the module carries none
// of the rest of the platform.
namespace clikora::platform::linux {

namespace {

bool isTrue(const BusProperties& properties, const std::string& name) {
    auto it = properties.find(name);
    if (it == properties.end()) return false;
    const auto* value = std::get_if<bool>(&it->second);
    return value && *value;
}

}  // namespace

bool BluezListing::isRead(std::string_view interface) {
    return interface == bluezInterface::adapter || interface == bluezInterface::device ||
           interface == bluezInterface::battery || interface == bluezInterface::service ||
           interface == bluezInterface::characteristic;
}

void BluezListing::offer(std::string path, BusInterfaces interfaces) {
    if (path.size() > BluezObjectTree::maxPathLength || limit_ == 0) return;
    // A connected device may be a mouse in use; the GATT objects exist only for connected
    // devices; the devices BlueZ merely remembers come last.
    std::size_t rank = kRanks;
    for (const auto& [name, properties] : interfaces) {
        std::size_t of = kRanks;
        if (name == bluezInterface::adapter) {
            of = 0;
        } else if (name == bluezInterface::device) {
            of = isTrue(properties, "Connected") ? 1 : 3;
        } else if (name == bluezInterface::service || name == bluezInterface::characteristic) {
            of = 2;
        } else if (name == bluezInterface::battery) {
            of = 3;
        }
        rank = std::min(rank, of);
    }
    if (rank == kRanks) return;
    if (count_ == limit_) {
        // Full: an object of a lower rank makes room, the last of them by path.
        std::size_t lowest = kRanks;
        for (std::size_t r = kRanks; r-- > rank + 1;) {
            if (!ranked_[r].empty()) {
                lowest = r;
                break;
            }
        }
        if (lowest == kRanks) return;
        ranked_[lowest].erase(std::prev(ranked_[lowest].end()));
        --count_;
    }
    if (ranked_[rank].insert_or_assign(std::move(path), std::move(interfaces)).second) ++count_;
}

BusObjects BluezListing::take() {
    BusObjects all = std::move(ranked_[0]);
    for (std::size_t r = 1; r < kRanks; ++r) all.merge(ranked_[r]);
    for (auto& rank : ranked_) rank.clear();
    count_ = 0;
    return all;
}

}  // namespace clikora::platform::linux
