#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "UmockdevTestbed.h"
#include "platform/sim/HidProtocolModel.h"

struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;

namespace clikora::test {

// The kernel's end of one hidraw node in the test bed, answering as drivers/hid/hidraw.c does:
// write() and HIDIOCSFEATURE hand the report (byte 0 its id, 0 when unnumbered) to the device,
// HIDIOCGFEATURE and HIDIOCGINPUT ask it, read() hands out one queued input report at a time,
// and a node whose device went answers ENODEV and EIO. Behind it, a simulated device speaks its
// protocol from the device's side. Input reports travel through the node's pseudo-terminal, so
// that poll() on the node sees them as on a real one.
class EmulatedHidrawNode {
public:
    // What the host asked of the device.
    struct Request {
        enum class Kind { write, setFeature, getFeature, getInput } kind;
        Bytes buffer;
    };

    // `descriptor` tells whether reports are numbered. Answers for the node from before it is
    // made, so that no opening can reach it unanswered.
    EmulatedHidrawNode(UmockdevTestbed& testbed, std::string devnode, const Bytes& descriptor,
                       std::shared_ptr<platform::sim::HidProtocolModel> model);
    ~EmulatedHidrawNode();
    EmulatedHidrawNode(const EmulatedHidrawNode&) = delete;
    EmulatedHidrawNode& operator=(const EmulatedHidrawNode&) = delete;

    const std::string& devnode() const { return devnode_; }
    // Called once the test bed made the node: input reports can flow from then on.
    void nodeCreated();

    // An input report from the device, as the node hands it out (led by its id when numbered).
    void sendInput(Bytes report);
    // A device that takes every report and answers none: feature reads time out on the wire.
    void setSilent(bool silent);
    // After every input report read, another copy of `report`, `count` times in all.
    void flood(Bytes report, std::size_t count);
    // The device left: from now on the node answers as one whose device is gone.
    void unplug();

    std::vector<Request> requests() const;
    std::size_t requestCount() const;
    // Input reports read from the node so far.
    std::size_t reportsRead() const;
    // Openings of the node that are still open. Nothing signals a closing: ask again.
    int openClients() const;

private:
    static int onIoctl(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self);
    static int onRead(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self);
    static int onWrite(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self);
    static void onConnected(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self);

    void ioctl(_UMockdevIoctlClient* client);
    void read(_UMockdevIoctlClient* client);
    void write(_UMockdevIoctlClient* client);
    // The model's answer to a report the host gave; replies go to the input queue.
    int handOver(platform::HidReportType type, const Bytes& buffer);
    int askFor(platform::HidReportType type, std::uint8_t* buffer, std::size_t size);
    void queueLocked(Bytes report);
    void ringLocked();
    void drainLocked();
    void pruneLocked() const;

    UmockdevTestbed& testbed_;
    const std::string devnode_;
    const bool numbered_;
    const std::shared_ptr<platform::sim::HidProtocolModel> model_;
    _UMockdevIoctlBase* handler_;
    int master_ = -1;
    // A second opening of the terminal's slave side, to drop what nobody read.
    int slave_ = -1;

    mutable std::mutex mutex_;
    std::deque<Bytes> input_;
    bool inTerminal_ = false;
    bool silent_ = false;
    bool gone_ = false;
    Bytes floodReport_;
    std::size_t floodLeft_ = 0;
    std::size_t reportsRead_ = 0;
    mutable std::set<_UMockdevIoctlClient*> clients_;
    std::vector<Request> requests_;
};

}  // namespace clikora::test
