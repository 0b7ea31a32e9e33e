#include <algorithm>
#include <array>
#include <utility>

#include "support/Text.h"

namespace clikora {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

constexpr std::array kExtend{
    Range{0x0300, 0x036F},   Range{0x0483, 0x0489},   Range{0x0591, 0x05BD},
    Range{0x05BF, 0x05BF},   Range{0x05C1, 0x05C2},   Range{0x05C4, 0x05C5},
    Range{0x05C7, 0x05C7},   Range{0x0610, 0x061A},   Range{0x064B, 0x065F},
    Range{0x0670, 0x0670},   Range{0x06D6, 0x06DC},   Range{0x06DF, 0x06E4},
    Range{0x06E7, 0x06E8},   Range{0x06EA, 0x06ED},   Range{0x0711, 0x0711},
    Range{0x0730, 0x074A},   Range{0x07A6, 0x07B0},   Range{0x07EB, 0x07F3},
    Range{0x0816, 0x082D},   Range{0x0859, 0x085B},   Range{0x08D3, 0x08E1},
    Range{0x08E3, 0x0903},   Range{0x093A, 0x093C},   Range{0x093E, 0x094F},
    Range{0x0951, 0x0957},   Range{0x0962, 0x0963},   Range{0x0981, 0x0983},
    Range{0x09BC, 0x09BC},   Range{0x09BE, 0x09CD},   Range{0x09D7, 0x09D7},
    Range{0x09E2, 0x09E3},   Range{0x0A01, 0x0A03},   Range{0x0A3C, 0x0A51},
    Range{0x0A70, 0x0A71},   Range{0x0A75, 0x0A75},   Range{0x0A81, 0x0A83},
    Range{0x0ABC, 0x0ABC},   Range{0x0ABE, 0x0ACD},   Range{0x0AE2, 0x0AE3},
    Range{0x0B01, 0x0B03},   Range{0x0B3C, 0x0B3C},   Range{0x0B3E, 0x0B57},
    Range{0x0B62, 0x0B63},   Range{0x0B82, 0x0B82},   Range{0x0BBE, 0x0BCD},
    Range{0x0BD7, 0x0BD7},   Range{0x0C00, 0x0C04},   Range{0x0C3E, 0x0C56},
    Range{0x0C62, 0x0C63},   Range{0x0C81, 0x0C83},   Range{0x0CBC, 0x0CBC},
    Range{0x0CBE, 0x0CD6},   Range{0x0CE2, 0x0CE3},   Range{0x0D00, 0x0D03},
    Range{0x0D3B, 0x0D3C},   Range{0x0D3E, 0x0D4D},   Range{0x0D57, 0x0D57},
    Range{0x0D62, 0x0D63},   Range{0x0D81, 0x0D83},   Range{0x0DCA, 0x0DDF},
    Range{0x0DF2, 0x0DF3},   Range{0x0E31, 0x0E31},   Range{0x0E34, 0x0E3A},
    Range{0x0E47, 0x0E4E},   Range{0x0EB1, 0x0EB1},   Range{0x0EB4, 0x0EBC},
    Range{0x0EC8, 0x0ECD},   Range{0x0F18, 0x0F19},   Range{0x0F35, 0x0F35},
    Range{0x0F37, 0x0F37},   Range{0x0F39, 0x0F39},   Range{0x0F3E, 0x0F3F},
    Range{0x0F71, 0x0F84},   Range{0x0F86, 0x0F87},   Range{0x0F8D, 0x0FBC},
    Range{0x0FC6, 0x0FC6},   Range{0x102B, 0x103E},   Range{0x1056, 0x1059},
    Range{0x135D, 0x135F},   Range{0x1712, 0x1715},   Range{0x17B4, 0x17D3},
    Range{0x180B, 0x180D},   Range{0x1AB0, 0x1AFF},   Range{0x1DC0, 0x1DFF},
    Range{0x200C, 0x200C},   Range{0x20D0, 0x20FF},   Range{0x302A, 0x302F},
    Range{0x3099, 0x309A},   Range{0xFE00, 0xFE0F},   Range{0xFE20, 0xFE2F},
    Range{0xFF9E, 0xFF9F},   Range{0x1F3FB, 0x1F3FF}, Range{0xE0020, 0xE007F},
    Range{0xE0100, 0xE01EF},
};

constexpr std::array kPictographic{
    Range{0x00A9, 0x00A9},   Range{0x00AE, 0x00AE}, Range{0x203C, 0x203C}, Range{0x2049, 0x2049},
    Range{0x2122, 0x2122},   Range{0x2139, 0x2139}, Range{0x2194, 0x21AA}, Range{0x231A, 0x23FF},
    Range{0x24C2, 0x24C2},   Range{0x25AA, 0x27BF}, Range{0x2934, 0x2935}, Range{0x2B05, 0x2B55},
    Range{0x3030, 0x3030},   Range{0x303D, 0x303D}, Range{0x3297, 0x3299}, Range{0x1F000, 0x1F1E5},
    Range{0x1F200, 0x1FAFF},
};

template <std::size_t N>
bool inRanges(const std::array<Range, N>& ranges, char32_t c) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [c](const Range& r) { return c >= r.first && c <= r.last; });
}

