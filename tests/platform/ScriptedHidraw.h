#pragma once

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/linux/HidrawKernel.h"
#include "platform/sim/HidProtocolModel.h"

namespace clikora::test {

using platform::Bytes;
using platform::linux::HidrawHotplug;
using platform::linux::HidrawKernel;
using platform::linux::HidrawNode;
using platform::linux::HidrawNodeName;
using platform::linux::KernelResult;

// The device end of one scripted hidraw node: it records what the host hands the kernel, answers
// through `respond`, and can hold reads back or go away while one is under way.
class ScriptedHidrawSide {
public:
    enum class Kind { write, setFeature, getFeature, getInput };
    struct Call {
        Kind kind;
        Bytes buffer;
    };
    // Answers a call; may change the buffer of a get. By default every call succeeds whole.
    using Responder = std::function<KernelResult(Kind, Bytes&)>;

    void setResponder(Responder responder) {
        std::lock_guard lock(mutex_);
        responder_ = std::move(responder);
    }
    void setOpenError(int error) {
        std::lock_guard lock(mutex_);
        openError_ = error;
    }
    int openError() {
        std::lock_guard lock(mutex_);
        return openError_;
    }
    void queueInput(Bytes report) {
        std::lock_guard lock(mutex_);
        input_.push_back(std::move(report));
        changed_.notify_all();
    }
    void waitUntilInputTaken() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return input_.empty(); });
    }
    // Gets wait until `holdGets(false)` or until the device goes.
    void holdGets(bool hold) {
        std::lock_guard lock(mutex_);
        hold_ = hold;
        changed_.notify_all();
    }
    void goAway() {
        std::lock_guard lock(mutex_);
        gone_ = true;
        changed_.notify_all();
    }
    std::vector<Call> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void waitForCalls(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return calls_.size() >= count; });
    }

    KernelResult call(Kind kind, Bytes& buffer) {
        Responder responder;
        {
            std::unique_lock lock(mutex_);
            if (gone_) return {ENODEV, 0};
            calls_.push_back({kind, buffer});
            changed_.notify_all();
            if (kind == Kind::getFeature || kind == Kind::getInput) {
                changed_.wait(lock, [&] { return !hold_ || gone_; });
                if (gone_) return {ENODEV, 0};
            }
            responder = responder_;
        }
        if (responder) return responder(kind, buffer);
        return {0, buffer.size()};
    }

    HidrawNode::Wait waitForInput(const bool& woken) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return woken || gone_ || !input_.empty(); });
        if (woken) return HidrawNode::Wait::woken;
        if (gone_) return HidrawNode::Wait::gone;
        return HidrawNode::Wait::readable;
    }
    void wake(bool& woken) {
        std::lock_guard lock(mutex_);
        woken = true;
        changed_.notify_all();
    }
    KernelResult read(Bytes& buffer) {
        std::lock_guard lock(mutex_);
        if (gone_) return {ENODEV, 0};
        if (input_.empty()) return {EAGAIN, 0};
        auto report = std::move(input_.front());
        input_.pop_front();
        changed_.notify_all();
        const auto count = std::min(report.size(), buffer.size());
        std::copy_n(report.begin(), count, buffer.begin());
        return {0, count};
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Responder responder_;
    int openError_ = 0;
    std::deque<Bytes> input_;
    bool hold_ = false;
    bool gone_ = false;
    std::vector<Call> calls_;
};

class ScriptedHidrawNode final : public HidrawNode {
public:
    explicit ScriptedHidrawNode(std::shared_ptr<ScriptedHidrawSide> side)
        : side_(std::move(side)) {}
    KernelResult write(const Bytes& buffer) override {
        Bytes copy = buffer;
        return side_->call(ScriptedHidrawSide::Kind::write, copy);
    }
    KernelResult setFeature(const Bytes& buffer) override {
        Bytes copy = buffer;
        return side_->call(ScriptedHidrawSide::Kind::setFeature, copy);
    }
    KernelResult getFeature(Bytes& buffer) override {
        return side_->call(ScriptedHidrawSide::Kind::getFeature, buffer);
    }
    KernelResult getInput(Bytes& buffer) override {
        return side_->call(ScriptedHidrawSide::Kind::getInput, buffer);
    }
    Wait waitForInput() override { return side_->waitForInput(woken_); }
    void wake() override { side_->wake(woken_); }
    KernelResult read(Bytes& buffer) override { return side_->read(buffer); }

private:
    std::shared_ptr<ScriptedHidrawSide> side_;
    bool woken_ = false;  // guarded by the side's mutex
};

// udev and the nodes as a test scripts them.
class ScriptedHidrawKernel final : public HidrawKernel {
public:
    std::shared_ptr<ScriptedHidrawSide> plug(const HidrawNodeName& name, bool announce = true) {
        auto side = std::make_shared<ScriptedHidrawSide>();
        std::lock_guard lock(mutex_);
        present_[name.devnode] = {name, side};
        if (announce) events_.push_back({true, name});
        changed_.notify_all();
        return side;
    }
    void unplug(const HidrawNodeName& name) {
        std::lock_guard lock(mutex_);
        auto it = present_.find(name.devnode);
        if (it == present_.end()) return;
        it->second.side->goAway();
        present_.erase(it);
        events_.push_back({false, {name.syspath, ""}});
        changed_.notify_all();
    }
    // Announces a node again, as udev does for one that came while the list was read.
    void announceAgain(const HidrawNodeName& name) {
        std::lock_guard lock(mutex_);
        events_.push_back({true, name});
        changed_.notify_all();
    }

