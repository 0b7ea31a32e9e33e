#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bundle.h"
#include "support/JsonCoding.h"

namespace clikora {

// How many users verified each device, as the bundle ships it.
struct DeviceSupportRecords {
    static constexpr std::size_t kMaxDocumentBytes = 1024 * 1024;

    struct Record {
        std::string hardwareID;
        std::int64_t verifiedUsers = 0;
        static Record fromJson(const json::Json& value);
        bool operator==(const Record&) const = default;
    };

    std::int64_t schemaVersion = 1;
    std::vector<Record> devices;

    using Counts = std::map<std::string, std::int64_t, std::less<>>;

    // Upper-case hardware identifier to a positive count; empty when the resource cannot be
    // used.
    static Counts bundledVerifiedUserCounts(const platform::Bundle& bundle);
    // The counts of a document of schema version 1; none for any other document.
    static std::optional<Counts> counts(std::string_view text);
    static std::optional<DeviceSupportRecords> decode(std::string_view text);
    static DeviceSupportRecords fromJson(const json::Json& value);

    bool operator==(const DeviceSupportRecords&) const = default;
};

}  // namespace clikora
