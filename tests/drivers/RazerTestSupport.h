#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/MouseDeviceDriverFactory.h"
#include "drivers/razer/RazerMouseDriver.h"
#include "fakes/SimHidWorld.h"
#include "platform/SerialQueue.h"
#include "platform/sim/HidProtocolModel.h"
#include "platform/sim/SimReportDescriptors.h"

namespace clikora::test {

// A whole 90-byte report from hex text; the bytes not written are 0.
inline platform::Bytes frame(const std::string& hex) {
    platform::Bytes bytes;
    std::istringstream in(hex);
    std::string pair;
    while (in >> pair) bytes.push_back(std::uint8_t(std::stoul(pair, nullptr, 16)));
    bytes.resize(90, 0);
    return bytes;
}

// The same report with its checksum byte set, for canned replies.
inline platform::Bytes sealed(platform::Bytes bytes) {
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < 88; ++i) sum ^= bytes[i];
    bytes[88] = sum;
    return bytes;
}

// A device that answers each request with whatever the test says, and counts reads.
class ScriptedRazer final : public platform::sim::HidProtocolModel {
public:
    using Answer = std::function<platform::Bytes(const platform::Bytes& request, int index)>;
    explicit ScriptedRazer(Answer answer) : answer_(std::move(answer)) {}

    platform::HidStatus reportWritten(platform::HidReportType, std::uint32_t,
                                      const platform::Bytes& report,
                                      std::vector<platform::sim::SimInputReport>&) override {
        if (writeStatus_ != platform::HidStatus::success) return writeStatus_;
        pending_ = answer_(report, writes_++);
        return platform::HidStatus::success;
    }
    platform::HidStatus reportRead(platform::HidReportType, std::uint32_t,
                                   platform::Bytes& report) override {
        ++reads_;
        report = pending_;
        return platform::HidStatus::success;
    }

    std::atomic<platform::HidStatus> writeStatus_{platform::HidStatus::success};
    std::atomic<int> reads_{0};

private:
    Answer answer_;
    int writes_ = 0;
    platform::Bytes pending_ = platform::Bytes(90, 0);
};

// A request echoed as a successful reply, with some argument bytes of the test's.
inline platform::Bytes answered(const platform::Bytes& request,
                                std::vector<std::pair<std::size_t, std::uint8_t>> bytes,
                                std::uint8_t status = 0x02) {
    auto reply = request;
    reply[0] = status;
    for (const auto& [offset, value] : bytes) reply[offset] = value;
    return sealed(reply);
}

// A Razer driver on a simulated device, whose blocking calls run on a device I/O queue while
// the test moves the virtual clock.
class RazerDriverFixture {
public:
    using Properties = platform::PropertyValue::Dictionary;

    static Properties interfaceProperties() {
        return platform::sim::describedSimDevice(platform::sim::recordedReportDescriptor(
                                                     "razer-blade17-if2-mouse-with-90byte-feature"),
                                                 {{"LocationID", 0x14200000},
                                                  {"VendorID", 0x1532},
                                                  {"ProductID", 0x00B7},
                                                  {"Transport", "USB"}})
            .properties;
    }

    void attach(std::shared_ptr<platform::sim::HidProtocolModel> model,
                std::optional<std::uint8_t> transactionID = 0x1F,
                std::optional<std::vector<std::int64_t>> pollingRates = std::nullopt,
                Properties properties = interfaceProperties()) {
        platform::sim::VirtualHidDeviceDescription description;
        description.properties = std::move(properties);
        device = world.bus.plug(std::move(description));
        device->setModel(std::move(model));
        driver =
            RazerMouseDriver::make(device, std::move(pollingRates), transactionID, {world.clock});
    }

    // Runs `work` on the I/O queue and moves the clock until it is done.
    template <class F>
    auto call(F work) -> decltype(work()) {
        std::optional<decltype(work())> result;
        std::atomic<bool> done{false};
        io.post([&] {
            result = work();
            done = true;
        });
        world.clock.settle();
        while (!done) world.clock.advance(0.001);
        return *result;
    }

    MouseDriverMetrics read(MouseDriverMetricFields fields) {
        return call([&] { return driver->readMetrics(fields); });
    }

    std::vector<platform::Bytes> sent() const {
        std::vector<platform::Bytes> frames;
        for (const auto& report : device->receivedReports()) frames.push_back(report.bytes);
        return frames;
    }
    std::vector<double> sendTimes() const {
        std::vector<double> times;
        for (const auto& report : device->receivedReports()) times.push_back(report.time);
        return times;
    }
    std::vector<std::string> notes() const {
        std::vector<std::string> labels;
        for (const auto& entry : driver->probeLog()->entries()) {
            if (entry.direction == ProbeLog::Direction::note) labels.push_back(entry.label);
        }
        return labels;
    }

    testing::SimHidWorld world;
    platform::SerialQueue io{"device-io", world.clock};
    std::shared_ptr<platform::sim::VirtualHidDevice> device;
    std::shared_ptr<RazerMouseDriver> driver;
};

}  // namespace clikora::test
