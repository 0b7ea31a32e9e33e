#include "app/StatusMenu.h"

#include <algorithm>
#include <utility>

namespace clikora {

void StatusMenu::insert(std::size_t index, MenuItem item) {
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    changed.send(Change{Change::Kind::inserted, index});
}

void StatusMenu::remove(std::size_t index) {
    if (index >= items_.size()) return;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    changed.send(Change{Change::Kind::removed, index});
}

void StatusMenu::setDeviceRowView(std::size_t index, MenuBarDeviceInfoView view) {
    if (index >= items_.size()) return;
    items_[index].deviceRow = std::move(view);
    changed.send(Change{Change::Kind::viewReplaced, index});
}

}  // namespace clikora
