#include "platform/HidReportDescriptor.h"

#include <algorithm>
#include <array>

namespace clikora::platform {

namespace {

enum ItemType : std::uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

enum MainTag : std::uint8_t {
    kInput = 0x8,
    kOutput = 0x9,
    kCollection = 0xA,
    kFeature = 0xB,
    kEndCollection = 0xC,
};

enum GlobalTag : std::uint8_t {
    kUsagePage = 0x0,
    kLogicalMinimum = 0x1,
    kLogicalMaximum = 0x2,
    kReportSize = 0x7,
    kReportID = 0x8,
    kReportCount = 0x9,
    kPush = 0xA,
    kPop = 0xB,
};

enum LocalTag : std::uint8_t { kUsage = 0x0, kUsageMinimum = 0x1, kUsageMaximum = 0x2 };

constexpr std::uint8_t kLongItemPrefix = 0xFE;
constexpr std::uint8_t kApplicationCollection = 0x01;
constexpr std::uint32_t kVariableFlag = 0x02;

struct Globals {
    std::uint32_t usagePage = 0;
    std::int64_t logicalMinimum = 0;
    std::uint32_t logicalMaximumRaw = 0;
    std::uint8_t logicalMaximumSize = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportID = 0;
};

// A usage as written: a 4-byte usage carries its page, a shorter one takes the page in force
// when its main item comes.
struct LocalUsage {
    std::uint32_t value = 0;
    bool hasPage = false;
};

struct Locals {
    std::vector<LocalUsage> usages;
    std::optional<LocalUsage> minimum;
    bool overflowed = false;

    void add(LocalUsage usage) {
        if (usages.size() < kHidMaxUsagesPerField) {
            usages.push_back(usage);
        } else {
            overflowed = true;
        }
    }
};

std::int64_t signedValue(std::uint32_t raw, std::uint8_t size) {
    switch (size) {
        case 1:
            return static_cast<std::int8_t>(raw);
        case 2:
            return static_cast<std::int16_t>(raw);
        case 4:
            return static_cast<std::int32_t>(raw);
        default:
            return 0;
    }
}

// The maximum is signed only when the minimum is negative; otherwise a maximum such as 0xFF in
// one byte means 255.
std::int64_t logicalMaximum(const Globals& globals) {
    if (globals.logicalMinimum < 0) {
        return signedValue(globals.logicalMaximumRaw, globals.logicalMaximumSize);
    }
    return globals.logicalMaximumRaw;
}

HidUsagePair complete(LocalUsage usage, std::uint32_t page) {
    if (usage.hasPage) return {usage.value >> 16, usage.value & 0xFFFF};
    return {page, usage.value & 0xFFFF};
}

class Parser {
public:
    std::optional<HidReportDescriptor> run(const std::uint8_t* data, std::size_t size) {
        if (size > kHidMaxDescriptorSize) return std::nullopt;
        std::size_t at = 0;
        while (at < size) {
            const std::uint8_t prefix = data[at++];
            if (prefix == kLongItemPrefix) {
                // Long items carry nothing a host uses; step over them.
                if (size - at < 2) return std::nullopt;
                const std::size_t length = data[at];
                at += 2;
                if (size - at < length) return std::nullopt;
                at += length;
                continue;
            }
            const std::uint8_t dataSize = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
            if (size - at < dataSize) return std::nullopt;
            std::uint32_t raw = 0;
            for (std::uint8_t i = 0; i < dataSize; ++i) {
                raw |= static_cast<std::uint32_t>(data[at + i]) << (8 * i);
            }
            at += dataSize;
            const auto type = static_cast<std::uint8_t>((prefix >> 2) & 0x3);
            const auto tag = static_cast<std::uint8_t>(prefix >> 4);
            bool ok = true;
            switch (type) {
                case kMain:
                    ok = main(tag, raw);
                    locals_ = {};
                    break;
                case kGlobal:
                    ok = global(tag, raw, dataSize);
                    break;
                case kLocal:
                    local(tag, raw, dataSize);
                    break;
                default:
                    break;  // reserved items mean nothing yet
            }
            if (!ok) return std::nullopt;
        }
        if (depth_ != 0) return std::nullopt;
        return std::move(result_);
    }

private:
    bool global(std::uint8_t tag, std::uint32_t raw, std::uint8_t dataSize) {
        switch (tag) {
            case kUsagePage:
                globals_.usagePage = raw & 0xFFFF;
                return true;
            case kLogicalMinimum:
                globals_.logicalMinimum = signedValue(raw, dataSize);
                return true;
            case kLogicalMaximum:
                globals_.logicalMaximumRaw = raw;
                globals_.logicalMaximumSize = dataSize;
                return true;
            case kReportSize:
                if (raw > kHidMaxReportFieldBits) return false;
                globals_.reportSize = raw;
                return true;
            case kReportCount:
                if (raw > kHidMaxReportCount) return false;
                globals_.reportCount = raw;
                return true;
            case kReportID:
                if (raw == 0 || raw > 0xFF) return false;
                globals_.reportID = static_cast<std::uint8_t>(raw);
                result_.usesReportIDs = true;
                return true;
            case kPush:
                if (pushed_ == stack_.size()) return false;
                stack_[pushed_++] = globals_;
                return true;
            case kPop:
                if (pushed_ == 0) return false;
                globals_ = stack_[--pushed_];
                return true;
            default:
                return true;
        }
    }

