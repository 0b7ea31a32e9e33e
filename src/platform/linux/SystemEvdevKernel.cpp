// The kernel side of the evdev backend, kept to calls with no logic of their own: what the
// devices mean is decided in the backend, where the tests reach it.
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <libudev.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux/EvdevKernel.h"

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
    }
    info.mouse = propertyIsSet(device, "ID_INPUT_MOUSE");
    info.touchpad = propertyIsSet(device, "ID_INPUT_TOUCHPAD");
    info.tablet = propertyIsSet(device, "ID_INPUT_TABLET");
    info.keyboard = propertyIsSet(device, "ID_INPUT_KEYBOARD");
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
        for (unsigned code = 0; code <= KEY_MAX; ++code) {
            if (libevdev_has_event_code(device_, EV_KEY, code)) {
                capabilities.keys.push_back(static_cast<std::uint16_t>(code));
            }
        }
        for (unsigned code = 0; code <= REL_MAX; ++code) {
            if (libevdev_has_event_code(device_, EV_REL, code)) {
                capabilities.relativeAxes.push_back(static_cast<std::uint16_t>(code));
            }
        }
        capabilities.absolutePosition = libevdev_has_event_code(device_, EV_ABS, ABS_X) ||
                                        libevdev_has_event_code(device_, EV_ABS, ABS_Y);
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
    SystemUinputDevice(libevdev* description, libevdev_uinput* device)
        : description_(description), device_(device) {}
    ~SystemUinputDevice() override {
        libevdev_uinput_destroy(device_);
        libevdev_free(description_);
    }

    bool write(std::span<const RawEvent> events) override {
        bool ok = true;
        for (const RawEvent& event : events) {
            ok = libevdev_uinput_write_event(device_, event.type, event.code, event.value) == 0 &&
                 ok;
        }
        return ok;
    }

private:
    libevdev* description_;
    libevdev_uinput* device_;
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

    std::unique_ptr<UinputDevice> createUinput(const std::string& name,
                                               const DeviceCapabilities& capabilities) override {
        libevdev* description = libevdev_new();
        if (!description) return nullptr;
        libevdev_set_name(description, name.c_str());
        libevdev_set_id_bustype(description, BUS_VIRTUAL);
        for (std::uint16_t code : capabilities.keys) {
            libevdev_enable_event_code(description, EV_KEY, code, nullptr);
        }
        for (std::uint16_t code : capabilities.relativeAxes) {
            libevdev_enable_event_code(description, EV_REL, code, nullptr);
        }
        libevdev_uinput* device = nullptr;
        if (libevdev_uinput_create_from_device(description, LIBEVDEV_UINPUT_OPEN_MANAGED,
                                               &device) != 0) {
            libevdev_free(description);
            return nullptr;
        }
        return std::make_unique<SystemUinputDevice>(description, device);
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
};

}  // namespace

std::unique_ptr<EvdevKernel> makeSystemEvdevKernel() {
    return std::make_unique<SystemEvdevKernel>();
}

}  // namespace clikora::platform::linux
