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

// The bits a five-button wheel mouse with high-resolution wheels shows.
void fillBits(unsigned type, std::uint8_t* bits, std::size_t size) {
    switch (type) {
        case 0:
            for (unsigned t : {EV_SYN, EV_KEY, EV_REL, EV_MSC}) setBit(bits, size, t);
            break;
        case EV_KEY:
            for (unsigned code : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA}) {
                setBit(bits, size, code);
            }
            break;
        case EV_REL:
            for (unsigned code :
                 {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES}) {
                setBit(bits, size, code);
            }
            break;
        case EV_MSC:
            setBit(bits, size, MSC_SCAN);
            break;
        default:
            break;
    }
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

}  // namespace

EmulatedEvdevMouse::EmulatedEvdevMouse(UmockdevTestbed& testbed, std::string devnode,
                                       std::string name)
    : EmulatedNode(testbed, std::move(devnode), kEvdevQueue),
      name_(std::move(name)),
      keyState_((KEY_MAX + 7) / 8, 0) {}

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

long EmulatedEvdevMouse::answerIoctl(unsigned long request, UMockdevIoctlClient* client) {
    if (_IOC_TYPE(request) != 'E') return -EINVAL;
    const unsigned nr = _IOC_NR(request);
    const std::size_t size = _IOC_SIZE(request);
    if (request == EVIOCGRAB) {
        // The argument is the value itself.
        const auto* arg = umockdev_ioctl_client_get_arg(client);
        long value = 0;
        std::memcpy(&value, arg->data, std::min<std::size_t>(sizeof value, arg->data_len));
        if (value != 0 && grabbed_) return -EBUSY;
        if (value == 0 && !grabbed_) return -EINVAL;
        grabbed_ = value != 0;
        if (grabbed_) ++grabs_;
        return 0;
    }
    if ((_IOC_DIR(request) & _IOC_READ) == 0 || size == 0) return 0;
    // Phys and uniq: this mouse has none.
    if (nr == 0x07 || nr == 0x08) return -ENOENT;
    auto* data = argument(client, size);
    if (!data) return -EFAULT;
    std::memset(data->data, 0, size);
    if (nr == 0x01) {  // EVIOCGVERSION
        const int version = EV_VERSION;
        std::memcpy(data->data, &version, std::min(size, sizeof version));
        return 0;
    }
    if (nr == 0x02) {  // EVIOCGID
        input_id id{BUS_USB, 0x093A, 0x2510, 0x0111};
        std::memcpy(data->data, &id, std::min(size, sizeof id));
        return 0;
    }
    if (nr == 0x06) {  // EVIOCGNAME
        const auto count = std::min(size - 1, name_.size());
        std::memcpy(data->data, name_.data(), count);
        return static_cast<long>(count + 1);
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
    // Properties, LEDs, sounds, switches and the rest: none.
    return static_cast<long>(size);
}

EmulatedUinput::EmulatedUinput(UmockdevTestbed& testbed, bool refuseCreation)
    : EmulatedNode(testbed, "/dev/uinput", kEvdevQueue), refuseCreation_(refuseCreation) {}

EmulatedUinput::~EmulatedUinput() {
    stopAnswering();
}

bool EmulatedUinput::created() const {
    std::lock_guard lock(mutex_);
    return created_;
}

int EmulatedUinput::creationsRefused() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

std::string EmulatedUinput::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

std::vector<RawEvent> EmulatedUinput::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

long EmulatedUinput::answerIoctl(unsigned long request, UMockdevIoctlClient* client) {
    if (_IOC_TYPE(request) != UINPUT_IOCTL_BASE) return -ENOTTY;
    const std::size_t size = _IOC_SIZE(request);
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
            name_.assign(setup.name, strnlen(setup.name, sizeof setup.name));
            return 0;
        }
        case 1:  // UI_DEV_CREATE
            if (refuseCreation_) {
                ++refused_;
                return -EPERM;
            }
            if (created_) return -EINVAL;
            created_ = true;
            return 0;
        case 2:  // UI_DEV_DESTROY
            created_ = false;
            return 0;
        case 44: {  // UI_GET_SYSNAME
            auto* data = argument(client, size);
            if (!data || !created_) return -ENOENT;
            const std::string sysname = "input90";
            std::memset(data->data, 0, size);
            std::memcpy(data->data, sysname.data(), std::min(size - 1, sysname.size()));
            return static_cast<long>(sysname.size() + 1);
        }
        default:  // event and code bits, properties, absolute axes
            return 0;
    }
}

long EmulatedUinput::answerWrite(const Bytes& buffer) {
    if (!created_ || buffer.size() % sizeof(input_event) != 0) return -EINVAL;
    for (std::size_t at = 0; at < buffer.size(); at += sizeof(input_event)) {
        input_event raw{};
        std::memcpy(&raw, buffer.data() + at, sizeof raw);
        if (raw.type == EV_SYN) continue;
        events_.push_back({raw.type, raw.code, raw.value});
    }
    return static_cast<long>(buffer.size());
}

}  // namespace clikora::test
