#include "devices/DeviceSupportRecords.h"

#include "support/BoundedFile.h"
#include "support/Text.h"

namespace clikora {

DeviceSupportRecords::Record DeviceSupportRecords::Record::fromJson(const json::Json& value) {
    return {json::decodeString(json::member(value, "hardwareID")),
            json::decodeInt64(json::member(value, "verifiedUsers"))};
}

DeviceSupportRecords DeviceSupportRecords::fromJson(const json::Json& value) {
    DeviceSupportRecords records;
    records.schemaVersion = json::decodeInt64(json::member(value, "schemaVersion"));
    records.devices = json::decodeArray<Record>(json::member(value, "devices"));
    return records;
}

std::optional<DeviceSupportRecords> DeviceSupportRecords::decode(std::string_view text) {
    return json::decode<DeviceSupportRecords>(text);
}

std::optional<DeviceSupportRecords::Counts> DeviceSupportRecords::counts(std::string_view text) {
    auto records = decode(text);
    if (!records || records->schemaVersion != 1) return std::nullopt;
    Counts map;
    for (const auto& record : records->devices) {
        if (record.verifiedUsers <= 0) continue;
        map.insert_or_assign(asciiUppercased(record.hardwareID), record.verifiedUsers);
    }
    return map;
}

DeviceSupportRecords::Counts DeviceSupportRecords::bundledVerifiedUserCounts(
    const platform::Bundle& bundle) {
    auto path = bundle.resourcePath("DeviceSupportLevels", "json");
    if (!path) return {};
    auto text = readBoundedFile(*path, kMaxDocumentBytes);
    if (!text) return {};
    return counts(*text).value_or(Counts{});
}

}  // namespace clikora
