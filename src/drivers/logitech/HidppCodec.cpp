#include "drivers/logitech/HidppCodec.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace clikora::hidpp {

namespace {

constexpr std::size_t kMaxDPIValues = 4096;
constexpr std::size_t kHeaderSize = 4;

std::optional<std::size_t> expectedLength(std::uint8_t reportID) {
    switch (reportID) {
        case kShortReportID:
            return 7;
        case kLongReportID:
            return 20;
        case kVeryLongReportID:
            return 64;
        default:
            return std::nullopt;
    }
}

// Decodes UTF-8, one replacement character per byte that starts no well-formed sequence.
std::u32string decodeUTF8(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < text.size()) {
        const unsigned char lead = at(i);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
            minimum = 0x10000;
        }
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            if ((at(i + k) & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (at(i + k) & 0x3F);
        }
        if (valid && (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
        if (!valid) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

std::string encodeUTF8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool isBlank(char32_t c) {
    return c == 0 || (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t lowercased(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

// Letters, marks and digits of the scripts product names are written in; punctuation,
// symbols, blanks and controls are not.
bool isLetterOrDigit(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (c < 0xC0) {
        return c == 0xAA || c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 || c == 0xBA ||
               (c >= 0xBC && c <= 0xBE);
    }
    if (c == 0xD7 || c == 0xF7) return false;
    constexpr std::array<std::pair<char32_t, char32_t>, 15> kNotLetters{{
        {0x2000, 0x206F},
        {0x20A0, 0x20CF},
        {0x2100, 0x214F},
        {0x2190, 0x23FF},
        {0x2500, 0x2BFF},
        {0x2E00, 0x2E7F},
        {0x3000, 0x3004},
        {0x3008, 0x303F},
        {0xFE30, 0xFE4F},
        {0xFF00, 0xFF0F},
        {0xFF1A, 0xFF20},
        {0xFF3B, 0xFF40},
        {0xFF5B, 0xFF65},
        {0xFFF0, 0xFFFF},
        {0x1F000, 0x1FAFF},
    }};
    for (const auto& [low, high] : kNotLetters) {
        if (c >= low && c <= high) return false;
    }
    return true;
}

}  // namespace

Bytes request(std::uint8_t deviceIndex, std::uint8_t featureIndex, std::uint8_t function,
              const Bytes& parameters) {
    Bytes frame(kRequestSize, 0);
    frame[0] = kLongReportID;
    frame[1] = deviceIndex;
    frame[2] = featureIndex;
    frame[3] = functionByte(function);
    const std::size_t count = std::min(parameters.size(), kParameterSize);
    std::copy_n(parameters.begin(), count, frame.begin() + kHeaderSize);
    return frame;
}

Bytes normalizedInputReport(std::uint8_t reportID, const Bytes& delivered) {
    Bytes report = delivered;
    const auto length = expectedLength(reportID);
    if (!length) {
        if (reportID != 0 && (report.empty() || report.front() != reportID)) {
            report.insert(report.begin(), reportID);
        }
        return report;
    }
    if (report.size() + 1 == *length || (report.size() >= *length && report.front() != reportID)) {
        report.insert(report.begin(), reportID);
    }
    if (report.size() > *length) report.resize(*length);
    return report;
}

ReplyKind classifyReply(const Bytes& report, std::uint8_t deviceIndex, std::uint8_t featureIndex,
                        std::uint8_t functionByte) {
    if (report.size() < 5) return ReplyKind::unrelated;
    if (report[1] != deviceIndex && report[1] != 0) return ReplyKind::unrelated;
    if (report[2] == kErrorReply20 || report[2] == kErrorReply10) {
        return report[3] == featureIndex && report[4] == functionByte ? ReplyKind::error
                                                                      : ReplyKind::unrelated;
    }
    return report[2] == featureIndex && report[3] == functionByte ? ReplyKind::success
                                                                  : ReplyKind::unrelated;
}

Bytes replyResult(const Bytes& report) {
    Bytes result;
    if (report.size() > kHeaderSize) result.assign(report.begin() + kHeaderSize, report.end());
    if (result.size() < kParameterSize) result.resize(kParameterSize, 0);
    return result;
}

std::int64_t word(const Bytes& bytes, std::size_t offset) {
    if (offset + 1 >= bytes.size()) return 0;
    return std::int64_t(bytes[offset]) << 8 | bytes[offset + 1];
}

bool holdsListEnd(const Bytes& listBytes) {
    for (std::size_t i = 0; i + 1 < listBytes.size(); i += 2) {
        if (listBytes[i] == 0 && listBytes[i + 1] == 0) return true;
    }
    return false;
}

std::vector<std::int64_t> decodeDPIList(const Bytes& listBytes) {
    std::vector<std::int64_t> values;
    std::size_t i = 0;
    while (i + 2 <= listBytes.size()) {
        const std::int64_t current = word(listBytes, i);
        if (current == 0) break;
        if ((current & 0xE000) == 0xE000) {
            if (values.empty() || listBytes.size() - i < 4) return {};
            const std::int64_t step = current & 0x1FFF;
            const std::int64_t end = word(listBytes, i + 2);
            const std::int64_t last = values.back();
            if (step == 0 || end <= last) return {};
            // A range of single steps over the whole 16-bit scale is still bounded.
            for (std::int64_t value = last + step; value <= end; value += step) {
                if (values.size() >= kMaxDPIValues) return {};
                values.push_back(value);
            }
            i += 4;
        } else {
            if (values.size() >= kMaxDPIValues) return {};
            values.push_back(current);
            i += 2;
        }
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

std::vector<ReportRateOption> extendedReportRateOptions(std::uint16_t mask) {
    constexpr std::array<std::int64_t, 7> kRates{125, 250, 500, 1000, 2000, 4000, 8000};
    std::vector<ReportRateOption> options;
    for (std::size_t bit = 0; bit < kRates.size(); ++bit) {
        if (mask & (1u << bit)) options.push_back({kRates[bit], std::uint8_t(bit)});
    }
    return options;
}

std::vector<ReportRateOption> reportRateOptions(std::uint8_t mask) {
    std::vector<ReportRateOption> options;
    for (int ms = 1; ms <= 8; ++ms) {
        if (mask & (1u << (ms - 1))) {
            options.push_back({std::int64_t(std::lround(1000.0 / ms)), std::uint8_t(ms)});
        }
    }
    return options;
}

std::int64_t batteryPercent(std::int64_t millivolts) {
    constexpr std::array<std::pair<std::int64_t, std::int64_t>, 13> kCurve{{
        {4186, 100},
        {4067, 90},
        {3989, 80},
        {3922, 70},
        {3859, 60},
        {3811, 50},
        {3778, 40},
        {3751, 30},
        {3717, 20},
        {3671, 10},
        {3646, 5},
        {3579, 2},
        {3500, 0},
    }};
    if (millivolts >= kCurve.front().first) return 100;
    if (millivolts <= kCurve.back().first) return 0;
    for (std::size_t i = 0; i + 1 < kCurve.size(); ++i) {
        const auto [upperV, upperP] = kCurve[i];
        const auto [lowerV, lowerP] = kCurve[i + 1];
        if (upperV >= millivolts && millivolts >= lowerV) {
            const double percent = double(lowerP) + double(upperP - lowerP) *
                                                        double(millivolts - lowerV) /
                                                        double(upperV - lowerV);
            return std::int64_t(std::round(percent));
        }
    }
    return 0;
}

std::set<std::int64_t> modelIDs(const Bytes& result) {
    std::set<std::int64_t> ids;
    if (result.size() < 7) return ids;
    const std::uint8_t mask = result[6];
    std::size_t position = 7;
    for (std::uint8_t bit : {0x01, 0x02, 0x04, 0x08}) {
        if (!(mask & bit)) continue;
        if (position + 1 >= result.size()) break;
        const std::int64_t id = word(result, position);
        if (id != 0) ids.insert(id);
        position += 2;
    }
    return ids;
}

std::optional<std::string> decodeName(const Bytes& nameBytes) {
    const std::u32string text = decodeUTF8(
        std::string_view(reinterpret_cast<const char*>(nameBytes.data()), nameBytes.size()));
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    if (begin == end) return std::nullopt;
    return encodeUTF8(text.substr(begin, end - begin));
}

std::string normalizedProductName(std::string_view name) {
    std::u32string lower = decodeUTF8(name);
    for (auto& c : lower) c = lowercased(c);
    const std::u32string brand = U"logitech";
    for (std::size_t at = lower.find(brand); at != std::u32string::npos;
         at = lower.find(brand, at)) {
        lower.erase(at, brand.size());
    }
    std::u32string kept;
    for (char32_t c : lower) {
        if (isLetterOrDigit(c)) kept.push_back(c);
    }
    return encodeUTF8(kept);
}

bool isReceiverProductName(std::string_view normalizedName) {
    return normalizedName.find("receiver") != std::string_view::npos ||
           normalizedName.find("dongle") != std::string_view::npos;
}

}  // namespace clikora::hidpp
