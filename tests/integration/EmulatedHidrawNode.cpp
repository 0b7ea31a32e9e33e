#include "EmulatedHidrawNode.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/HidReportDescriptor.h"

namespace clikora::test {

using platform::HidReportType;
using platform::HidStatus;

namespace {

// hidraw keeps this many unread reports per opening and drops what comes on top.
constexpr std::size_t kKernelQueue = 64;

bool numberedReports(const Bytes& descriptor) {
    auto parsed = platform::parseHidReportDescriptor(descriptor.data(), descriptor.size());
    return parsed && parsed->usesReportIDs;
}

UMockdevIoctlData* argument(UMockdevIoctlClient* client, std::size_t size) {
    GError* error = nullptr;
    auto* data =
        umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, size, &error);
    if (error) g_error_free(error);
    return data;
}

}  // namespace

EmulatedHidrawNode::EmulatedHidrawNode(UmockdevTestbed& testbed, std::string devnode,
                                       const Bytes& descriptor,
                                       std::shared_ptr<platform::sim::HidProtocolModel> model)
    : testbed_(testbed),
      devnode_(std::move(devnode)),
      numbered_(numberedReports(descriptor)),
      model_(std::move(model)),
      handler_(umockdev_ioctl_base_new()) {
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(onIoctl), this);
    g_signal_connect(handler_, "handle-read", G_CALLBACK(onRead), this);
    g_signal_connect(handler_, "handle-write", G_CALLBACK(onWrite), this);
    g_signal_connect(handler_, "client-connected", G_CALLBACK(onConnected), this);
    testbed_.attach(devnode_, handler_);
}

void EmulatedHidrawNode::nodeCreated() {
    std::lock_guard lock(mutex_);
    master_ = testbed_.masterFd(devnode_);
    if (master_ < 0) throw std::runtime_error("no terminal behind " + devnode_);
    const char* slaveName = ::ptsname(master_);
    slave_ = slaveName ? ::open(slaveName, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave_ < 0) throw std::runtime_error("cannot open the terminal behind " + devnode_);
    if (!inTerminal_) ringLocked();
}

EmulatedHidrawNode::~EmulatedHidrawNode() {
    unplug();
    testbed_.detach(devnode_);
    // Handlers run on the test bed's thread; none may find this object gone.
    g_signal_handlers_disconnect_by_data(handler_, this);
    g_object_unref(handler_);
    for (auto* client : clients_) g_object_unref(client);
    if (slave_ >= 0) ::close(slave_);
}

void EmulatedHidrawNode::sendInput(Bytes report) {
    std::lock_guard lock(mutex_);
    pruneLocked();
    if (gone_ || clients_.empty()) return;
    queueLocked(std::move(report));
}

void EmulatedHidrawNode::setSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

void EmulatedHidrawNode::flood(Bytes report, std::size_t count) {
    std::lock_guard lock(mutex_);
    floodReport_ = report;
    floodLeft_ = count;
    if (floodLeft_ > 0 && !gone_) {
        --floodLeft_;
        queueLocked(std::move(report));
    }
}

void EmulatedHidrawNode::unplug() {
    std::lock_guard lock(mutex_);
    if (gone_) return;
    gone_ = true;
    input_.clear();
    // A reader waiting in poll() learns of it by reading, as from the real node.
    if (!inTerminal_) ringLocked();
}

std::vector<EmulatedHidrawNode::Request> EmulatedHidrawNode::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t EmulatedHidrawNode::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::size_t EmulatedHidrawNode::reportsRead() const {
    std::lock_guard lock(mutex_);
    return reportsRead_;
}

int EmulatedHidrawNode::openClients() const {
    std::lock_guard lock(mutex_);
    pruneLocked();
    return static_cast<int>(clients_.size());
}

int EmulatedHidrawNode::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* node = static_cast<EmulatedHidrawNode*>(self);
    node->ioctl(client);
    node->testbed_.changed();
    return TRUE;
}

int EmulatedHidrawNode::onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* node = static_cast<EmulatedHidrawNode*>(self);
    node->read(client);
    node->testbed_.changed();
    return TRUE;
}

int EmulatedHidrawNode::onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* node = static_cast<EmulatedHidrawNode*>(self);
    node->write(client);
    node->testbed_.changed();
    return TRUE;
}

void EmulatedHidrawNode::onConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* node = static_cast<EmulatedHidrawNode*>(self);
    {
        std::lock_guard lock(node->mutex_);
        node->pruneLocked();
        // Reports queued for openings that went are not for this one.
        if (node->clients_.empty()) node->drainLocked();
        node->clients_.insert(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
    }
    node->testbed_.changed();
}

// This umockdev tells of a closed opening only through the client's state, and only when asked.
void EmulatedHidrawNode::pruneLocked() const {
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (umockdev_ioctl_client_get_connected(*it)) {
            ++it;
        } else {
            g_object_unref(*it);
            it = clients_.erase(it);
        }
    }
}

