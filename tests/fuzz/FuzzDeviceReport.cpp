// The device report renders names and registry values that come from the mouse and its driver
// in the kernel: whatever they hold, however deep they nest, the report is built without
// crashing and no key that names a serial number survives at any depth.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "devices/DeviceReport.h"
#include "support/Text.h"

using namespace clikora;
using platform::PropertyValue;

namespace {

// Deeper than the report walks, so that its cut is reached.
constexpr int kMaxNesting = 80;
constexpr int kMaxValues = 4000;

class Input : public fuzz::Input {
public:
    using fuzz::Input::Input;
    // Any bytes but the letter s, so that the report's own text can be searched for "serial".
    std::string scrubbedText() {
        auto result = text();
        for (auto& c : result) {
            if (c == 's' || c == 'S') c = '_';
        }
        return result;
    }
    // Keys may name anything, serial numbers included.
    std::string key() {
        static const char* const kKeys[] = {"SerialNumber", "kUSBSerialNumberString",
                                            "LocationID",   "PhysicalDeviceUniqueID",
                                            "UserName",     "DeviceAddress",
                                            "Product",      "ReportDescriptor",
                                            "Elements",     "VendorID"};
        if (byte() % 2 == 0) return kKeys[byte() % std::size(kKeys)];
        return text(11);
    }
};

// A container being filled, and how many more values it takes.
struct Filling {
    bool dictionary = false;
    PropertyValue::Array array;
    PropertyValue::Dictionary entries;
    std::string key;
    int remaining = 0;
};

void add(Filling& into, PropertyValue value) {
    if (into.dictionary) {
        into.entries.insert_or_assign(into.key, std::move(value));
    } else {
        into.array.push_back(std::move(value));
    }
}

// A dictionary of values, built with a stack of its own like the report walks it.
PropertyValue::Dictionary dictionary(Input& in) {
    std::vector<Filling> stack(1);
    stack[0].dictionary = true;
    stack[0].remaining = 1 + in.byte() % 16;
    int made = 0;
    for (;;) {
        auto& top = stack.back();
        if (top.remaining == 0 || in.empty() || made >= kMaxValues) {
            if (stack.size() == 1) return std::move(stack[0].entries);
            Filling done = std::move(stack.back());
            stack.pop_back();
            add(stack.back(), done.dictionary ? PropertyValue(std::move(done.entries))
                                              : PropertyValue(std::move(done.array)));
            continue;
        }
        --top.remaining;
        ++made;
        if (top.dictionary) top.key = in.key();
        const int kind = in.byte() % 8;
        if (kind >= 6 && stack.size() < kMaxNesting) {
            Filling child;
            child.dictionary = kind == 6;
            child.remaining = in.byte() % 40;
            stack.push_back(std::move(child));
            continue;
        }
        switch (kind % 6) {
            case 0:
                add(top, in.integer());
                break;
            case 1:
                add(top, static_cast<double>(in.integer()) / 3.0);
                break;
            case 2:
                add(top, in.byte() % 2 == 0);
                break;
            case 3:
                add(top, in.scrubbedText());
                break;
            default: {
                platform::Bytes bytes(in.byte() % 80);
                for (auto& b : bytes) b = in.byte();
                add(top, std::move(bytes));
            }
        }
    }
}

void requireNoSerial(const std::string& text) {
    if (asciiLowercased(text).find("serial") != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const auto values = dictionary(in);
    requireNoSerial(reportValue(PropertyValue(values)));

    DeviceReportSources sources;
    sources.systemName = "Linux";
    sources.device.id = in.scrubbedText();
    sources.device.productName = in.scrubbedText();
    sources.device.modelName = in.scrubbedText();
    sources.device.manufacturer = in.scrubbedText();
    sources.device.rawTransport = in.scrubbedText();
    sources.device.vendorID = in.integer();
    sources.device.primaryUsagePage = in.integer();
    sources.device.maxInputReportSize = in.integer();
    for (int count = in.byte() % 6; count > 0; --count) {
        sources.device.dpiOptions.push_back(in.integer());
    }
    sources.appVersion = PropertyValue(in.scrubbedText());
    sources.hidProperties = values;
    platform::Bytes descriptor(in.byte() * 24);
    for (auto& b : descriptor) b = in.byte();
    sources.reportDescriptor = PropertyValue(std::move(descriptor));
    const auto report = deviceReportText(sources);
    requireNoSerial(report);
    if (report.rfind("Clikora device report\n", 0) != 0) std::abort();
    return 0;
}
