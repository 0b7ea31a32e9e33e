#include "EmulatedInputNodes.h"

#include <linux/input.h>
#include <linux/uinput.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace clikora::test {

namespace {

constexpr std::size_t kEvdevQueue = 64;

void setBit(std::uint8_t* bits, std::size_t size, unsigned bit) {
    if (bit / 8 < size) bits[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
}

Bytes frameBytes(const std::vector<RawEvent>& events) {
    Bytes bytes;
    for (const auto& event : events) {
        input_event raw{};
        raw.type = event.type;
        raw.code = event.code;
        raw.value = event.value;
        const auto* p = reinterpret_cast<const std::uint8_t*>(&raw);
        bytes.insert(bytes.end(), p, p + sizeof raw);
    }
    return bytes;
}

// An ioctl whose argument is the value itself.
long valueArgument(UMockdevIoctlClient* client) {
    const auto* arg = umockdev_ioctl_client_get_arg(client);
    long value = 0;
    std::memcpy(&value, arg->data, std::min<std::size_t>(sizeof value, arg->data_len));
    return value;
}

void insertSorted(std::vector<std::uint16_t>& codes, long code) {
    const auto value = static_cast<std::uint16_t>(code);
    const auto at = std::lower_bound(codes.begin(), codes.end(), value);
    if (at == codes.end() || *at != value) codes.insert(at, value);
}

}  // namespace

EmulatedEvdevMouse::EmulatedEvdevMouse(UmockdevTestbed& testbed, std::string devnode,
                                       DeviceCapabilities description,
                                       std::vector<std::uint16_t> switches,
                                       std::set<std::uint16_t> heldFromStart)
    : EmulatedNode(testbed, std::move(devnode), kEvdevQueue),
      description_(std::move(description)),
      switches_(std::move(switches)),
      keyState_((KEY_MAX + 7) / 8, 0) {
    for (std::uint16_t code : heldFromStart) setBit(keyState_.data(), keyState_.size(), code);
}

EmulatedEvdevMouse::~EmulatedEvdevMouse() {
    stopAnswering();
}

void EmulatedEvdevMouse::send(std::vector<RawEvent> events) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& event : events) {
            if (event.type != EV_KEY || event.code > KEY_MAX) continue;
            auto& byte = keyState_[event.code / 8];
            const auto bit = static_cast<std::uint8_t>(1u << (event.code % 8));
            byte = event.value ? (byte | bit) : (byte & ~bit);
        }
    }
    events.push_back({EV_SYN, SYN_REPORT, 0});
    sendInput(frameBytes(events));
}

bool EmulatedEvdevMouse::grabbed() const {
    std::lock_guard lock(mutex_);
    return grabbed_;
}

int EmulatedEvdevMouse::grabCount() const {
    std::lock_guard lock(mutex_);
    return grabs_;
}

void EmulatedEvdevMouse::fillBits(unsigned type, std::uint8_t* bits, std::size_t size) const {
    const auto each = [&](const std::vector<std::uint16_t>& codes) {
        for (std::uint16_t code : codes) setBit(bits, size, code);
    };
    switch (type) {
        case 0:
            setBit(bits, size, EV_SYN);
            if (!description_.keys.empty()) setBit(bits, size, EV_KEY);
            if (!description_.relativeAxes.empty()) setBit(bits, size, EV_REL);
            if (!description_.absoluteAxes.empty()) setBit(bits, size, EV_ABS);
            if (!description_.miscellaneous.empty()) setBit(bits, size, EV_MSC);
            if (!switches_.empty()) setBit(bits, size, EV_SW);
            break;
        case EV_KEY:
            each(description_.keys);
            break;
        case EV_REL:
            each(description_.relativeAxes);
            break;
        case EV_ABS:
            for (const auto& axis : description_.absoluteAxes) setBit(bits, size, axis.code);
            break;
        case EV_MSC:
            each(description_.miscellaneous);
            break;
        case EV_SW:
            each(switches_);
            break;
        default:
            break;
    }
}

