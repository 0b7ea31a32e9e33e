#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "platform/HidDevice.h"
#include "platform/HidInputGate.h"
#include "platform/RunLoop.h"
#include "platform/linux/HidrawKernel.h"
#include "platform/linux/HidrawSysfs.h"

namespace clikora::platform::linux {

// One hidraw node as a HID device. Report calls need no opening, as on the platform this stands
// in for: the node is opened when first needed. Opening starts one reader thread that waits for
// input reports and posts them to the main run loop; the last close stops it and lets go of the
// node, which the next call opens again.
class HidrawDevice final : public HidDevice {
public:
    // `mainLoop` must outlive the device.
    HidrawDevice(HidrawNodeName name, HidrawDescription description,
                 std::shared_ptr<HidrawKernel> kernel, RunLoop& mainLoop);
    ~HidrawDevice() override;
    HidrawDevice(const HidrawDevice&) = delete;
    HidrawDevice& operator=(const HidrawDevice&) = delete;

    std::optional<PropertyValue> property(std::string_view key) const override;
    std::vector<HidElement> elements() const override;
    HidElementValue elementValue(const HidElement& element) override;
    std::optional<PropertyValue> registryProperty(std::string_view key,
                                                  RegistrySearch search) const override;
    std::optional<PropertyValue::Dictionary> registryProperties() const override;
    HidStatus open() override;
    void close() override;
    void scheduleWithMainRunLoop() override;
    void unscheduleFromMainRunLoop() override;
    void setInputReportCallback(InputReportCallback callback) override;
    HidStatus setReport(HidReportType type, std::uint32_t reportID, const Bytes& report) override;
    HidStatus getReport(HidReportType type, std::uint32_t reportID, Bytes& report) override;

    const HidrawNodeName& name() const { return name_; }
    // The node went away: calls answer noDevice from now on, a call under way as soon as the
    // kernel lets go of it, and input stops.
    void detach();

private:
    // The node, opened when needed, or the status a call answers without it.
    std::shared_ptr<HidrawNode> nodeLocked(HidStatus& status);
    std::shared_ptr<HidrawNode> reportNode(HidStatus& status);
    HidStatus answer(const KernelResult& result) const;
    void readInput(const std::shared_ptr<HidrawNode>& node);

    const HidrawNodeName name_;
    const HidrawDescription description_;
    const std::shared_ptr<HidrawKernel> kernel_;
    mutable std::mutex mutex_;
    std::shared_ptr<HidrawNode> node_;
    std::thread reader_;
    HidInputGate input_;
};

}  // namespace clikora::platform::linux
