#pragma once

// The fuzzer's bytes read as values: past the end every read answers zero.

#include <cstddef>
#include <cstdint>
#include <string>

namespace clikora::fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::int64_t integer() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value = value << 8 | byte();
        return static_cast<std::int64_t>(value);
    }
    // Up to `longest` bytes, as many as a leading byte says.
    std::string text(std::size_t longest = 23) {
        const std::size_t length = byte() % (longest + 1);
        std::string result;
        for (std::size_t i = 0; i < length && !empty(); ++i) result.push_back(char(byte()));
        return result;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace clikora::fuzz