long EmulatedEvdevMouse::answerIoctl(unsigned long request, UMockdevIoctlClient* client) {
    if (_IOC_TYPE(request) != 'E') return -EINVAL;
    const unsigned nr = _IOC_NR(request);
    const std::size_t size = _IOC_SIZE(request);
    if (request == EVIOCGRAB) {
        const long value = valueArgument(client);
        if (value != 0 && grabbed_) return -EBUSY;
        if (value == 0 && !grabbed_) return -EINVAL;
        grabbed_ = value != 0;
        if (grabbed_) ++grabs_;
        return 0;
    }
    if ((_IOC_DIR(request) & _IOC_READ) == 0 || size == 0) return 0;
    const auto text = [&](const std::string& value, UMockdevIoctlData* data) -> long {
        if (value.empty()) return -ENOENT;
        const auto count = std::min(size - 1, value.size());
        std::memcpy(data->data, value.data(), count);
        return static_cast<long>(count + 1);
    };
    // Unique ids: none of these devices has one.
    if (nr == 0x08) return -ENOENT;
    if (nr == 0x07 && description_.phys.empty()) return -ENOENT;
    auto* data = argument(client, size);
    if (!data) return -EFAULT;
    std::memset(data->data, 0, size);
    if (nr == 0x01) {  // EVIOCGVERSION
        const int version = EV_VERSION;
        std::memcpy(data->data, &version, std::min(size, sizeof version));
        return 0;
    }
    if (nr == 0x02) {  // EVIOCGID
        input_id id{description_.bus, description_.vendor, description_.product,
                    description_.version};
        std::memcpy(data->data, &id, std::min(size, sizeof id));
        return 0;
    }
    if (nr == 0x06) return text(description_.name, data);  // EVIOCGNAME
    if (nr == 0x07) return text(description_.phys, data);  // EVIOCGPHYS
    if (nr == 0x09) {                                      // EVIOCGPROP
        for (std::uint16_t property : description_.properties) {
            setBit(data->data, size, property);
        }
        return static_cast<long>(size);
    }
    if (nr == 0x18) {  // EVIOCGKEY
        const auto count = std::min(size, keyState_.size());
        std::memcpy(data->data, keyState_.data(), count);
        return static_cast<long>(count);
    }
    if (nr >= 0x20 && nr < 0x40) {  // EVIOCGBIT
        fillBits(nr - 0x20, data->data, size);
        return static_cast<long>(size);
    }
    if (nr >= 0x40 && nr < 0x80) {  // EVIOCGABS
        for (const auto& axis : description_.absoluteAxes) {
            if (axis.code != nr - 0x40) continue;
            input_absinfo info{axis.value, axis.minimum, axis.maximum,
                               axis.fuzz,  axis.flat,    axis.resolution};
            std::memcpy(data->data, &info, std::min(size, sizeof info));
            return 0;
        }
        return -EINVAL;
    }
    // LEDs, sounds, switch states, slots and the rest: none set.
    return static_cast<long>(size);
}

EmulatedUinput::EmulatedUinput(UmockdevTestbed& testbed, bool refuseCreation)
    : EmulatedNode(testbed, "/dev/uinput", kEvdevQueue), refuseCreation_(refuseCreation) {}

EmulatedUinput::~EmulatedUinput() {
    stopAnswering();
}

bool EmulatedUinput::created() const {
    std::lock_guard lock(mutex_);
    return std::any_of(openings_.begin(), openings_.end(),
                       [](const auto& entry) { return entry.second.device.exists; });
}

int EmulatedUinput::creationsRefused() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

std::string EmulatedUinput::name() const {
    const auto all = devices();
    return all.empty() ? std::string() : all.back().description.name;
}

std::vector<RawEvent> EmulatedUinput::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<EmulatedUinput::Device> EmulatedUinput::devices() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<int, Device>> made;
    for (const auto& [client, opening] : openings_) {
        if (opening.made) made.emplace_back(opening.order, opening.device);
    }
    std::sort(made.begin(), made.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Device> devices;
    for (auto& [order, device] : made) devices.push_back(std::move(device));
    return devices;
}

// The opening being answered; one whose device came and went starts afresh.
EmulatedUinput::Opening& EmulatedUinput::opening() {
    for (auto it = openings_.rbegin(); it != openings_.rend(); ++it) {
        if (it->first == answeringClient_ && !(it->second.made && !it->second.device.exists)) {
            return it->second;
        }
    }
    openings_.emplace_back(answeringClient_, Opening{});
    return openings_.back().second;
}