    std::vector<HidrawNodeName> enumerate() override {
        std::lock_guard lock(mutex_);
        std::vector<HidrawNodeName> names;
        for (const auto& [devnode, entry] : present_) names.push_back(entry.name);
        return names;
    }
    std::optional<HidrawHotplug> waitForHotplug() override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || !events_.empty(); });
        if (stopped_) return std::nullopt;
        auto event = events_.front();
        events_.pop_front();
        return event;
    }
    void stopHotplug() override {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    std::unique_ptr<HidrawNode> open(const std::string& devnode, int& error) override {
        std::shared_ptr<ScriptedHidrawSide> side;
        {
            std::lock_guard lock(mutex_);
            auto it = present_.find(devnode);
            if (it == present_.end()) {
                error = ENOENT;
                return nullptr;
            }
            side = it->second.side;
        }
        if (int refused = side->openError()) {
            error = refused;
            return nullptr;
        }
        return std::make_unique<ScriptedHidrawNode>(side);
    }

private:
    struct Entry {
        HidrawNodeName name;
        std::shared_ptr<ScriptedHidrawSide> side;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Entry> present_;
    std::deque<HidrawHotplug> events_;
    bool stopped_ = false;
};

// A simulated mouse behind a scripted node: it sees the bytes the kernel would put on the wire
// (a numbered report led by its id, an unnumbered one without the 0 that hidraw strips) and its
// replies reach the node as the kernel would hand them out.
inline void connectModel(ScriptedHidrawSide& side,
                         std::shared_ptr<platform::sim::HidProtocolModel> model, bool numbered) {
    using platform::HidReportType;
    using Kind = ScriptedHidrawSide::Kind;
    side.setResponder([&side, model, numbered](Kind kind, Bytes& buffer) -> KernelResult {
        if (buffer.empty()) return {EINVAL, 0};
        const std::uint32_t id = buffer[0];
        if (kind == Kind::write || kind == Kind::setFeature) {
            const Bytes wire = numbered ? buffer : Bytes(buffer.begin() + 1, buffer.end());
            std::vector<platform::sim::SimInputReport> replies;
            const auto type = kind == Kind::write ? HidReportType::output : HidReportType::feature;
            if (model->reportWritten(type, id, wire, replies) != platform::HidStatus::success) {
                return {EIO, 0};
            }
            for (auto& reply : replies) {
                Bytes frame = reply.bytes;
                if (numbered)
                    frame.insert(frame.begin(), static_cast<std::uint8_t>(reply.reportID));
                side.queueInput(std::move(frame));
            }
            return {0, buffer.size()};
        }
        Bytes report(buffer.size() - 1);
        const auto type = kind == Kind::getFeature ? HidReportType::feature : HidReportType::input;
        if (model->reportRead(type, id, report) != platform::HidStatus::success) return {EIO, 0};
        std::copy(report.begin(), report.end(), buffer.begin() + 1);
        return {0, report.size() + 1};
    });
}

// A report descriptor recorded from a real device, kept under the test fixtures.
inline Bytes recordedDescriptor(const std::string& name) {
    std::ifstream file(std::string(CLIKORA_TEST_FIXTURES) + "/hid-descriptors/" + name + ".hex");
    Bytes bytes;
    std::string word;
    while (file >> word) bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    return bytes;
}

// A sysfs tree in a temporary folder, shaped as the kernel lays out USB, Bluetooth and uhid HID
// devices.
class FakeSysfs {
public:
    FakeSysfs() {
        std::string pattern =
            (std::filesystem::path(::testing::TempDir()) / "clikora-sysfs-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        root_ = pattern;
    }
    ~FakeSysfs() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // A USB device named by its bus and port path, with its attributes.
    std::filesystem::path usbDevice(const std::string& name,
                                    const std::map<std::string, std::string>& attributes) {
        const auto bus = name.substr(0, name.find('-'));
        auto dir = root_ / "devices/pci0000:00/0000:00:14.0" / ("usb" + bus) / name;
        write(dir / "busnum", bus + "\n");
        write(dir / "devpath", name.substr(name.find('-') + 1) + "\n");
        for (const auto& [key, value] : attributes) write(dir / key, value + "\n");
        return dir;
    }

    // A HID device under `parent` with its hidraw node; answers the node's sysfs path.
    std::filesystem::path hidDevice(const std::filesystem::path& parent, const std::string& name,
                                    const std::string& uevent, const Bytes& descriptor,
                                    const std::string& node) {
        auto dir = parent / name;
        write(dir / "uevent", uevent);
        write(dir / "report_descriptor", std::string(descriptor.begin(), descriptor.end()));
        auto syspath = dir / "hidraw" / node;
        std::filesystem::create_directories(syspath);
        write(syspath / "uevent", "DEVNAME=" + node + "\n");
        return syspath;
    }

    static void write(const std::filesystem::path& file, const std::string& content) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

private:
    std::filesystem::path root_;
};

}  // namespace clikora::test
