#pragma once

#include <ostream>

#include "platform/PropertyValue.h"

namespace clikora::platform {

// Readable failure messages for stored values.
inline void PrintTo(const PropertyValue& value, std::ostream* out) {
    if (auto* b = value.asBool()) {
        *out << (*b ? "true" : "false");
    } else if (auto* i = value.asInteger()) {
        *out << *i;
    } else if (auto* d = value.asDouble()) {
        *out << *d << " (double)";
    } else if (auto* s = value.asString()) {
        *out << '"' << *s << '"';
    } else if (auto* data = value.asData()) {
        *out << "<" << data->size() << " bytes>";
    } else if (auto* array = value.asArray()) {
        *out << '[';
        for (const auto& element : *array) {
            PrintTo(element, out);
            *out << ' ';
        }
        *out << ']';
    } else if (auto* dictionary = value.asDictionary()) {
        *out << '{';
        for (const auto& [key, element] : *dictionary) {
            *out << key << ": ";
            PrintTo(element, out);
            *out << ' ';
        }
        *out << '}';
    }
}

}  // namespace clikora::platform
