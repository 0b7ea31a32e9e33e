#include "platform/Event.h"

#include "support/Numeric.h"

namespace clikora::platform {

const Event::Slot* Event::find(EventField field) const {
    for (std::uint32_t i = 0; i < count_; ++i) {
        if (slots_[i].field == field) return &slots_[i];
    }
    return nullptr;
}

Event::Slot* Event::slotFor(EventField field) {
    if (const Slot* found = find(field)) return const_cast<Slot*>(found);
    if (count_ == fieldCapacity) return nullptr;
    Slot& slot = slots_[count_++];
    slot.field = field;
    return &slot;
}

std::int64_t Event::integerValue(EventField field) const {
    const Slot* slot = find(field);
    if (!slot) return 0;
    return slot->isDouble ? saturatingInt64(slot->real) : slot->integer;
}

void Event::setIntegerValue(EventField field, std::int64_t value) {
    if (Slot* slot = slotFor(field)) {
        slot->isDouble = false;
        slot->integer = value;
    }
}

double Event::doubleValue(EventField field) const {
    const Slot* slot = find(field);
    if (!slot) return 0;
    return slot->isDouble ? slot->real : static_cast<double>(slot->integer);
}

void Event::setDoubleValue(EventField field, double value) {
    if (Slot* slot = slotFor(field)) {
        slot->isDouble = true;
        slot->real = value;
    }
}

}  // namespace clikora::platform
