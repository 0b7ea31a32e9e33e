// The kernel side of the evdev backend, kept to calls with no logic of their own: what the
// devices mean is decided in the backend, where the tests reach it.
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <libudev.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/EvdevKernel.h"
#include "platform/linux/LibinputQuirks.h"

namespace clikora::platform::linux {

namespace {

bool propertyIsSet(udev_device* device, const char* key) {
    const char* value = udev_device_get_property_value(device, key);
    return value && std::strcmp(value, "1") == 0;
}

std::optional<InputNodeInfo> describe(udev_device* device) {
    const char* node = udev_device_get_devnode(device);
    const char* sysname = udev_device_get_sysname(device);
    if (!node || !sysname || std::strncmp(sysname, "event", 5) != 0) return std::nullopt;
    InputNodeInfo info;
    info.node = node;
    if (udev_device* parent = udev_device_get_parent(device)) {
        if (const char* name = udev_device_get_sysattr_value(parent, "name")) info.name = name;
        const char* phys = udev_device_get_sysattr_value(parent, "phys");
        info.own = phys && std::strncmp(phys, kOwnPhysPrefix.data(), kOwnPhysPrefix.size()) == 0;
    }
    info.mouse = propertyIsSet(device, "ID_INPUT_MOUSE");
    info.touchpad = propertyIsSet(device, "ID_INPUT_TOUCHPAD");
    info.tablet = propertyIsSet(device, "ID_INPUT_TABLET");
    info.touchscreen = propertyIsSet(device, "ID_INPUT_TOUCHSCREEN");
    info.joystick = propertyIsSet(device, "ID_INPUT_JOYSTICK");
    info.switches = propertyIsSet(device, "ID_INPUT_SWITCH");
    info.pointingStick = propertyIsSet(device, "ID_INPUT_POINTINGSTICK");
    info.keyboard = propertyIsSet(device, "ID_INPUT_KEYBOARD");
    info.ignored = propertyIsSet(device, "LIBINPUT_IGNORE_DEVICE");
    return info;
}

class SystemMouseNode final : public EvdevMouseNode {
public:
    SystemMouseNode(int fd, libevdev* device) : fd_(fd), device_(device) {}
    ~SystemMouseNode() override {
        libevdev_free(device_);
        // Closing also ends a grab.
        ::close(fd_);
    }

    int pollHandle() const override { return fd_; }

    DeviceCapabilities capabilities() const override {
        DeviceCapabilities capabilities;
        const auto codes = [&](unsigned type, unsigned max, std::vector<std::uint16_t>& into) {
            for (unsigned code = 0; code <= max; ++code) {
                if (libevdev_has_event_code(device_, type, code)) {
                    into.push_back(static_cast<std::uint16_t>(code));
                }
            }
        };
        codes(EV_KEY, KEY_MAX, capabilities.keys);
        codes(EV_REL, REL_MAX, capabilities.relativeAxes);
        codes(EV_MSC, MSC_MAX, capabilities.miscellaneous);
        for (unsigned code = 0; code <= ABS_MAX; ++code) {
            const input_absinfo* info = libevdev_get_abs_info(device_, code);
            if (!info || !libevdev_has_event_code(device_, EV_ABS, code)) continue;
            capabilities.absoluteAxes.push_back(
                AbsoluteAxis{static_cast<std::uint16_t>(code), info->value, info->minimum,
                             info->maximum, info->fuzz, info->flat, info->resolution});
        }
        for (unsigned property = 0; property <= INPUT_PROP_MAX; ++property) {
            if (libevdev_has_property(device_, property)) {
                capabilities.properties.push_back(static_cast<std::uint16_t>(property));
            }
        }
        const auto text = [](const char* value) { return std::string(value ? value : ""); };
        capabilities.name = text(libevdev_get_name(device_));
        capabilities.phys = text(libevdev_get_phys(device_));
        capabilities.bus = static_cast<std::uint16_t>(libevdev_get_id_bustype(device_));
        capabilities.vendor = static_cast<std::uint16_t>(libevdev_get_id_vendor(device_));
        capabilities.product = static_cast<std::uint16_t>(libevdev_get_id_product(device_));
        capabilities.version = static_cast<std::uint16_t>(libevdev_get_id_version(device_));
        return capabilities;
    }

    bool setGrabbed(bool grabbed) override {
        return libevdev_grab(device_, grabbed ? LIBEVDEV_GRAB : LIBEVDEV_UNGRAB) == 0;
    }