enum class Kind { other, cr, lf, control, extend, zwj, regional, pictographic, l, v, t, lv, lvt };

Kind kindOf(char32_t c) {
    if (c == '\r') return Kind::cr;
    if (c == '\n') return Kind::lf;
    if (c == 0x200D) return Kind::zwj;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return Kind::control;
    if (inRanges(kExtend, c)) return Kind::extend;
    if (c >= 0x1F1E6 && c <= 0x1F1FF) return Kind::regional;
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C)) return Kind::l;
    if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6)) return Kind::v;
    if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB)) return Kind::t;
    if (c >= 0xAC00 && c <= 0xD7A3) return (c - 0xAC00) % 28 == 0 ? Kind::lv : Kind::lvt;
    if (inRanges(kPictographic, c)) return Kind::pictographic;
    return Kind::other;
}

// The code point at `i` and its length in bytes; a malformed byte counts as one character.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07;
    } else {
        return {0xFFFD, 1};
    }
    if (i + length > text.size()) return {0xFFFD, 1};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length};
}

bool joins(Kind previous, Kind current, bool afterPictographicZwj, std::size_t regionalRun) {
    if (previous == Kind::cr && current == Kind::lf) return true;
    if (previous == Kind::control || previous == Kind::cr || previous == Kind::lf) return false;
    if (current == Kind::control || current == Kind::cr || current == Kind::lf) return false;
    if (previous == Kind::l &&
        (current == Kind::l || current == Kind::v || current == Kind::lv || current == Kind::lvt)) {
        return true;
    }
    if ((previous == Kind::lv || previous == Kind::v) &&
        (current == Kind::v || current == Kind::t)) {
        return true;
    }
    if ((previous == Kind::lvt || previous == Kind::t) && current == Kind::t) return true;
    if (current == Kind::extend || current == Kind::zwj) return true;
    if (afterPictographicZwj && current == Kind::pictographic) return true;
    if (previous == Kind::regional && current == Kind::regional) return regionalRun % 2 == 1;
    return false;
}

}  // namespace

std::size_t userPerceivedPrefixLength(std::string_view text, std::size_t limit) {
    std::size_t clusters = 0;
    Kind previous = Kind::control;
    bool inPictographic = false;  // the cluster so far is a pictograph with extenders
    bool afterPictographicZwj = false;
    std::size_t regionalRun = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto [value, length] = decodeAt(text, i);
        const Kind kind = kindOf(value);
        const bool joined = i > 0 && joins(previous, kind, afterPictographicZwj, regionalRun);
        if (!joined) {
            if (clusters == limit) return i;
            ++clusters;
            inPictographic = kind == Kind::pictographic;
            regionalRun = 0;
        } else if (kind == Kind::pictographic) {
            inPictographic = true;
        }
        afterPictographicZwj = kind == Kind::zwj && inPictographic;
        if (kind != Kind::extend && kind != Kind::zwj) inPictographic = kind == Kind::pictographic;
        regionalRun = kind == Kind::regional ? regionalRun + 1 : 0;
        previous = kind;
        i += length;
    }
    return text.size();
}

}  // namespace clikora
