// The settings file can be damaged or edited by hand: reading must never crash, and what reads
// must be written back to the same values.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/linux/FileUserDefaults.h"

using clikora::platform::PropertyValue;
using clikora::platform::linux::FileUserDefaults;

namespace {
// NaN never equals itself; compare such values by kind instead.
bool same(const PropertyValue& a, const PropertyValue& b) {
    if (a.isDouble() && b.isDouble() && std::isnan(*a.asDouble())) return std::isnan(*b.asDouble());
    if (auto* x = a.asArray()) {
        auto* y = b.asArray();
        if (!y || x->size() != y->size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i) {
            if (!same((*x)[i], (*y)[i])) return false;
        }
        return true;
    }
    if (auto* x = a.asDictionary()) {
        auto* y = b.asDictionary();
        if (!y || x->size() != y->size()) return false;
        for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j) {
            if (i->first != j->first || !same(i->second, j->second)) return false;
        }
        return true;
    }
    return a == b;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto values = FileUserDefaults::decode(text);
    if (!values) return 0;
    auto again = FileUserDefaults::decode(FileUserDefaults::encode(*values));
    if (!again || again->size() != values->size()) std::abort();
    for (auto i = values->begin(), j = again->begin(); i != values->end(); ++i, ++j) {
        if (i->first != j->first || !same(i->second, j->second)) std::abort();
    }
    return 0;
}
