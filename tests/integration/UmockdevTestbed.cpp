#include "UmockdevTestbed.h"

#include <umockdev.h>

#include <stdexcept>

namespace clikora::test {

namespace {

std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (auto byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

}  // namespace

UmockdevTestbed::UmockdevTestbed() : testbed_(umockdev_testbed_new()) {
    if (!umockdev_in_mock_environment()) {
        throw std::runtime_error("not under umockdev-wrapper: the machine's /sys would show");
    }
}

UmockdevTestbed::~UmockdevTestbed() {
    g_object_unref(testbed_);
}

std::string UmockdevTestbed::add(const Device& device) {
    // The record format umockdev-record writes: the one way to give a device a /dev node.
    std::string record = "P: /devices/" + device.path + "\n";
    if (!device.node.empty()) record += "N: " + device.node + "\n";
    record += "E: SUBSYSTEM=" + device.subsystem + "\n";
    if (!device.node.empty()) record += "E: DEVNAME=/dev/" + device.node + "\n";
    for (const auto& [key, value] : device.properties) record += "E: " + key + "=" + value + "\n";
    if (!device.majorMinor.empty()) record += "A: dev=" + device.majorMinor + "\n";
    for (const auto& [key, value] : device.attributes) record += "A: " + key + "=" + value + "\n";
    for (const auto& [key, value] : device.binaryAttributes) {
        record += "H: " + key + "=" + hex(value) + "\n";
    }
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, record.c_str(), &error)) {
        std::string message = error ? error->message : "unknown";
        if (error) g_error_free(error);
        throw std::runtime_error("umockdev refused the device: " + message);
    }
    return "/sys/devices/" + device.path;
}

void UmockdevTestbed::remove(const std::string& syspath) {
    umockdev_testbed_uevent(testbed_, syspath.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, syspath.c_str());
}

void UmockdevTestbed::attach(const std::string& devnode, _UMockdevIoctlBase* handler) {
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, devnode.c_str(), handler, &error)) {
        std::string message = error ? error->message : "unknown";
        if (error) g_error_free(error);
        throw std::runtime_error("cannot answer " + devnode + ": " + message);
    }
}

void UmockdevTestbed::detach(const std::string& devnode) {
    GError* error = nullptr;
    if (!umockdev_testbed_detach_ioctl(testbed_, devnode.c_str(), &error) && error) {
        g_error_free(error);
    }
}

int UmockdevTestbed::masterFd(const std::string& devnode) {
    return umockdev_testbed_get_dev_fd(testbed_, devnode.c_str());
}

std::string UmockdevTestbed::rootDir() const {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    std::string text = root ? root : "";
    g_free(root);
    return text;
}

void UmockdevTestbed::setChangeListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void UmockdevTestbed::changed() const {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
    }
    if (listener) listener();
}

}  // namespace clikora::test