    ReadStatus next(RawEvent& event) override {
        input_event raw{};
        int status = libevdev_next_event(
            device_, syncing_ ? LIBEVDEV_READ_FLAG_SYNC : LIBEVDEV_READ_FLAG_NORMAL, &raw);
        if (syncing_ && status == -EAGAIN) {
            syncing_ = false;
            status = libevdev_next_event(device_, LIBEVDEV_READ_FLAG_NORMAL, &raw);
        }
        if (status == -EAGAIN) return ReadStatus::empty;
        if (status == LIBEVDEV_READ_STATUS_SYNC) {
            syncing_ = true;
        } else if (status != LIBEVDEV_READ_STATUS_SUCCESS) {
            return ReadStatus::gone;
        }
        event = RawEvent{raw.type, raw.code, raw.value};
        return ReadStatus::event;
    }

    bool isKeyDown(std::uint16_t code) const override {
        return libevdev_get_event_value(device_, EV_KEY, code) != 0;
    }

    bool readKeyState(KeyStateBits& bits) const override {
        bits.fill(0);
        return ::ioctl(fd_, EVIOCGKEY(bits.size()), bits.data()) >= 0;
    }

private:
    int fd_;
    libevdev* device_;
    bool syncing_ = false;
};

class SystemKeyboardNode final : public EvdevKeyboardNode {
public:
    explicit SystemKeyboardNode(int fd) : fd_(fd) {}
    ~SystemKeyboardNode() override { ::close(fd_); }

    bool readKeyState(KeyStateBits& bits) const override {
        bits.fill(0);
        return ::ioctl(fd_, EVIOCGKEY(bits.size()), bits.data()) >= 0;
    }

private:
    int fd_;
};

class SystemUinputDevice final : public UinputDevice {
public:
    SystemUinputDevice(libevdev* description, libevdev_uinput* device, int fd)
        : description_(description), device_(device), fd_(fd) {}
    ~SystemUinputDevice() override {
        libevdev_uinput_destroy(device_);
        libevdev_free(description_);
        ::close(fd_);
    }

    bool write(std::span<const RawEvent> events) override {
        // A frame in one write: readers get it whole, and it costs one system call.
        std::array<input_event, 512> buffer{};
        while (!events.empty()) {
            const std::size_t count = std::min(events.size(), buffer.size());
            for (std::size_t i = 0; i < count; ++i) {
                buffer[i] = input_event{};
                buffer[i].type = events[i].type;
                buffer[i].code = events[i].code;
                buffer[i].value = events[i].value;
            }
            const std::size_t bytes = count * sizeof(input_event);
            ssize_t written = 0;
            while ((written = ::write(fd_, buffer.data(), bytes)) < 0 && errno == EINTR) {
            }
            if (written != static_cast<ssize_t>(bytes)) return false;
            events = events.subspan(count);
        }
        return true;
    }

private:
    libevdev* description_;
    libevdev_uinput* device_;
    int fd_;
};

class SystemEvdevKernel final : public EvdevKernel {
public:
    SystemEvdevKernel() : udev_(udev_new()), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~SystemEvdevKernel() override {
        if (monitor_) udev_monitor_unref(monitor_);
        if (udev_) udev_unref(udev_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
    }

    std::vector<InputNodeInfo> enumerate() override {
        std::vector<InputNodeInfo> nodes;
        if (!udev_) return nodes;
        udev_enumerate* enumeration = udev_enumerate_new(udev_);
        if (!enumeration) return nodes;
        udev_enumerate_add_match_subsystem(enumeration, "input");
        udev_enumerate_scan_devices(enumeration);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration)) {
            udev_device* device =
                udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
            if (!device) continue;
            if (auto info = describe(device)) nodes.push_back(std::move(*info));
            udev_device_unref(device);
        }
        udev_enumerate_unref(enumeration);
        return nodes;
    }