long EmulatedUinput::answerIoctl(unsigned long request, UMockdevIoctlClient* client) {
    if (_IOC_TYPE(request) != UINPUT_IOCTL_BASE) return -ENOTTY;
    const std::size_t size = _IOC_SIZE(request);
    Opening& open = opening();
    DeviceCapabilities& description = open.device.description;
    switch (_IOC_NR(request)) {
        case 45: {  // UI_GET_VERSION
            auto* data = argument(client, size);
            if (!data) return -EFAULT;
            const unsigned version = 5;
            std::memcpy(data->data, &version, std::min(size, sizeof version));
            return 0;
        }
        case 3: {  // UI_DEV_SETUP
            auto* data = argument(client, size);
            if (!data || size < sizeof(uinput_setup)) return -EFAULT;
            uinput_setup setup{};
            std::memcpy(&setup, data->data, sizeof setup);
            description.name.assign(setup.name, strnlen(setup.name, sizeof setup.name));
            description.bus = setup.id.bustype;
            description.vendor = setup.id.vendor;
            description.product = setup.id.product;
            description.version = setup.id.version;
            return 0;
        }
        case 4: {  // UI_ABS_SETUP
            auto* data = argument(client, sizeof(uinput_abs_setup));
            if (!data) return -EFAULT;
            uinput_abs_setup setup{};
            std::memcpy(&setup, data->data, sizeof setup);
            const auto& info = setup.absinfo;
            description.absoluteAxes.push_back({setup.code, info.value, info.minimum, info.maximum,
                                                info.fuzz, info.flat, info.resolution});
            std::sort(description.absoluteAxes.begin(), description.absoluteAxes.end(),
                      [](const auto& a, const auto& b) { return a.code < b.code; });
            return 0;
        }
        case 100:  // UI_SET_EVBIT
            return 0;
        case 101:  // UI_SET_KEYBIT
            insertSorted(description.keys, valueArgument(client));
            return 0;
        case 102:  // UI_SET_RELBIT
            insertSorted(description.relativeAxes, valueArgument(client));
            return 0;
        case 104:  // UI_SET_MSCBIT
            insertSorted(description.miscellaneous, valueArgument(client));
            return 0;
        case 110:  // UI_SET_PROPBIT
            insertSorted(description.properties, valueArgument(client));
            return 0;
        case 108: {  // UI_SET_PHYS: a pointer to the text
            auto* data = argument(client, 64);
            if (!data) return -EFAULT;
            const char* text = reinterpret_cast<const char*>(data->data);
            description.phys.assign(text, strnlen(text, 64));
            return 0;
        }
        case 1:  // UI_DEV_CREATE
            if (refuseCreation_) {
                ++refused_;
                return -EPERM;
            }
            if (open.made) return -EINVAL;
            open.made = true;
            open.order = made_++;
            open.device.exists = true;
            open.device.sysname = "input" + std::to_string(90 + open.order);
            return 0;
        case 2:  // UI_DEV_DESTROY
            open.device.exists = false;
            return 0;
        case 44: {  // UI_GET_SYSNAME
            auto* data = argument(client, size);
            if (!data || !open.device.exists) return -ENOENT;
            const std::string& sysname = open.device.sysname;
            std::memset(data->data, 0, size);
            std::memcpy(data->data, sysname.data(), std::min(size - 1, sysname.size()));
            return static_cast<long>(sysname.size() + 1);
        }
        default:  // the other bits: their types are known from the codes
            return 0;
    }
}

long EmulatedUinput::answerWrite(const Bytes& buffer) {
    Opening& open = opening();
    if (!open.device.exists || buffer.size() % sizeof(input_event) != 0) return -EINVAL;
    std::vector<RawEvent> written;
    for (std::size_t at = 0; at < buffer.size(); at += sizeof(input_event)) {
        input_event raw{};
        std::memcpy(&raw, buffer.data() + at, sizeof raw);
        written.push_back({raw.type, raw.code, raw.value});
        if (raw.type != EV_SYN) events_.push_back({raw.type, raw.code, raw.value});
    }
    open.device.writes.push_back(std::move(written));
    return static_cast<long>(buffer.size());
}

}  // namespace clikora::test
