#include "platform/PropertyValue.h"

namespace clikora::platform {

PropertyValue PropertyValue::stringList(const std::vector<std::string>& list) {
    Array array;
    array.reserve(list.size());
    for (const auto& text : list) array.emplace_back(text);
    return PropertyValue(std::move(array));
}

std::optional<double> PropertyValue::numberValue() const {
    if (auto* i = asInteger()) return static_cast<double>(*i);
    if (auto* d = asDouble()) return *d;
    return std::nullopt;
}

std::optional<std::vector<std::string>> PropertyValue::stringListValue() const {
    const auto* array = asArray();
    if (!array) return std::nullopt;
    std::vector<std::string> list;
    list.reserve(array->size());
    for (const auto& element : *array) {
        const auto* text = element.asString();
        if (!text) return std::nullopt;
        list.push_back(*text);
    }
    return list;
}

}  // namespace clikora::platform