    void local(std::uint8_t tag, std::uint32_t raw, std::uint8_t dataSize) {
        const LocalUsage usage{raw, dataSize == 4};
        switch (tag) {
            case kUsage:
                locals_.add(usage);
                break;
            case kUsageMinimum:
                locals_.minimum = usage;
                break;
            case kUsageMaximum: {
                if (!locals_.minimum) break;
                const auto first = complete(*locals_.minimum, globals_.usagePage);
                const auto last = complete(usage, globals_.usagePage);
                locals_.minimum.reset();
                if (first.usagePage != last.usagePage || first.usage > last.usage) break;
                for (std::uint32_t u = first.usage; u <= last.usage && !locals_.overflowed; ++u) {
                    locals_.add({first.usagePage << 16 | u, true});
                }
                break;
            }
            default:
                break;
        }
    }

    bool main(std::uint8_t tag, std::uint32_t raw) {
        switch (tag) {
            case kCollection: {
                if (depth_ == kHidMaxCollectionDepth) return false;
                if (depth_ == 0 && (raw & 0xFF) == kApplicationCollection) {
                    result_.applicationCollections.push_back(
                        locals_.usages.empty()
                            ? HidUsagePair{globals_.usagePage, 0}
                            : complete(locals_.usages.front(), globals_.usagePage));
                }
                ++depth_;
                return true;
            }
            case kEndCollection:
                if (depth_ == 0) return false;
                --depth_;
                return true;
            case kInput:
                return field(HidReportType::input, raw);
            case kOutput:
                return field(HidReportType::output, raw);
            case kFeature:
                return field(HidReportType::feature, raw);
            default:
                return true;
        }
    }

    bool field(HidReportType type, std::uint32_t flags) {
        const std::uint64_t bits = std::uint64_t{globals_.reportSize} * globals_.reportCount;
        if (bits == 0) return true;
        auto& report = reportFor(type, globals_.reportID);
        const std::uint32_t offset = report.bits;
        // The whole report, id included, must fit the kernel's buffer.
        if (offset + bits > (std::uint64_t{kHidMaxReportBytes} - 1) * 8) return false;
        report.bits = static_cast<std::uint32_t>(offset + bits);
        addElements(type, flags, offset);
        return true;
    }

    HidReportLayout& reportFor(HidReportType type, std::uint8_t id) {
        for (auto& report : result_.reports) {
            if (report.type == type && report.reportID == id) return report;
        }
        return result_.reports.emplace_back(HidReportLayout{type, id, 0});
    }

    void addElements(HidReportType type, std::uint32_t flags, std::uint32_t offset) {
        const auto& usages = locals_.usages;
        if (usages.empty()) return;  // padding
        const bool variable = (flags & kVariableFlag) != 0;
        // A variable field has one element per slot, the last usage repeating; an array field
        // one per usage it can report, all at the field's start.
        const std::size_t count = variable ? globals_.reportCount : usages.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (result_.elements.size() == kHidMaxElements) return;
            const auto usage = complete(usages[std::min(i, usages.size() - 1)], globals_.usagePage);
            HidFieldElement element;
            element.element.cookie = static_cast<std::uint32_t>(result_.elements.size() + 1);
            element.element.usagePage = usage.usagePage;
            element.element.usage = usage.usage;
            element.element.logicalMinimum = globals_.logicalMinimum;
            element.element.logicalMaximum = logicalMaximum(globals_);
            element.type = type;
            element.reportID = globals_.reportID;
            element.bitOffset =
                offset + (variable ? static_cast<std::uint32_t>(i) * globals_.reportSize : 0);
            element.bitSize = globals_.reportSize;
            result_.elements.push_back(element);
        }
    }

    HidReportDescriptor result_;
    Globals globals_;
    Locals locals_;
    std::array<Globals, kHidMaxGlobalPushes> stack_{};
    std::size_t pushed_ = 0;
    std::size_t depth_ = 0;
};

}  // namespace

std::size_t HidReportDescriptor::reportSize(HidReportType type, std::uint8_t reportID) const {
    for (const auto& report : reports) {
        if (report.type == type && report.reportID == reportID) {
            return (report.bits + 7) / 8 + (reportID != 0 ? 1 : 0);
        }
    }
    return 0;
}

std::size_t HidReportDescriptor::maxReportSize(HidReportType type) const {
    std::size_t largest = 0;
    for (const auto& report : reports) {
        if (report.type == type) largest = std::max(largest, reportSize(type, report.reportID));
    }
    return largest;
}

std::optional<HidReportDescriptor> parseHidReportDescriptor(const std::uint8_t* data,
                                                            std::size_t size) {
    if (!data && size != 0) return std::nullopt;
    return Parser().run(data, size);
}

std::optional<std::int64_t> hidFieldValue(const Bytes& report, std::uint32_t bitOffset,
                                          std::uint32_t bitSize, bool isSigned) {
    if (bitSize == 0 || bitSize > 32) return std::nullopt;
    if (std::uint64_t{bitOffset} + bitSize > std::uint64_t{report.size()} * 8) return std::nullopt;
    std::uint64_t value = 0;
    for (std::uint32_t i = 0; i < bitSize; ++i) {
        const std::uint32_t bit = bitOffset + i;
        if ((report[bit / 8] >> (bit % 8)) & 1) value |= std::uint64_t{1} << i;
    }
    if (isSigned && ((value >> (bitSize - 1)) & 1)) value |= ~std::uint64_t{0} << bitSize;
    return static_cast<std::int64_t>(value);
}

}  // namespace clikora::platform
