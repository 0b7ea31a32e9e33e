#include "platform/PropertyValue.h"

#include <cmath>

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

bool PropertyValue::isIdenticalTo(const PropertyValue& other) const {
    if (storage_.index() != other.storage_.index()) return false;
    if (const double* d = asDouble()) {
        const double e = *other.asDouble();
        if (std::isnan(*d) || std::isnan(e)) return std::isnan(*d) && std::isnan(e);
        return *d == e && std::signbit(*d) == std::signbit(e);
    }
    if (const Array* a = asArray()) {
        const Array& b = *other.asArray();
        if (a->size() != b.size()) return false;
        for (std::size_t i = 0; i < a->size(); ++i) {
            if (!(*a)[i].isIdenticalTo(b[i])) return false;
        }
        return true;
    }
    if (const Dictionary* a = asDictionary()) {
        const Dictionary& b = *other.asDictionary();
        if (a->size() != b.size()) return false;
        for (auto i = a->begin(), j = b.begin(); i != a->end(); ++i, ++j) {
            if (i->first != j->first || !i->second.isIdenticalTo(j->second)) return false;
        }
        return true;
    }
    return *this == other;
}

}  // namespace clikora::platform
