// The user's managed mice, names and menu-bar choices: loading, migration, operations and the
// stored forms.
#include <algorithm>

#include "devices/MouseDeviceManager.h"
#include "support/Text.h"

namespace clikora {

namespace {

using platform::PropertyValue;

const std::set<MenuBarDeviceInfoField>& allInfoFields() {
    static const std::set<MenuBarDeviceInfoField> all = [] {
        std::set<MenuBarDeviceInfoField> fields;
        for (auto field : allCases<MenuBarDeviceInfoField>()) fields.insert(field);
        return fields;
    }();
    return all;
}

// A dictionary whose values are all texts; none when any is not.
std::optional<std::map<std::string, std::string>> textDictionary(
    const std::optional<PropertyValue::Dictionary>& dictionary) {
    if (!dictionary) return std::nullopt;
    std::map<std::string, std::string> result;
    for (const auto& [key, value] : *dictionary) {
        const auto* text = value.asString();
        if (!text) return std::nullopt;
        result.emplace(key, *text);
    }
    return result;
}

}  // namespace

void MouseDeviceManager::loadChoices() {
    std::set<std::string> managed;
    if (auto list = defaults_.stringList(managedDeviceIDsKey)) {
        managed.insert(list->begin(), list->end());
    }
    managedDeviceIDs.set(std::move(managed));

    std::map<std::string, MenuBarDeviceDisplayMode> modes;
    if (auto stored = textDictionary(defaults_.dictionary(menuBarDeviceDisplayModesKey))) {
        for (const auto& [id, raw] : *stored) {
            auto mode = fromRaw<MenuBarDeviceDisplayMode>(raw);
            if (mode && *mode != MenuBarDeviceDisplayMode::hidden) modes.emplace(id, *mode);
        }
    } else {
        // The older list is only read: it stays until a display mode is stored.
        for (const auto& id :
             defaults_.stringList(menuBarDeviceIDsKey).value_or(std::vector<std::string>{})) {
            modes.insert_or_assign(id, MenuBarDeviceDisplayMode::menu);
        }
    }
    menuBarDeviceDisplayModes.set(std::move(modes));

    std::map<std::string, std::set<MenuBarDeviceInfoField>> infoFields;
    for (const auto& [id, value] :
         defaults_.dictionary(menuBarDeviceInfoFieldsKey).value_or(PropertyValue::Dictionary{})) {
        auto list = value.stringListValue();
        if (!list) continue;
        std::set<MenuBarDeviceInfoField> fields;
        for (const auto& raw : *list) {
            if (auto field = fromRaw<MenuBarDeviceInfoField>(raw)) fields.insert(*field);
        }
        infoFields.emplace(id, std::move(fields));
    }
    const bool olderFormat =
        defaults_.integerValue(menuBarDeviceInfoFieldsVersionKey) < kMenuBarInfoFieldsVersion;
    if (olderFormat) {
        for (auto& [id, fields] : infoFields) fields.insert(MenuBarDeviceInfoField::battery);
    }
    menuBarDeviceInfoFields.set(std::move(infoFields));
    if (olderFormat) persistMenuBarDeviceInfoFields();

    deviceNames_ = textDictionary(defaults_.dictionary(deviceNamesKey))
                       .value_or(std::map<std::string, std::string>{});
}

void MouseDeviceManager::persistManagedDeviceIDs() {
    // A set of texts is already in ascending byte order.
    const auto& ids = managedDeviceIDs.get();
    defaults_.set(managedDeviceIDsKey,
                  PropertyValue::stringList(std::vector<std::string>(ids.begin(), ids.end())));
}

void MouseDeviceManager::persistMenuBarDeviceDisplayModes() {
    PropertyValue::Dictionary stored;
    for (const auto& [id, mode] : menuBarDeviceDisplayModes.get()) {
        stored.emplace(id, std::string(rawValue(mode)));
    }
    defaults_.set(menuBarDeviceDisplayModesKey, std::move(stored));
}

void MouseDeviceManager::persistMenuBarDeviceInfoFields() {
    PropertyValue::Dictionary stored;
    for (const auto& [id, fields] : menuBarDeviceInfoFields.get()) {
        std::vector<std::string> raw;
        for (auto field : fields) raw.emplace_back(rawValue(field));
        std::sort(raw.begin(), raw.end());
        stored.emplace(id, PropertyValue::stringList(raw));
    }
    defaults_.set(menuBarDeviceInfoFieldsKey, std::move(stored));
    defaults_.set(menuBarDeviceInfoFieldsVersionKey, kMenuBarInfoFieldsVersion);
}

std::vector<MouseDevice> MouseDeviceManager::managedDevices() const {
    std::vector<MouseDevice> result;
    for (const auto& device : connectedDevices.get()) {
        if (managedDeviceIDs.get().count(device.id) != 0) result.push_back(device);
    }
    return result;
}

std::vector<MouseDevice> MouseDeviceManager::availableDevices() const {
    std::vector<MouseDevice> result;
    for (const auto& device : connectedDevices.get()) {
        if (managedDeviceIDs.get().count(device.id) == 0 && device.isConnected != false) {
            result.push_back(device);
        }
    }
    return result;
}

std::string MouseDeviceManager::displayName(const MouseDevice& device) const {
    if (auto name = deviceNames_.find(device.id); name != deviceNames_.end()) return name->second;
    return device.modelName.value_or(device.productName);
}

void MouseDeviceManager::setDisplayName(std::string_view name, const std::string& deviceID) {
    const auto trimmedName = trimmed(name);
    const auto& listed = connectedDevices.get();
    const bool isProductName = std::any_of(listed.begin(), listed.end(), [&](const auto& device) {
        return device.id == deviceID && device.productName == trimmedName;
    });
    if (trimmedName.empty() || isProductName) {
        deviceNames_.erase(deviceID);
    } else {
        deviceNames_.insert_or_assign(deviceID, std::string(name));
    }
    PropertyValue::Dictionary stored;
    for (const auto& [id, text] : deviceNames_) stored.emplace(id, text);
    defaults_.set(deviceNamesKey, std::move(stored));
    objectWillChange.send();
}

void MouseDeviceManager::addDevice(const std::string& deviceID) {
    managedDeviceIDs.modify([&](auto& ids) { ids.insert(deviceID); });
    persistManagedDeviceIDs();
    trackDeviceEvent("mouse_device_added", deviceID);
}

void MouseDeviceManager::removeDevice(const std::string& deviceID) {
    trackDeviceEvent("mouse_device_removed", deviceID);
    managedDeviceIDs.modify([&](auto& ids) { ids.erase(deviceID); });
    menuBarDeviceDisplayModes.modify([&](auto& modes) { modes.erase(deviceID); });
    menuBarDeviceInfoFields.modify([&](auto& fields) { fields.erase(deviceID); });
    persistManagedDeviceIDs();
    persistMenuBarDeviceDisplayModes();
    persistMenuBarDeviceInfoFields();
}

MenuBarDeviceDisplayMode MouseDeviceManager::menuBarDisplayMode(const std::string& deviceID) const {
    const auto& modes = menuBarDeviceDisplayModes.get();
    const auto mode = modes.find(deviceID);
    return mode == modes.end() ? MenuBarDeviceDisplayMode::hidden : mode->second;
}

void MouseDeviceManager::setMenuBarDisplayMode(MenuBarDeviceDisplayMode mode,
                                               const std::string& deviceID) {
    menuBarDeviceDisplayModes.modify([&](auto& modes) {
        if (mode == MenuBarDeviceDisplayMode::hidden) {
            modes.erase(deviceID);
        } else {
            modes.insert_or_assign(deviceID, mode);
        }
    });
    persistMenuBarDeviceDisplayModes();
}

bool MouseDeviceManager::isMenuBarInfoFieldVisible(MenuBarDeviceInfoField field,
                                                   const std::string& deviceID) const {
    const auto& entries = menuBarDeviceInfoFields.get();
    const auto entry = entries.find(deviceID);
    return entry == entries.end() || entry->second.count(field) != 0;
}

bool MouseDeviceManager::hasVisibleMenuBarInfo(const std::string& deviceID) const {
    const auto fields = allCases<MenuBarDeviceInfoField>();
    return std::any_of(fields.begin(), fields.end(),
                       [&](auto field) { return isMenuBarInfoFieldVisible(field, deviceID); });
}

void MouseDeviceManager::setMenuBarInfoFieldVisible(MenuBarDeviceInfoField field, bool isVisible,
                                                    const std::string& deviceID) {
    menuBarDeviceInfoFields.modify([&](auto& entries) {
        auto fields = entries.count(deviceID) != 0 ? entries.at(deviceID) : allInfoFields();
        if (isVisible) {
            fields.insert(field);
        } else {
            fields.erase(field);
        }
        entries.insert_or_assign(deviceID, std::move(fields));
    });
    persistMenuBarDeviceInfoFields();
}

}  // namespace clikora
