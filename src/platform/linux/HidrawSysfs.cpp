#include "platform/linux/HidrawSysfs.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "platform/HidDescriptorProperties.h"
#include "support/BoundedFile.h"
#include "support/Text.h"

namespace fs = std::filesystem;

namespace clikora::platform::linux {

namespace {

// Sysfs attributes fit in a page.
constexpr std::size_t kAttributeLimit = 4096;
// Deeper than any bus topology; a bound on the walk towards the root.
constexpr int kMaxAncestors = 32;
constexpr int kMaxPowerSupplies = 16;

constexpr std::uint32_t kBusUSB = 0x03;
constexpr std::uint32_t kBusBluetooth = 0x05;

std::optional<std::string> attribute(const fs::path& file) {
    auto text = readBoundedFile(file, kAttributeLimit);
    if (!text) return std::nullopt;
    auto value = trimmed(*text);
    if (value.empty()) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> hexNumber(std::string_view text) {
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> ueventValue(const std::string& uevent, std::string_view key) {
    std::string_view rest = uevent;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=') {
            return std::string(line.substr(key.size() + 1));
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

struct HidIdentity {
    std::uint32_t bus = 0, vendor = 0, product = 0;
};

// HID_ID=0003:0000046D:0000C52B
std::optional<HidIdentity> hidIdentity(const std::string& text) {
    const auto first = text.find(':');
    const auto second = text.find(':', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) return std::nullopt;
    auto bus = hexNumber(std::string_view(text).substr(0, first));
    auto vendor = hexNumber(std::string_view(text).substr(first + 1, second - first - 1));
    auto product = hexNumber(std::string_view(text).substr(second + 1));
    if (!bus || !vendor || !product || *vendor > 0xFFFF || *product > 0xFFFF) return std::nullopt;
    return HidIdentity{*bus, *vendor, *product};
}

std::uint32_t fnv1a(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

bool present(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// The physical device a HID device hangs from, as far as sysfs shows it.
struct Ancestry {
    std::optional<fs::path> usbDevice;
    bool underBluetoothAdapter = false;
};

Ancestry ancestryOf(const fs::path& hidDevice) {
    Ancestry found;
    fs::path at = hidDevice.parent_path();
    for (int i = 0; i < kMaxAncestors && at.has_relative_path(); ++i, at = at.parent_path()) {
        const auto name = at.filename().string();
        // hciN:handle is a Bluetooth connection of adapter hciN.
        if (name.rfind("hci", 0) == 0 && name.find(':') != std::string::npos) {
            found.underBluetoothAdapter = true;
        }
        if (!found.usbDevice && present(at / "busnum") && present(at / "devpath") &&
            present(at / "idVendor")) {
            found.usbDevice = at;
        }
    }
    return found;
}

std::optional<std::int64_t> usbHex(const fs::path& usbDevice, const char* name) {
    auto text = attribute(usbDevice / name);
    if (!text) return std::nullopt;
    auto value = hexNumber(*text);
    if (!value) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

fs::path hidDeviceOf(const fs::path& syspath) {
    std::error_code error;
    auto linked = fs::canonical(syspath / "device", error);
    if (!error) return linked;
    return syspath.parent_path().parent_path();
}

}  // namespace

std::optional<HidrawDescription> describeHidrawNode(const fs::path& syspath) {
    HidrawDescription description;
    description.hidDevice = hidDeviceOf(syspath);
    const auto& hid = description.hidDevice;
    auto uevent = readBoundedFile(hid / "uevent", kAttributeLimit);
    if (!uevent) return std::nullopt;
    auto idText = ueventValue(*uevent, "HID_ID");
    auto identity = idText ? hidIdentity(*idText) : std::nullopt;
    if (!identity) return std::nullopt;
    auto rawDescriptor = readBoundedFile(hid / "report_descriptor", kHidMaxDescriptorSize);
    if (!rawDescriptor) return std::nullopt;
    auto facts = describeHidReportDescriptor(Bytes(rawDescriptor->begin(), rawDescriptor->end()));
    if (!facts) return std::nullopt;

    auto& p = description.properties;
    p = std::move(facts->properties);
    description.descriptor = std::move(facts->descriptor);
    p.emplace("VendorID", std::int64_t{identity->vendor});
    p.emplace("ProductID", std::int64_t{identity->product});
    p.emplace("Built-In", false);

    auto ancestry = ancestryOf(hid);
    // A Bluetooth adapter may sit on USB; its mice are not USB devices.
    if (identity->bus == kBusBluetooth) ancestry.usbDevice.reset();
    const auto name = ueventValue(*uevent, "HID_NAME");
    const auto uniq = ueventValue(*uevent, "HID_UNIQ");
    const auto serial = uniq ? trimmed(*uniq) : std::string();
    if (!serial.empty()) p.emplace("SerialNumber", serial);

    // A device behind a receiver has its own ids; the USB strings are the receiver's.
    const bool ownUsbDevice = ancestry.usbDevice &&
                              usbHex(*ancestry.usbDevice, "idVendor") == identity->vendor &&
                              usbHex(*ancestry.usbDevice, "idProduct") == identity->product;
    auto product = ownUsbDevice ? attribute(*ancestry.usbDevice / "product") : std::nullopt;
    if (!product && name) product = trimmed(*name);
    if (product && !product->empty()) p.emplace("Product", *product);
    if (ownUsbDevice) {
        if (auto maker = attribute(*ancestry.usbDevice / "manufacturer")) {
            p.emplace("Manufacturer", *maker);
        }
        if (auto version = usbHex(*ancestry.usbDevice, "bcdDevice")) {
            p.emplace("VersionNumber", *version);
        }
    }

    std::string location;
    if (identity->bus == kBusUSB || ancestry.usbDevice) p.emplace("Transport", "USB");
    if (identity->bus == kBusBluetooth) {
        // BlueZ hands Bluetooth LE mice to the kernel through uhid, not through an adapter.
        p.emplace("Transport",
                  ancestry.underBluetoothAdapter ? "Bluetooth" : "Bluetooth Low Energy");
        if (!serial.empty()) location = "bluetooth:" + asciiLowercased(serial);
    }
    if (ancestry.usbDevice) {
        // The kernel names a USB device by its bus and port path ("3-1.4").
        location = "usb:" + ancestry.usbDevice->filename().string();
    }
    if (location.empty()) {
        // Elsewhere the HID device's place, without the instance number that changes on
        // every connection.
        auto own = hid.filename().string();
        own = own.substr(0, own.rfind('.'));
        location = "hid:" + (hid.parent_path() / own).string();
    }
    p.emplace("LocationID", std::int64_t{fnv1a(location)});

    return description;
}

std::optional<std::int64_t> readHidBatteryPercent(const fs::path& hidDevice) {
    std::error_code error;
    fs::directory_iterator it(hidDevice / "power_supply", error);
    if (error) return std::nullopt;
    std::vector<fs::path> supplies;
    for (int i = 0; it != fs::directory_iterator() && i < kMaxPowerSupplies; ++i) {
        supplies.push_back(it->path());
        it.increment(error);
        if (error) break;
    }
    std::sort(supplies.begin(), supplies.end());
    for (const auto& supply : supplies) {
        auto text = attribute(supply / "capacity");
        if (!text) continue;
        int value = -1;
        auto [end, parseError] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (parseError == std::errc() && end == text->data() + text->size() && value >= 0 &&
            value <= 100) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace clikora::platform::linux
