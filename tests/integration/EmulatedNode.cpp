#include "EmulatedNode.h"

#include <fcntl.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace clikora::test {

EmulatedNode::EmulatedNode(UmockdevTestbed& testbed, std::string devnode, std::size_t queueLimit)
    : testbed_(testbed),
      devnode_(std::move(devnode)),
      queueLimit_(queueLimit),
      handler_(umockdev_ioctl_base_new()) {
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(onIoctl), this);
    g_signal_connect(handler_, "handle-read", G_CALLBACK(onRead), this);
    g_signal_connect(handler_, "handle-write", G_CALLBACK(onWrite), this);
    g_signal_connect(handler_, "client-connected", G_CALLBACK(onConnected), this);
    testbed_.attach(devnode_, handler_);
}

EmulatedNode::~EmulatedNode() {
    stopAnswering();
    g_object_unref(handler_);
    for (auto* client : clients_) g_object_unref(client);
    if (slave_ >= 0) ::close(slave_);
}

void EmulatedNode::stopAnswering() {
    if (!answering_) return;
    answering_ = false;
    unplug();
    testbed_.detach(devnode_);
    // Handlers run on the test bed's thread; one under way finishes under the lock.
    g_signal_handlers_disconnect_by_data(handler_, this);
    std::lock_guard lock(mutex_);
}

void EmulatedNode::nodeCreated() {
    std::lock_guard lock(mutex_);
    master_ = testbed_.masterFd(devnode_);
    if (master_ < 0) throw std::runtime_error("no terminal behind " + devnode_);
    const char* slaveName = ::ptsname(master_);
    slave_ = slaveName ? ::open(slaveName, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave_ < 0) throw std::runtime_error("cannot open the terminal behind " + devnode_);
    if (!inTerminal_) ringLocked();
}

void EmulatedNode::sendInput(Bytes record) {
    {
        std::lock_guard lock(mutex_);
        pruneLocked();
        if (gone_ || clients_.empty()) return;
        queueLocked(std::move(record));
    }
    testbed_.changed();
}

void EmulatedNode::flood(Bytes record, std::size_t count) {
    std::lock_guard lock(mutex_);
    floodRecord_ = record;
    floodLeft_ = count;
    if (floodLeft_ > 0 && !gone_) {
        --floodLeft_;
        queueLocked(std::move(record));
    }
}

void EmulatedNode::unplug() {
    std::lock_guard lock(mutex_);
    if (gone_) return;
    gone_ = true;
    input_.clear();
    // A reader waiting in poll() learns of it by reading, as from the real node.
    if (!inTerminal_) ringLocked();
}

std::size_t EmulatedNode::reportsRead() const {
    std::lock_guard lock(mutex_);
    return reportsRead_;
}

int EmulatedNode::openClients() const {
    std::lock_guard lock(mutex_);
    pruneLocked();
    return static_cast<int>(clients_.size());
}

UMockdevIoctlData* EmulatedNode::argument(UMockdevIoctlClient* client, std::size_t size) {
    GError* error = nullptr;
    auto* data =
        umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, size, &error);
    if (error) g_error_free(error);
    return data;
}

namespace {

void complete(UMockdevIoctlClient* client, long result) {
    if (result < 0) {
        umockdev_ioctl_client_complete(client, -1, static_cast<int>(-result));
    } else {
        umockdev_ioctl_client_complete(client, result, 0);
    }
}

}  // namespace

int EmulatedNode::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* node = static_cast<EmulatedNode*>(self);
    long result = 0;
    {
        std::lock_guard lock(node->mutex_);
        node->answeringClient_ = client;
        result = node->gone_ ? -ENODEV
                             : node->answerIoctl(umockdev_ioctl_client_get_request(client), client);
    }
    complete(client, result);
    node->testbed_.changed();
    return TRUE;
}

int EmulatedNode::onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* node = static_cast<EmulatedNode*>(self);
    auto* data = umockdev_ioctl_client_get_arg(client);
    const Bytes buffer(data->data, data->data + data->data_len);
    long result = 0;
    {
        std::lock_guard lock(node->mutex_);
        node->answeringClient_ = client;
        result = node->gone_ ? -ENODEV : node->answerWrite(buffer);
    }
    complete(client, result);
    node->testbed_.changed();
    return TRUE;
}

int EmulatedNode::onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* node = static_cast<EmulatedNode*>(self);
    node->read(client);
    node->testbed_.changed();
    return TRUE;
}

void EmulatedNode::onConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto* node = static_cast<EmulatedNode*>(self);
    {
        std::lock_guard lock(node->mutex_);
        node->pruneLocked();
        // Records queued for openings that went are not for this one.
        if (node->clients_.empty()) node->drainLocked();
        node->clients_.insert(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
    }
    node->testbed_.changed();
}

// This umockdev tells of a closed opening only through the client's state, and only when asked.
void EmulatedNode::pruneLocked() const {
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (umockdev_ioctl_client_get_connected(*it)) {
            ++it;
        } else {
            g_object_unref(*it);
            it = clients_.erase(it);
        }
    }
}

void EmulatedNode::read(UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex_);
    if (gone_) {
        umockdev_ioctl_client_complete(client, -1, EIO);
        return;
    }
    if (!inTerminal_) {
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return;
    }
    // The read itself runs in the host process, on the terminal that holds one record.
    int error = 0;
    GError* failure = nullptr;
    const int count = umockdev_ioctl_client_execute(client, &error, &failure);
    if (failure) g_error_free(failure);
    if (count > 0) {
        ++reportsRead_;
        inTerminal_ = false;
        if (floodLeft_ > 0) {
            --floodLeft_;
            queueLocked(floodRecord_);
        }
        ringLocked();
    }
    umockdev_ioctl_client_complete(client, count, count < 0 ? error : 0);
}

void EmulatedNode::queueLocked(Bytes record) {
    if (input_.size() >= queueLimit_) return;
    input_.push_back(std::move(record));
    if (!inTerminal_) ringLocked();
}

// Puts the next queued record (or, for a node whose device went, one byte that makes poll()
// answer) into the terminal, one at a time, so that each read takes exactly one.
void EmulatedNode::ringLocked() {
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

void EmulatedNode::drainLocked() {
    input_.clear();
    std::uint8_t scrap[512];
    while (slave_ >= 0 && ::read(slave_, scrap, sizeof scrap) > 0) {
    }
    inTerminal_ = false;
}

}  // namespace clikora::test