void EmulatedHidrawNode::ioctl(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    const std::size_t size = _IOC_SIZE(request);
    const unsigned nr = _IOC_NR(request);
    if (_IOC_TYPE(request) != 'H' || (nr != 0x06 && nr != 0x07 && nr != 0x0A) || size == 0) {
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return;
    }
    auto* data = argument(client, size);
    if (!data) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    Bytes buffer(data->data, data->data + size);
    int result = 0;
    {
        std::lock_guard lock(mutex_);
        if (gone_) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return;
        }
        using Kind = Request::Kind;
        requests_.push_back({nr == 0x06   ? Kind::setFeature
                             : nr == 0x07 ? Kind::getFeature
                                          : Kind::getInput,
                             buffer});
        if (nr == 0x06) {
            result = handOver(HidReportType::feature, buffer);
        } else if (silent_) {
            // The control transfer that asks the device runs out of time.
            result = -ETIMEDOUT;
        } else {
            result = askFor(nr == 0x07 ? HidReportType::feature : HidReportType::input, data->data,
                            size);
        }
    }
    if (result < 0) {
        umockdev_ioctl_client_complete(client, -1, -result);
    } else {
        umockdev_ioctl_client_complete(client, result, 0);
    }
}

void EmulatedHidrawNode::write(UMockdevIoctlClient* client) {
    auto* data = umockdev_ioctl_client_get_arg(client);
    const Bytes buffer(data->data, data->data + data->data_len);
    int result = 0;
    {
        std::lock_guard lock(mutex_);
        if (gone_) {
            result = -ENODEV;
        } else {
            requests_.push_back({Request::Kind::write, buffer});
            result = handOver(HidReportType::output, buffer);
        }
    }
    if (result < 0) {
        umockdev_ioctl_client_complete(client, -1, -result);
    } else {
        umockdev_ioctl_client_complete(client, result, 0);
    }
}

void EmulatedHidrawNode::read(UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex_);
    if (gone_) {
        umockdev_ioctl_client_complete(client, -1, EIO);
        return;
    }
    if (!inTerminal_) {
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return;
    }
    // The read itself runs in the host process, on the terminal that holds one report.
    int error = 0;
    GError* failure = nullptr;
    const int count = umockdev_ioctl_client_execute(client, &error, &failure);
    if (failure) g_error_free(failure);
    if (count > 0) {
        ++reportsRead_;
        inTerminal_ = false;
        if (floodLeft_ > 0) {
            --floodLeft_;
            queueLocked(floodReport_);
        }
        ringLocked();
    }
    umockdev_ioctl_client_complete(client, count, count < 0 ? error : 0);
}

int EmulatedHidrawNode::handOver(HidReportType type, const Bytes& buffer) {
    if (buffer.empty()) return -EINVAL;
    if (silent_ || !model_) return static_cast<int>(buffer.size());
    // On the wire a numbered report leads with its id; hidraw strips the 0 of an unnumbered one.
    const Bytes wire = numbered_ ? buffer : Bytes(buffer.begin() + 1, buffer.end());
    std::vector<platform::sim::SimInputReport> replies;
    if (model_->reportWritten(type, buffer[0], wire, replies) != HidStatus::success) return -EIO;
    for (auto& reply : replies) {
        if (numbered_) reply.bytes.insert(reply.bytes.begin(), std::uint8_t(reply.reportID));
        queueLocked(std::move(reply.bytes));
    }
    return static_cast<int>(buffer.size());
}

int EmulatedHidrawNode::askFor(HidReportType type, std::uint8_t* buffer, std::size_t size) {
    Bytes report(size - 1);
    if (!model_) return -EPIPE;
    if (model_->reportRead(type, buffer[0], report) != HidStatus::success) return -EPIPE;
    std::copy(report.begin(), report.end(), buffer + 1);
    return static_cast<int>(report.size() + 1);
}

void EmulatedHidrawNode::queueLocked(Bytes report) {
    if (input_.size() >= kKernelQueue) return;
    input_.push_back(std::move(report));
    if (!inTerminal_) ringLocked();
}

// Puts the next queued report (or, for a node whose device went, one byte that makes poll()
// answer) into the terminal, one at a time, so that each read takes exactly one.
void EmulatedHidrawNode::ringLocked() {
    if (master_ < 0) return;
    Bytes next;
    if (gone_) {
        next = {0};
    } else {
        if (input_.empty()) return;
        next = std::move(input_.front());
        input_.pop_front();
    }
    if (::write(master_, next.data(), next.size()) == static_cast<ssize_t>(next.size())) {
        inTerminal_ = true;
    }
}

void EmulatedHidrawNode::drainLocked() {
    input_.clear();
    std::uint8_t scrap[512];
    while (slave_ >= 0 && ::read(slave_, scrap, sizeof scrap) > 0) {
    }
    inTerminal_ = false;
}

}  // namespace clikora::test
