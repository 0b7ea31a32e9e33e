#include "platform/linux/UdevHidrawKernel.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace clikora::platform::linux {

namespace {

void signal(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(fd, &one, sizeof one);
}

KernelResult answer(ssize_t result) {
    if (result < 0) return {errno, 0};
    return {0, static_cast<std::size_t>(result)};
}

// A node that goes away is known by its sysfs path alone.
std::optional<HidrawNodeName> nameOf(udev_device* device, bool needsNode = true) {
    const char* syspath = udev_device_get_syspath(device);
    const char* devnode = udev_device_get_devnode(device);
    if (!syspath || (needsNode && !devnode)) return std::nullopt;
    return HidrawNodeName{syspath, devnode ? devnode : ""};
}

class HidrawFileNode final : public HidrawNode {
public:
    HidrawFileNode(int fd, int wakeFd) : fd_(fd), wakeFd_(wakeFd) {}
    ~HidrawFileNode() override {
        ::close(fd_);
        ::close(wakeFd_);
    }

    KernelResult write(const Bytes& buffer) override {
        return answer(::write(fd_, buffer.data(), buffer.size()));
    }
    KernelResult setFeature(const Bytes& buffer) override {
        return answer(::ioctl(fd_, HIDIOCSFEATURE(buffer.size()), buffer.data()));
    }
    KernelResult getFeature(Bytes& buffer) override {
        return answer(::ioctl(fd_, HIDIOCGFEATURE(buffer.size()), buffer.data()));
    }
    KernelResult getInput(Bytes& buffer) override {
        return answer(::ioctl(fd_, HIDIOCGINPUT(buffer.size()), buffer.data()));
    }

    Wait waitForInput() override {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR) return Wait::gone;
        }
        if (fds[1].revents != 0) return Wait::woken;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return Wait::gone;
        return Wait::readable;
    }
    void wake() override { signal(wakeFd_); }
    KernelResult read(Bytes& buffer) override {
        return answer(::read(fd_, buffer.data(), buffer.size()));
    }

private:
    int fd_;
    int wakeFd_;
};

}  // namespace

UdevHidrawKernel::UdevHidrawKernel() {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    monitorContext_ = udev_new();
    if (!monitorContext_) return;
    monitor_ = udev_monitor_new_from_netlink(monitorContext_, "udev");
    if (!monitor_) return;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
}

UdevHidrawKernel::~UdevHidrawKernel() {
    if (monitor_) udev_monitor_unref(monitor_);
    if (monitorContext_) udev_unref(monitorContext_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::vector<HidrawNodeName> UdevHidrawKernel::enumerate() {
    std::vector<HidrawNodeName> nodes;
    // A context of its own: libudev contexts are not shared between threads.
    udev* context = udev_new();
    if (!context) return nodes;
    if (udev_enumerate* list = udev_enumerate_new(context)) {
        udev_enumerate_add_match_subsystem(list, "hidraw");
        udev_enumerate_scan_devices(list);
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(list)) {
            udev_device* device =
                udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
            if (!device) continue;
            if (auto name = nameOf(device)) nodes.push_back(std::move(*name));
            udev_device_unref(device);
        }
        udev_enumerate_unref(list);
    }
    udev_unref(context);
    return nodes;
}

std::optional<HidrawHotplug> UdevHidrawKernel::waitForHotplug() {
    if (!monitor_ || wakeFd_ < 0) return std::nullopt;
    pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (fds[1].revents != 0) return std::nullopt;
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (!device) continue;
        const char* text = udev_device_get_action(device);
        const std::string_view action = text ? text : "";
        auto name = nameOf(device, action == "add");
        udev_device_unref(device);
        if (!name || (action != "add" && action != "remove")) continue;
        return HidrawHotplug{action == "add", std::move(*name)};
    }
}

void UdevHidrawKernel::stopHotplug() {
    if (wakeFd_ >= 0) signal(wakeFd_);
}

std::unique_ptr<HidrawNode> UdevHidrawKernel::open(const std::string& devnode, int& error) {
    const int fd = ::open(devnode.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (wakeFd < 0) {
        error = errno;
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<HidrawFileNode>(fd, wakeFd);
}

}  // namespace clikora::platform::linux