    std::unique_ptr<EvdevMouseNode> openMouse(const std::string& node) override {
        const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return nullptr;
        libevdev* device = nullptr;
        if (libevdev_new_from_fd(fd, &device) != 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<SystemMouseNode>(fd, device);
    }

    std::unique_ptr<EvdevKeyboardNode> openKeyboard(const std::string& node) override {
        const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return nullptr;
        return std::make_unique<SystemKeyboardNode>(fd);
    }

    std::unique_ptr<UinputDevice> createUinput(const DeviceCapabilities& description) override {
        libevdev* device = libevdev_new();
        if (!device) return nullptr;
        libevdev_set_name(device, description.name.c_str());
        libevdev_set_id_bustype(device, description.bus);
        libevdev_set_id_vendor(device, description.vendor);
        libevdev_set_id_product(device, description.product);
        libevdev_set_id_version(device, description.version);
        for (std::uint16_t property : description.properties) {
            libevdev_enable_property(device, property);
        }
        for (std::uint16_t code : description.keys) {
            libevdev_enable_event_code(device, EV_KEY, code, nullptr);
        }
        for (std::uint16_t code : description.relativeAxes) {
            libevdev_enable_event_code(device, EV_REL, code, nullptr);
        }
        for (const AbsoluteAxis& axis : description.absoluteAxes) {
            const input_absinfo info{axis.value, axis.minimum, axis.maximum,
                                     axis.fuzz,  axis.flat,    axis.resolution};
            libevdev_enable_event_code(device, EV_ABS, axis.code, &info);
        }
        for (std::uint16_t code : description.miscellaneous) {
            libevdev_enable_event_code(device, EV_MSC, code, nullptr);
        }
        // libevdev leaves the phys out of a uinput device: it is set on the opening first.
        const int fd = ::open("/dev/uinput", O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            libevdev_free(device);
            return nullptr;
        }
        libevdev_uinput* uinput = nullptr;
        if ((!description.phys.empty() &&
             ::ioctl(fd, UI_SET_PHYS, description.phys.c_str()) != 0) ||
            libevdev_uinput_create_from_device(device, fd, &uinput) != 0) {
            ::close(fd);
            libevdev_free(device);
            return nullptr;
        }
        return std::make_unique<SystemUinputDevice>(device, uinput, fd);
    }

    std::vector<std::uint16_t> disabledKeys(const DeviceCapabilities& mouse) override {
        if (!quirks_) {
            quirks_ = LibinputQuirks::loadSystem();
            std::ifstream dmi("/sys/class/dmi/id/modalias");
            std::getline(dmi, dmiModalias_);
        }
        return quirks_->disabledKeys(QuirkDevice{mouse.bus, mouse.vendor, mouse.product,
                                                 mouse.version, mouse.name, dmiModalias_});
    }

    bool startMonitor() override {
        if (!udev_ || monitor_) return monitor_ != nullptr;
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (!monitor_) return false;
        if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "input", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0) {
            udev_monitor_unref(monitor_);
            monitor_ = nullptr;
            return false;
        }
        return true;
    }

    std::optional<InputNodeChange> nextChange() override {
        while (monitor_) {
            udev_device* device = udev_monitor_receive_device(monitor_);
            if (!device) return std::nullopt;
            const char* action = udev_device_get_action(device);
            std::optional<InputNodeChange> change;
            if (action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0)) {
                if (auto info = describe(device)) {
                    change = InputNodeChange{std::strcmp(action, "add") == 0, std::move(*info)};
                }
            }
            udev_device_unref(device);
            if (change) return change;
        }
        return std::nullopt;
    }

    void wait(std::span<const int> handles) override {
        // Kept from wait to wait: once grown to the number of mice, a wake-up allocates nothing.
        std::vector<pollfd>& fds = pollSet_;
        fds.clear();
        for (int handle : handles) fds.push_back(pollfd{handle, POLLIN, 0});
        if (monitor_) fds.push_back(pollfd{udev_monitor_get_fd(monitor_), POLLIN, 0});
        if (wakeFd_ >= 0) fds.push_back(pollfd{wakeFd_, POLLIN, 0});
        // No time-out: the thread sleeps until a device, udev or wake() has something. Only when
        // the kernel gave no eventfd (wake() cannot reach us) or poll itself fails does the wait
        // end on a short time-out, so a stop is still seen and a failing poll does not spin.
        constexpr int kFallbackMilliseconds = 250;
        const int timeout = wakeFd_ >= 0 ? -1 : kFallbackMilliseconds;
        int ready = 0;
        while ((ready = ::poll(fds.data(), fds.size(), timeout)) < 0 && errno == EINTR) {
        }
        if (ready < 0) ::poll(nullptr, 0, kFallbackMilliseconds);
        std::uint64_t count = 0;
        if (wakeFd_ >= 0) [[maybe_unused]]
            auto ignored = ::read(wakeFd_, &count, sizeof count);
    }

    void wake() override {
        const std::uint64_t one = 1;
        if (wakeFd_ >= 0) [[maybe_unused]]
            auto ignored = ::write(wakeFd_, &one, sizeof one);
    }

private:
    udev* udev_;
    udev_monitor* monitor_ = nullptr;
    int wakeFd_;
    // The waiting thread's only.
    std::vector<pollfd> pollSet_;
    // Read when first asked for.
    std::optional<LibinputQuirks> quirks_;
    std::string dmiModalias_;
};

}  // namespace

std::unique_ptr<EvdevKernel> makeSystemEvdevKernel() {
    return std::make_unique<SystemEvdevKernel>();
}

}  // namespace clikora::platform::linux
