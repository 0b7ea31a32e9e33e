#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <set>
#include <string>

#include "UmockdevTestbed.h"

struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;
struct _UMockdevIoctlData;

namespace clikora::test {

// The kernel's end of one character device node in the test bed: what the host reads comes
// from a queue the device fills, one record (a report, a frame of events) per read, through the
// node's pseudo-terminal so that poll() on the node sees it as on a real one; writes and ioctls
// go to the kind of node below. A node whose device went answers reads with EIO.
class EmulatedNode {
public:
    // Answers for the node from before it is made, so that no opening can reach it unanswered.
    EmulatedNode(UmockdevTestbed& testbed, std::string devnode, std::size_t queueLimit);
    virtual ~EmulatedNode();
    EmulatedNode(const EmulatedNode&) = delete;
    EmulatedNode& operator=(const EmulatedNode&) = delete;

    const std::string& devnode() const { return devnode_; }
    // Called once the test bed made the node: records can flow from then on.
    void nodeCreated();

    // A record from the device, for the openings there are now.
    void sendInput(Bytes record);
    // After every record read, another copy of `record`, `count` times in all.
    void flood(Bytes record, std::size_t count);
    // The device left: from now on the node answers as one whose device is gone.
    void unplug();

    std::size_t reportsRead() const;
    // Openings of the node that are still open. Nothing signals a closing: ask again.
    int openClients() const;

protected:
    // With `mutex_` held; the answer is a count or a negated errno.
    virtual long answerIoctl(unsigned long request, _UMockdevIoctlClient* client) = 0;
    virtual long answerWrite(const Bytes& buffer) = 0;
    // The memory an ioctl's pointer argument points to, `size` bytes of it.
    static _UMockdevIoctlData* argument(_UMockdevIoctlClient* client, std::size_t size);
    void queueLocked(Bytes record);
    bool goneLocked() const { return gone_; }
    // Kinds of node call this first in their destructor: no handler may run into them after.
    void stopAnswering();

    UmockdevTestbed& testbed_;
    mutable std::mutex mutex_;
    // The opening whose write or ioctl is being answered (with `mutex_` held).
    _UMockdevIoctlClient* answeringClient_ = nullptr;

private:
    static int onIoctl(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self);
    static int onRead(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self);
    static int onWrite(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self);
    static void onConnected(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self);
    void read(_UMockdevIoctlClient* client);
    void ringLocked();
    void drainLocked();
    void pruneLocked() const;

    const std::string devnode_;
    const std::size_t queueLimit_;
    _UMockdevIoctlBase* handler_;
    bool answering_ = true;
    int master_ = -1;
    // A second opening of the terminal's slave side, to drop what nobody read.
    int slave_ = -1;
    std::deque<Bytes> input_;
    bool inTerminal_ = false;
    bool gone_ = false;
    Bytes floodRecord_;
    std::size_t floodLeft_ = 0;
    std::size_t reportsRead_ = 0;
    mutable std::set<_UMockdevIoctlClient*> clients_;
};

}  // namespace clikora::test
