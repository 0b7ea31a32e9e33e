#include "platform/HidDescriptorProperties.h"

namespace clikora::platform {

namespace {

constexpr std::uint32_t kFirstVendorUsagePage = 0xFF00;

}  // namespace

std::optional<HidUsagePair> hidPrimaryUsage(const HidReportDescriptor& descriptor) {
    const auto& collections = descriptor.applicationCollections;
    for (const auto& collection : collections) {
        if (collection.usagePage >= kFirstVendorUsagePage) return collection;
    }
    if (collections.empty()) return std::nullopt;
    return collections.front();
}

std::optional<HidDescriptorFacts> describeHidReportDescriptor(const Bytes& raw) {
    auto descriptor = parseHidReportDescriptor(raw.data(), raw.size());
    if (!descriptor) return std::nullopt;
    HidDescriptorFacts facts;
    auto& p = facts.properties;
    p.emplace("ReportDescriptor", raw);
    PropertyValue::Array pairs;
    for (const auto& collection : descriptor->applicationCollections) {
        pairs.emplace_back(PropertyValue::Dictionary{
            {"DeviceUsagePage", PropertyValue(std::int64_t{collection.usagePage})},
            {"DeviceUsage", PropertyValue(std::int64_t{collection.usage})}});
    }
    if (auto primary = hidPrimaryUsage(*descriptor)) {
        p.emplace("PrimaryUsagePage", std::int64_t{primary->usagePage});
        p.emplace("PrimaryUsage", std::int64_t{primary->usage});
    }
    p.emplace("DeviceUsagePairs", std::move(pairs));
    p.emplace("MaxInputReportSize",
              static_cast<std::int64_t>(descriptor->maxReportSize(HidReportType::input)));
    p.emplace("MaxOutputReportSize",
              static_cast<std::int64_t>(descriptor->maxReportSize(HidReportType::output)));
    p.emplace("MaxFeatureReportSize",
              static_cast<std::int64_t>(descriptor->maxReportSize(HidReportType::feature)));
    facts.descriptor = std::move(*descriptor);
    return facts;
}

}  // namespace clikora::platform
